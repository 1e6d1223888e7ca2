#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a time budget.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target name filter]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
budget="${1:-60}"
filter="${2:-}"
build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
# Targets that write files (settings stores, recordings, exports) make them in the temporary folder:
# in memory where the system has such a folder, so that no input waits for a disk to sync.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# AddressSanitizer holds freed memory back (256 MB by default) before it reuses it, so that an
# allocation lands on a page not touched yet (a page fault) until that much has been freed, and on
# memory long out of the processor's caches after that.
# A smaller quarantine still catches a use after free unless more than 16 MB is freed in between,
# which a single input rarely does. Options the caller sets come later and override this one.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
status=0
while IFS= read -r target; do
  name="$(basename "$target")"
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  # A target's source may name folders of committed seed files: "// Seeds: <folder> ...".
  source_file="$(find "$root" -path "$root/build" -prune -o -name "$name.cpp" -print | head -n 1)"
  read -r -a seeds <<< "$(sed -n 's|^// Seeds: ||p' "$source_file" | head -n 1)"
  seed_dirs=()
  for seed in "${seeds[@]}"; do seed_dirs+=("$root/$seed"); done
  echo "== $name ($budget s)"
  "$target" -max_total_time="$budget" -print_final_stats=1 "$corpus" "${seed_dirs[@]}" || status=1
done < <(find "$build" -type f -name '*_fuzz' -perm -u+x | sort)
exit $status
