#!/usr/bin/env bash
# Builds the player in Release and runs it.
#   scripts/run.sh           opens the sample export: generated cameras with an exported copy of the
#                            player (made by tools/sampleexport in build/release/sample-export on
#                            the first run and kept while its settings stay; the player copy
#                            follows each build). Without a display
#                            (no DISPLAY or WAYLAND_DISPLAY) the player runs offscreen, its start
#                            button pressed, for KESTROVA_AUTOMATED_RUN_MS (default 10000)
#                            milliseconds from the first picture it shows, and prints what its
#                            window showed. It waits KESTROVA_AUTOMATED_RUN_WAIT_MS (default
#                            120000) milliseconds for that picture (a busy machine may take long to
#                            open and decode the cameras); when none comes, it says so and how to
#                            give it longer, and ends with exit code 1.
#   scripts/run.sh <args>    runs the built player with those arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
build="$root/build/release"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so that another clone of the tree reuses the cache.
export CCACHE_BASEDIR="$root"
# Remembers each file's hash (the precompiled header is over 100 MiB) until the file changes.
export CCACHE_INODECACHE=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
if [ "$#" -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target Player.exe
  exec "$build/player/app/Player.exe" "$@"
fi
cmake --build "$build" -j "$(nproc)" --target Player.exe kestrova_sampleexport
sample="$build/sample-export"
"$build/tools/sampleexport/kestrova_sampleexport" --player "$build/player/app/Player.exe" "$sample"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the player runs offscreen and says what its window shows."
  export QT_QPA_PLATFORM=offscreen
  export KESTROVA_AUTOMATED_RUN_MS="${KESTROVA_AUTOMATED_RUN_MS:-10000}"
fi
exec "$sample/Player.exe"
