#!/usr/bin/env bash
# Rebuilds the committed builds of zoo.cpp that golden sessions open: zoo.elf (a PIE with its
# symbols) and zoo_stripped.elf (the same file stripped). Addresses in the sessions come from
# these files: after rebuilding, regenerate the transcripts (UPDATE=1 ctest -R session_elf_)
# and review the diff.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CXX:-g++}
"$cxx" -m32 -O2 -pie -fPIE -o "$here/zoo.elf" "$here/zoo.cpp"
strip -o "$here/zoo_stripped.elf" "$here/zoo.elf"
echo "built $here/zoo.elf and zoo_stripped.elf with $("$cxx" --version | head -n 1)"
