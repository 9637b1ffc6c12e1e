// Database files (.qdb): the whole database as versioned JSON.
//
//   {
//     "version": 1,
//     "info": {"processor": "metapc", "entry": "0x401000", "size_i": 4, "defalign": 0},
//     "segments": [{"name": ".text", "start": "0x401000", "end": "0x401100",
//                   "class": "CODE", "perm": "rx", "bytes": "55 8B EC ..."}],
//     "items": [{"ea": "0x402000", "kind": "dword", "offset": true}],
//     "functions": [{"start": "0x401000", "end": "0x401010", "name": "main",
//                    "prototype": "int __cdecl main()", "pseudocode": ["...", "..."]}],
//     "pseudocode_file": "sample.pseudo",
//     "names": {"0x402000": "Shape_VT_"},
//     "comments": [{"ea": "0x401000", "text": "...", "repeatable": true}],
//     "xrefs": [{"from": "0x401003", "to": "0x402000", "type": "dr_O"}],
//     "structures": [{"name": "Shape", "ordinal": 2, "members": [{"name": "vtbl", "offset": 0,
//                     "type": "Shape_VT_ *vtbl"}]}],
//     "local_types": [{"ordinal": 1, "decl": "typedef int count_t;"},
//                     "struct Point { int x; int y; };"],
//     "types": [{"ea": "0x402000", "decl": "Shape_VT_ shape_vtable"}],
//     "netnodes": [{"name": "$ classes", "alt": {"A": {"0": 1}}}],
//     "segment_registers": [{"register": 20, "ea": "0x401000", "value": 1}]
//   }
//
// A structure's "size" is the size it was declared with (its type's sizeof, trailing padding
// included); without it the structure is as long as its members.
// A structure's local type (same name, the "ordinal" of the structure) is made from its
// members and not written among "local_types". Local types are written with their ordinals,
// which "#N" references name; plain declaration text takes fresh ordinals. References stay
// numbered ("#3 *") in every declaration of the file.
// Addresses and ids are numbers or "0x..." strings. The reader builds into the current
// database; the caller installs a fresh one first and keeps the old one for failures.
#pragma once
#include <functional>
#include <string>

#include "loader/qdb_json.hpp"

namespace qdb {

constexpr int FORMAT_VERSION = 1;
constexpr const char *FORMAT_NAME = "quillon-database";

// Fills the current (empty) database from the document; `dir` is the directory of the file,
// against which "pseudocode_file" is resolved. Throws load_error.
void read_database(const tree &doc, const std::string &dir);
// Writes the current database as a document, piece by piece, through `sink`; false when
// the sink failed.
bool write_database(const std::function<bool(const std::string &)> &sink);

}  // namespace qdb

namespace qdb {

// Names of item kinds ("code", "byte", "dword", "ascii", "struct"...) and their flags.
const char *item_kind_name(flags_t f);  // nullptr for unknown bytes
bool item_kind_flags(const std::string &kind, flags_t *f);
// Names of reference types ("dr_O", "fl_CN"...).
const char *xref_type_name(uchar type, bool iscode);
bool xref_type_of(const std::string &name, uchar *type, bool *iscode);
// Processor names ("metapc", "arm", "mips") and their ids.
const char *processor_name(int id);
bool processor_id(const std::string &name, int *id);
// Segment permissions as "rwx" letters.
std::string perm_text(uchar perm);
bool perm_of(const std::string &text, uchar *perm);

}  // namespace qdb
