#!/usr/bin/env bash
# Runs one test program of the sanitizer build as the test command runs it (in the build folder,
# with the same environment and sanitizer options), passing on GoogleTest's options, e.g.
#   scripts/run-test.sh foundation_threads_tests --gtest_filter='SharedTimer.*'
# Build it first: cmake --build build/asan --target foundation_threads_tests
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTROVA_BUILD_DIR:-$root/build/asan}"
if [ $# -lt 1 ]; then
  echo "usage: $0 <program>_tests [GoogleTest options]" >&2
  exit 2
fi
program="$1"
shift
found="$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$program" -perm -u+x -print -quit)"
if [ -z "$found" ]; then
  echo "$program not found in $build; build it with: cmake --build $build --target $program" >&2
  exit 2
fi
source "$root/scripts/test-environment.sh"
cd "$build"
exec env QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo KESTROVA_SETTINGS_DIR="$build/test-settings" "$found" "$@"
