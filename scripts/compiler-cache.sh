# The compiler cache's settings every build script uses (sourced by test.sh and tsan.sh, with
# `root` set to the checkout).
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
