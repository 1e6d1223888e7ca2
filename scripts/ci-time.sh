#!/usr/bin/env bash
# Measures the test command as CI runs it, on clean clones of the committed tree restricted to two
# cores: "cold" starts from an empty compiler cache (a new machine), "warm" is a second clone
# that finds the cache the first one filled (the next run on the same machine). Each line gives
# the wall time, the processor time of the whole command (user + system, which other work on the
# machine disturbs less than the wall time), the compiler cache's hits and the test phase: its wall
# time and the sum of the times of its CTest entries.
# Usage: scripts/ci-time.sh [cores]   (default cores: 0,1; give e.g. 0-7 to use more)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="${1:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-ci-time.XXXXXX")"
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"

run_clone() {
  local name="$1" start end cpu tests summed
  git clone -q "$root" "$work/$name"
  ccache -z >/dev/null
  start=$(date +%s)
  TIMEFORMAT='%U %S'
  if ! { time taskset -c "$cores" "$work/$name/scripts/test.sh" >"$work/$name.log" 2>&1; } 2>"$work/$name.cpu"; then
    echo "$name: the test command failed; see $work/$name.log" >&2
    exit 1
  fi
  end=$(date +%s)
  cpu="$(awk '{printf "%d min user + %d min system", $1 / 60, $2 / 60}' "$work/$name.cpu")"
  tests="$(awk '/^Total Test time \(real\)/ {print int($(NF - 1))}' "$work/$name.log")"
  summed="$(awk '/Test +#[0-9]+:/ {for (i = 1; i <= NF; ++i) if ($i == "sec") s += $(i - 1)} END {print int(s)}' \
    "$work/$name.log")"
  printf '%-5s %4d min %02d s   processor: %s   compiler cache: %s   tests: %s s (summed %s s)\n' "$name" \
    $(((end - start) / 60)) $(((end - start) % 60)) "$cpu" \
    "$(ccache -s | awk '/^ *Hits:/ {print $2 " of " $4 " hits"; exit}')" "$tests" "$summed"
  rm -rf "$work/$name"
}

tree="$(git -C "$root" ls-files -- '*.cpp' '*.h' | wc -l) C++ files, $(git -C "$root" ls-files -z -- '*.cpp' '*.h' |
  (cd "$root" && xargs -0 cat) | wc -l) lines"
echo "Test command on clean clones of $(git -C "$root" rev-parse --short HEAD) ($tree), cores $cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_clone cold
run_clone warm
echo "Logs in $work"
