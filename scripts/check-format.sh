#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not formatted as .clang-format
# says. Only tracked and new files are looked at, so build folders and their
# generated code never are. With --fix, formats them in place.
set -eu
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1

mapfile -t files < <(git ls-files --cached --others --exclude-standard \
  '*.c' '*.cc' '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ ${#files[@]} -eq 0 ] && exit 0

if [ $fix -eq 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

# One clang-format per file, in parallel; a file that is not formatted
# prints its own name.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -I{} \
  sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {})
if [ ${#bad[@]} -ne 0 ]; then
  echo "not formatted (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
