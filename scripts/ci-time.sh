#!/usr/bin/env bash
# Measures the test command as CI runs it, on clean clones of the committed tree restricted to two
# cores: "cold" starts from an empty compiler cache (a new machine), "warm" is a second clone
# that finds the cache the first one filled (the next run on the same machine).
# Usage: scripts/ci-time.sh [cores]   (default cores: 0,1; give e.g. 0-7 to use more)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="${1:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-ci-time.XXXXXX")"
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"

run_clone() {
  local name="$1" start end
  git clone -q "$root" "$work/$name"
  ccache -z >/dev/null
  start=$(date +%s)
  if ! taskset -c "$cores" "$work/$name/scripts/test.sh" >"$work/$name.log" 2>&1; then
    echo "$name: the test command failed; see $work/$name.log" >&2
    exit 1
  fi
  end=$(date +%s)
  printf '%-5s %4d min %02d s   compiler cache: %s\n' "$name" $(((end - start) / 60)) $(((end - start) % 60)) \
    "$(ccache -s | awk '/^ *Hits:/ {print $2 " of " $4 " hits"; exit}')"
  rm -rf "$work/$name"
}

echo "Test command on clean clones of $(git -C "$root" rev-parse --short HEAD), cores $cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_clone cold
run_clone warm
echo "Logs in $work"
