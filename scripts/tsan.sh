#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build/tsan and runs every test under it. A report
# that scripts/tsan.supp does not name fails its test. Not part of the ordinary test command: the
# whole tree builds here without compiler cache hits from the other builds and runs several times
# slower than under the address sanitizer.
#   scripts/tsan.sh                      build and run every test
#   scripts/tsan.sh -R foundation_threads  build and run only the tests CTest selects so
# KESTROVA_JOBS sets the parallelism (default: the number of processors).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
build="${KESTROVA_BUILD_DIR:-$root/build/tsan}"
jobs="${KESTROVA_JOBS:-$(nproc)}"
source "$root/scripts/compiler-cache.sh"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZER=thread -DKESTROVA_WERROR=ON \
  -DKESTROVA_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build" -j "$jobs"
# Child processes start with a real fork instead of Qt's memory-sharing clone (see the file).
c++ -std=c++17 -O2 -shared -fPIC -Wall -Wextra -Werror -o "$build/libtsan-fork.so" scripts/tsan-fork.cpp -ldl
export LD_PRELOAD="$build/libtsan-fork.so${LD_PRELOAD:+:$LD_PRELOAD}"
# halt_on_error: the first report ends the test program, so that it fails. second_deadlock_stack
# shows where each of two locks taken in opposite orders was taken first. history_size: the
# longest history, so that the earlier side of a report keeps its stack (the suppressions of
# Qt's queued calls match on it).
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:history_size=7"
start=$(date +%s)
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1800 "$@" || status=$?
echo "Thread sanitizer run: $(($(date +%s) - start)) s for the tests"
exit $status
