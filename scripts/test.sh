#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Any failing test or sanitizer report fails the run; so does code the formatter would change.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
build="${KESTROVA_BUILD_DIR:-$root/build/asan}"
source "$root/scripts/compiler-cache.sh"
jobs="$(nproc)"
# Each folder's sources compile in batches (KESTROVA_UNITY): under the sanitizers the tree then
# compiles in well under half the processor time it takes file by file.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON -DKESTROVA_WERROR=ON \
  -DKESTROVA_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build" -j "$jobs"
source "$root/scripts/test-environment.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
scripts/check-format.sh
