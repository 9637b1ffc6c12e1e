#!/usr/bin/env bash
# Rebuilds sample/dispatch_demo.elf, the committed build of the sample program, with the flags
# of sample/CMakeLists.txt. Addresses in the golden sessions come from this file: after
# rebuilding, regenerate the transcripts (UPDATE=1 ctest -R session_) and review the diff.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CXX:-g++}
"$cxx" -m32 -O2 -frtti -fno-pie -no-pie -fno-builtin-printf -Wall -Wextra \
  -o "$here/dispatch_demo.elf" "$here/dispatch_demo.cpp"
echo "built $here/dispatch_demo.elf with $("$cxx" --version | head -n 1)"
# The same build without its symbol table, as programs are shipped.
strip -o "$here/dispatch_demo_stripped.elf" "$here/dispatch_demo.elf"
echo "stripped $here/dispatch_demo_stripped.elf"
