// The words database files use for flags, reference types, processors and permissions.
#include <cstring>

#include "bytes.hpp"
#include "ida.hpp"
#include "loader/qdb_format.hpp"
#include "segment.hpp"
#include "xref.hpp"

namespace qdb {

namespace {

// Pairs a word with full item flags. One table serves both directions, so a kind added to it can
// be both written and read.
struct kind_entry {
  const char *name;
  flags_t flags;
};
const kind_entry item_kinds[] = {
    {"code", FF_CODE},
    {"byte", FF_DATA | FF_BYTE},
    {"word", FF_DATA | FF_WORD},
    {"dword", FF_DATA | FF_DWRD},
    {"qword", FF_DATA | FF_QWRD},
    {"tbyte", FF_DATA | FF_TBYT},
    {"ascii", FF_DATA | FF_ASCI},
    {"struct", FF_DATA | FF_STRU},
    {"oword", FF_DATA | FF_OWRD},
    {"float", FF_DATA | FF_FLOAT},
    {"double", FF_DATA | FF_DOUBLE},
};

// The word fixes both fields, but the way back needs both: data and code references are separate
// enums whose values can coincide.
struct xref_entry {
  const char *name;
  uchar type;
  bool iscode;
};
const xref_entry xref_types[] = {
    {"dr_U", dr_U, false},  {"dr_O", dr_O, false},  {"dr_W", dr_W, false},  {"dr_R", dr_R, false},
    {"dr_T", dr_T, false},  {"dr_I", dr_I, false},  {"fl_U", fl_U, true},   {"fl_CF", fl_CF, true},
    {"fl_CN", fl_CN, true}, {"fl_JF", fl_JF, true}, {"fl_JN", fl_JN, true}, {"fl_F", fl_F, true},
};

struct processor_entry {
  const char *name;
  int id;
};
const processor_entry processors[] = {{"metapc", PLFM_386}, {"arm", PLFM_ARM}, {"mips", PLFM_MIPS}};

}  // namespace

// Returns nullptr also for data whose type has no entry in the table.
const char *item_kind_name(flags_t f) {
  if (isCode(f)) return "code";
  if (!isData(f)) return nullptr;
  // Only the type bits are compared, so other flags set on the item don't matter; the isData test
  // keeps the "code" entry out.
  for (const kind_entry &k : item_kinds)
    if (isData(k.flags) && (k.flags & DT_TYPE) == (f & DT_TYPE)) return k.name;
  return nullptr;
}

// Matches case-sensitively and leaves *f untouched when the kind is unknown.
bool item_kind_flags(const std::string &kind, flags_t *f) {
  for (const kind_entry &k : item_kinds) {
    if (kind == k.name) {
      *f = k.flags;
      return true;
    }
  }
  return false;
}

// The type is compared whole, so flag bits such as XREF_USER must be masked off first, or the
// result is the fallback.
const char *xref_type_name(uchar type, bool iscode) {
  for (const xref_entry &x : xref_types)
    if (x.type == type && x.iscode == iscode) return x.name;
  return iscode ? "fl_U" : "dr_U";
}

bool xref_type_of(const std::string &name, uchar *type, bool *iscode) {
  for (const xref_entry &x : xref_types) {
    if (name == x.name) {
      *type = x.type;
      *iscode = x.iscode;
      return true;
    }
  }
  return false;
}

// Never returns nullptr: an id outside the table is named "metapc".
const char *processor_name(int id) {
  for (const processor_entry &p : processors)
    if (p.id == id) return p.name;
  return "metapc";
}

bool processor_id(const std::string &name, int *id) {
  for (const processor_entry &p : processors) {
    if (name == p.name) {
      *id = p.id;
      return true;
    }
  }
  return false;
}

// Letters come out in fixed order: read plus exec gives "rx", no permissions an empty string.
std::string perm_text(uchar perm) {
  std::string s;
  if (perm & SEGPERM_READ) s += 'r';
  if (perm & SEGPERM_WRITE) s += 'w';
  if (perm & SEGPERM_EXEC) s += 'x';
  return s;
}

// Order and repeats don't matter: "xr" equals "rx". Empty text succeeds with 0, so the read
// permission read_segments presets survives only when "perm" is absent.
bool perm_of(const std::string &text, uchar *perm) {
  *perm = 0;
  for (char c : text) {
    switch (c) {
      case 'r':
        *perm |= SEGPERM_READ;
        break;
      case 'w':
        *perm |= SEGPERM_WRITE;
        break;
      case 'x':
        *perm |= SEGPERM_EXEC;
        break;
      default:
        // *perm keeps the letters before the bad one: "rq" fails with read already set.
        return false;
    }
  }
  return true;
}

}  // namespace qdb
