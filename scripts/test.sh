#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Any failing test or sanitizer report fails the run; so does code the formatter would change.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
build="${KESTROVA_BUILD_DIR:-$root/build/asan}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, and no build folder in the key, so that another clone of the
# tree reuses the cache (the precompiled header itself comes from the cache, so the objects that
# use it match too). One sanitizer build of the whole tree takes a few GiB.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Every compile hashes its precompiled header (over 100 MiB) and the headers it reads: the inode
# cache remembers each file's hash until the file changes, which cuts a cache hit from seconds to
# a tenth of one and each miss by as much.
export CCACHE_INODECACHE=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
jobs="$(nproc)"
# Each folder's sources compile in batches (KESTROVA_UNITY): under the sanitizers the tree then
# compiles in well under half the processor time it takes file by file.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON -DKESTROVA_WERROR=ON \
  -DKESTROVA_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build" -j "$jobs"
source "$root/scripts/test-environment.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
scripts/check-format.sh
