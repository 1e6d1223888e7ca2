#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each beside its reference (both sides in the same run),
# keeping every program's whole output in build/release/bench/<program>.txt and printing one
# summary line per figure: the figure, ours, the reference, their ratio, the goal, whether it is
# met, and the machine's load (one minute) when the figure was printed.
#   scripts/bench.sh                  every benchmark (long: the playback ones play minutes of video)
#   scripts/bench.sh --only NAME      the benchmarks whose program name contains NAME, e.g. ObjectLinks
#   scripts/bench.sh --list           the benchmark programs
#   scripts/bench.sh --only X -- ARGS passes ARGS to the program (e.g. a Google Benchmark filter)
# Run on a quiet machine, three times, and compare best and range: the figures move with the load.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
only=""
list=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only="$2"; shift 2 ;;
    --list) list=1; shift ;;
    --) shift; args=("$@"); break ;;
    *) echo "usage: $0 [--list] [--only NAME] [-- program arguments]" >&2; exit 2 ;;
  esac
done

mapfile -t programs < <(git ls-files '*_bench.cpp' | xargs -n1 basename | sed 's/\.cpp$//' | sort)
if [ -n "$only" ]; then
  mapfile -t programs < <(printf '%s\n' "${programs[@]}" | grep -F -- "$only" || true)
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark program matches \"$only\"" >&2
  exit 2
fi
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${programs[@]}"
  exit 0
fi

scripts/setup.sh
build="$root/build/release"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$root"
export CCACHE_INODECACHE=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"

results="$build/bench"
mkdir -p "$results"
summary="$results/summary.txt"
: >"$summary"
export QT_QPA_PLATFORM=offscreen
for program in "${programs[@]}"; do
  binary="$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$program" -perm -u+x -print -quit)"
  echo "== $program"
  # Benchmarks that write files write them in their own working folder.
  work="$results/$program.work"
  mkdir -p "$work"
  status=0
  (cd "$work" && "$binary" "${args[@]}") 2>&1 | tee "$results/$program.txt" | while IFS= read -r line; do
    # A line may follow the table's last colour code.
    if [[ "$line" == *"summary |"* ]]; then
      echo "$program ${line#*summary } | load $(cut -d' ' -f1 /proc/loadavg)" | tee -a "$summary"
    fi
  done || status=$?
  rm -rf "$work"
  [ "$status" -eq 0 ] || echo "$program ended with an error; see $results/$program.txt" | tee -a "$summary"
done
echo
echo "Summary (program | figure | ours | reference | ratio | goal | verdict | load):"
cat "$summary"
