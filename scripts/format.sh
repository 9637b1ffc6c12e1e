#!/usr/bin/env bash
# Formats the C++ sources with clang-format; `--check` only reports files that differ. New
# files count as soon as they exist; fuzzing seeds are inputs, not sources, and stay as written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' '*.c' |
                     grep -v '^fuzz/seeds/')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
