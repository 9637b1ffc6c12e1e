#!/usr/bin/env bash
# Fills OUT/NAME with the seed corpus of every fuzz target: the small seeds of fuzz/seeds/NAME,
# the sample files and golden sessions, and large inputs generated here (60 KB to 200 KB:
# long flat expressions, deep nesting, long lists), which are the sizes where recursion and
# per-element costs show. Generated rather than committed, so that the tree stays small.
#   fuzz/make_seeds.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: make_seeds.sh OUT}
mkdir -p "$out"/{decl,pseudocode,qdb,elf,session,delphi,plugin_passes}
for dir in "$root"/fuzz/seeds/*/; do cp "$dir"* "$out/$(basename "$dir")/"; done

# TEXT repeated COUNT times, without separators.
repeat() { { yes -- "$1" || true; } | head -n "$2" | tr -d '\n'; }
# Lines PREFIX1 .. PREFIXCOUNT with SUFFIX, one per line.
numbered() { for ((i = 1; i <= $2; ++i)); do printf '%s%d%s\n' "$1" "$i" "$3"; done; }

# Declarations: a structure of many members, deep declarators, a long list of types.
{ echo "struct Wide {"; numbered "  int member_" 6000 ";"; echo "};"; } >"$out/decl/wide_struct.decl"
{ printf 'int '; repeat '(*' 30000; printf 'p'; repeat ')' 30000; echo ';'; } >"$out/decl/deep_declarator.decl"
{ repeat 'struct N { ' 8000; repeat '} n; ' 8000; echo; } >"$out/decl/nested_structs.decl"
numbered "typedef unsigned int type_" 5000 ";" >"$out/decl/many_typedefs.decl"

# Pseudocode: a long flat expression, deep parentheses, many statements, a long else-if chain.
pseudo_function() { printf 'int __cdecl f(struct S *a1, int a2)\n{\n%s\n}\n' "$1"; }
pseudo_function "  return a2$(repeat '+a2' 40000);" >"$out/pseudocode/flat_sum.pseudo"
pseudo_function "  return $(repeat '(' 30000)a2$(repeat ')' 30000);" >"$out/pseudocode/deep_parens.pseudo"
pseudo_function "$(numbered '  a2 = a2 * ' 6000 ' + a1->a;')
  return a2;" >"$out/pseudocode/many_statements.pseudo"
pseudo_function "  if ( a2 == 0 ) return 0;
$(numbered '  else if ( a2 == ' 4000 ' ) return a1->b;')
  return 1;" >"$out/pseudocode/else_if_chain.pseudo"
pseudo_function "  return a2 ? $(repeat 'a2 ? ' 20000)1$(repeat ' : 2' 20000) : 3;" >"$out/pseudocode/ternaries.pseudo"

# The plug-in's passes run over what the same pseudocode decompiles to.
mkdir -p "$out/plugin_passes"
cp "$out"/pseudocode/* "$out/plugin_passes/"

# Database files: the sample, deep JSON inside lists, large byte runs, many entries.
cp "$root/sample/sample.qdb" "$out/qdb/"
qdb() { printf '{"format": "quillon-database", "version": 1,\n %s\n}\n' "$1"; }
qdb "\"items\": [$(repeat '[' 90000)$(repeat ']' 90000)]" >"$out/qdb/deep_items.qdb"
qdb "\"netnodes\": [{\"name\": \"\$ n\", \"alt\": $(repeat '{"A": ' 28000)1$(repeat '}' 28000)}]" \
  >"$out/qdb/deep_netnode.qdb"
qdb "\"segments\": [{\"name\": \".d\", \"start\": \"0x1000\", \"end\": \"0x20000\",
  \"bytes\": [$(for ((i = 0; i < 1500; ++i)); do printf '"%s",' "$(repeat '5A' 32)"; done)\"00\"]}]" \
  >"$out/qdb/large_bytes.qdb"
qdb "\"segments\": [{\"name\": \".text\", \"start\": \"0x1000\", \"end\": \"0x100000\", \"perm\": \"rx\"}],
 \"functions\": [$(for ((i = 0; i < 2500; ++i)); do
    printf '{"start": %d, "end": %d, "name": "f%d"},' $((0x1000 + 16 * i)) $((0x1010 + 16 * i)) "$i"
  done){\"start\": \"0x90000\", \"end\": \"0x90010\"}],
 \"structures\": [{\"name\": \"Wide\", \"members\": [$(for ((i = 0; i < 1500; ++i)); do
    printf '{"name": "m%d", "offset": %d, "kind": "dword"},' "$i" $((4 * i))
  done){\"name\": \"last\", \"offset\": 6000, \"kind\": \"byte\"}]}]" >"$out/qdb/many_entries.qdb"

# ELF files: the sample program, and the same with a long tail of bytes after its tables.
cp "$root/sample/dispatch_demo.elf" "$out/elf/"
{ cat "$root/sample/dispatch_demo.elf"; repeat 'UUUUUUUUUUUUUUUU' 6000; } >"$out/elf/padded.elf"

# Session scripts: the golden sessions, and long scripts.
cp "$root"/tests/sessions/*.qs "$out/session/"
for ((i = 0; i < 1600; ++i)); do printf 'func main\nstruct Shape\nxrefs 0x403000\n'; done \
  >"$out/session/long_script.qs"
{ printf 'declare "struct Big {'; numbered ' int m' 400 ';' | tr -d '\n'; echo ' };"'
  echo 'struct Big'; echo 'types'; } >"$out/session/long_declaration.qs"
