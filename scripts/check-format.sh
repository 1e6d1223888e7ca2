#!/usr/bin/env bash
# Fails when clang-format would change any C++ file of the tree (run with --fix to apply it), and
# when it cannot check them: clang-format missing, or the files not listed (git missing, or not a
# checkout): a check that cannot run must not pass (scripts/setup.sh installs both tools).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
fmt="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$fmt" ]; then
  echo "clang-format not found: install it (scripts/setup.sh) to check the formatting" >&2
  exit 1
fi
if ! command -v git >/dev/null; then
  echo "git not found: install it (scripts/setup.sh) to list the files to check" >&2
  exit 1
fi
if ! listing="$(git ls-files -co --exclude-standard -- '*.cpp' '*.h')"; then
  echo "the C++ files could not be listed (git ls-files failed): nothing was checked" >&2
  exit 1
fi
mapfile -t files < <(printf '%s' "$listing")
if [ ${#files[@]} -eq 0 ]; then
  echo "no C++ file was found to check: nothing was checked" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
"$fmt" --dry-run --Werror "${files[@]}"
