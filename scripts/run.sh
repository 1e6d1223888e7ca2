#!/usr/bin/env bash
# Builds the player in Release and runs it on the folder given (default: the build folder).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
build="$root/build/release"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so that another clone of the tree reuses the cache.
export CCACHE_BASEDIR="$root"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Player.exe
exec "$build/player/app/Player.exe" "$@"
