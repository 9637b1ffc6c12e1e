// Looking into the database: structures, types, functions, names, comments, references and
// netnodes, one '=' line per fact.
#include <cctype>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "kernwin.hpp"
#include "name.hpp"
#include "session.hpp"
#include "struct.hpp"
#include "typeinf.hpp"
#include "ui/transcript.hpp"
#include "xref.hpp"

namespace qhost {
namespace {

// Capacity of the line array handed to generate() for a single place, not a limit for the whole
// structure.
constexpr int lines_per_place = 1024;

void out(const qstring &s) { ui::write_entry('=', s); }

// The structure's lines as the Structures window draws them.
void print_structure(uval_t idx) {
  // The walk starts at offset 0 of structure `idx` and alternates between generating the lines of
  // the current place and stepping to the next one.
  structplace_t p(idx, 0);
  // A ceiling on the number of places visited, so the walk ends even if next() goes on finding new
  // ones.
  for (int guard = 0; guard < 100000; ++guard) {
    char *lines[lines_per_place] = {};
    int n = p.generate(nullptr, lines, lines_per_place, nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      qstring text = lines[i];
      // Each generated line belongs to this loop. It is copied into `text` first, then freed,
      // whether or not it gets printed.
      qfree(lines[i]);
      if (!text.empty()) out(text);
    }
    // The copy is needed because next() changes `p` in place. The walk ends when there is no next
    // place, when the step leads into another structure, or when the new place does not lie after
    // the old one, which would otherwise repeat the same lines.
    structplace_t before = p;
    if (!p.next(nullptr) || p.idx != idx || p.compare(&before) <= 0) break;
  }
}

// The address a lookup names. A name no address has is no mistake of the script but a
// lookup of what is not there: false, and the result line says so.
bool looked_up_address(const token_t &t, const char *looked_for, ea_t *ea) {
  // Anything that does not start with a decimal digit counts as a name, the empty text included.
  // "start" is looked up as a name first, while "401000" or "0x401000" goes straight to
  // address_arg.
  bool by_name = t.text.empty() || t.text[0] < '0' || t.text[0] > '9';
  if (by_name && get_name_ea(BADADDR, t.text.c_str()) == BADADDR) {
    // `*ea` stays untouched on this path, so callers return at once on false and must not use it.
    out(qstring("no ") + looked_for + " named '" + t.text + "'");
    return false;
  }
  *ea = address_arg(t);
  return true;
}

// An empty type gives an empty string, and a failed print gives a fixed text instead of an error,
// so one odd type does not stop a listing. Empty field names are passed on as null.
qstring type_text(const qtype &type, const qtype &fields, const char *name) {
  if (type.empty()) return qstring();
  qtype t = type, f = fields;
  char buf[MAXSTR];
  if (print_type_to_one_line(buf, sizeof(buf), idati, t.c_str(), name, nullptr,
                             f.empty() ? nullptr : f.c_str()) < 0)
    return "(unprintable type)";
  return buf;
}

// Bytes show as quoted text if each is in 0x20..0x7E, with one closing zero allowed and dropped;
// otherwise as a count and hex. 41 42 00 gives AB in quotes, 41 00 42 gives "3 bytes 410042". No
// bytes at all give "0 bytes" and no hex.
qstring printable(const std::vector<uchar> &bytes) {
  bool text = !bytes.empty();
  for (size_t i = 0; i < bytes.size(); ++i) {
    uchar c = bytes[i];
    // A zero passes only as the last byte; anywhere else it fails the range test below and forces
    // hex.
    if (c == 0 && i + 1 == bytes.size()) break;
    if (c < 0x20 || c >= 0x7F) text = false;
  }
  if (text) {
    qstring s(bytes.begin(), bytes.end());
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return ui::quoted(s);
  }
  qstring hex;
  // Hex stops after 64 bytes to keep the line short. The count printed before it is still the full
  // size, and "..." marks the cut.
  for (size_t i = 0; i < bytes.size() && i < 64; ++i) hex += qformat("%02X", bytes[i]);
  if (bytes.size() > 64) hex += "...";
  return qformat("%u bytes ", unsigned(bytes.size())) + hex;
}

// The casts matter where char is signed: isprint must not be given a negative value, and %02X
// would print a sign-extended one. Tag A shows as 'A', tag 0 as 0x00.
qstring tag_text(char tag) {
  return isprint(uchar(tag)) ? qformat("'%c'", tag) : qformat("0x%02X", uchar(tag));
}

// `iscode` picks the set of names, and only the low five bits of the type are compared, so bits
// set above them do not change the name. Values not listed fall back to "code" or "data".
const char *xref_type_name(const xref_info_t &x) {
  if (x.iscode) {
    switch (x.type & 0x1F) {
      case fl_CF:
        return "call far";
      case fl_CN:
        return "call";
      case fl_JF:
        return "jump far";
      case fl_JN:
        return "jump";
      case fl_F:
        return "flow";
      default:
        return "code";
    }
  }
  switch (x.type & 0x1F) {
    case dr_O:
      return "offset";
    case dr_W:
      return "write";
    case dr_R:
      return "read";
    case dr_T:
      return "text";
    case dr_I:
      return "info";
    default:
      return "data";
  }
}

}  // namespace

void session::cmd_structs(const script_line_t &l) {
  require_database();
  if (get_struc_qty() == 0) out("no structures");
  // Structures are walked by index, but their details hang on the id, so each index is turned into
  // an id and then into the struc_t.
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    struc_t *s = get_struc(get_struc_by_idx(idx));
    if (s == nullptr) continue;
    out(qformat("%u %s %s, sizeof=0x%X, %u members", unsigned(idx), get_struc_name(s->id).c_str(),
                s->is_union() ? "union" : "struct", unsigned(get_struc_size(s)),
                unsigned(s->memqty)));
  }
}

// An unknown name is an answer here, not a script error, so a script can check that a structure is
// absent. The id is turned back into an index because print_structure walks by index.
void session::cmd_struct(const script_line_t &l) {
  require_database();
  struc_t *s = get_struc(get_struc_id(l.args[0].text.c_str()));
  if (s == nullptr) {
    out("no structure named '" + l.args[0].text + "'");
    return;
  }
  print_structure(get_struc_idx(s->id));
}

void session::cmd_type(const script_line_t &l) {
  require_database();
  const type_t *type = nullptr;
  const p_list *fields = nullptr;
  // A zero return means the name was not found; only after a nonzero one are `type` and `fields`
  // used.
  if (get_named_type(idati, l.args[0].text.c_str(), NTF_TYPE, &type, &fields) == 0) {
    out("no local type named '" + l.args[0].text + "'");
    return;
  }
  qstring text;
  if (print_type_to_qstring(&text, nullptr, 2, 40, PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_SEMI, idati,
                            type, l.args[0].text.c_str(), nullptr, fields) < 0)
    throw script_error("the type '" + l.args[0].text + "' cannot be printed");
  // Splits the printed text into one entry per line. For "a\nb" the loop prints a and the tail
  // check prints b; for "a\nb\n" `start` ends equal to the size, so no empty line follows.
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != qstring::npos; start = nl + 1)
    out(text.substr(start, nl - start));
  if (start < text.size()) out(text.substr(start));
}

void session::cmd_types(const script_line_t &l) {
  require_database();
  uint32 n = get_ordinal_qty(idati);
  if (n == 0) out("no local types");
  // Ordinals count from 1 to n inclusive. One without a type is skipped, so the printed numbers
  // can have gaps.
  for (uint32 ord = 1; ord <= n; ++ord) {
    const char *name = get_numbered_type_name(idati, ord);
    const type_t *type = nullptr;
    const p_list *fields = nullptr;
    if (!get_numbered_type(idati, ord, &type, &fields)) continue;
    char buf[MAXSTR];
    if (print_type_to_one_line(buf, sizeof(buf), idati, type, name, nullptr, fields) < 0)
      qstrncpy(buf, "(unprintable type)", sizeof(buf));
    out(qformat("#%u %s", ord, buf));
  }
}

// Any address inside a function will do: get_func finds the function around it, and name, type and
// pseudocode are then looked up by its start address.
void session::cmd_func(const script_line_t &l) {
  require_database();
  ea_t ea = BADADDR;
  if (!looked_up_address(l.args[0], "function", &ea)) return;
  func_t *f = get_func(ea);
  if (f == nullptr) {
    out(qformat("no function at %a", ea));
    return;
  }
  qstring name = get_name_str(f->startEA);
  qstring s = qformat("%s %08a-%08a", name.c_str(), f->startEA, f->endEA);
  if (f->flags & FUNC_THUNK) {
    ea_t target = calc_thunk_func_target(f, nullptr);
    s += qformat(", thunk to %a", target);
  }
  out(s);
  qtype type, fields;
  if (get_tinfo(f->startEA, &type, &fields))
    out("  type: " + type_text(type, fields, name.c_str()));
  // The plain comment comes first, then the repeatable one. The text returned is owned here and
  // freed after printing.
  for (bool rpt : {false, true})
    if (char *c = get_func_cmt(f, rpt)) {
      out(qstring(rpt ? "  repeatable comment: " : "  comment: ") + ui::quoted(c));
      qfree(c);
    }
  database &d = db();
  if (d.pseudocode.count(f->startEA) != 0) out("  has pseudocode");
}

void session::cmd_funcs(const script_line_t &l) {
  require_database();
  size_t n = get_func_qty();
  if (n == 0) out("no functions");
  for (size_t i = 0; i < n; ++i) {
    func_t *f = getn_func(i);
    qstring name = get_name_str(f->startEA);
    // An empty result means there is no demangled form to show, and then the raw name stands
    // alone.
    qstring shown = short_demangled_name(name.c_str());  // as the Functions window shows it
    out(qformat("%08a %s", f->startEA, name.c_str()) + (shown.empty() ? "" : "  " + shown));
  }
}

void session::cmd_names(const script_line_t &l) {
  require_database();
  // Read straight from the database's own name table, so names outside functions are listed too.
  const database &d = db();
  if (d.names.empty()) out("no names");
  for (const auto &[ea, name] : d.names) {
    qstring shown = short_demangled_name(name.c_str());  // as the Names window shows it
    out(qformat("%08a %s", ea, name.c_str()) + (shown.empty() ? "" : "  " + shown));
  }
}

void session::cmd_comment(const script_line_t &l) {
  require_database();
  ea_t ea = BADADDR;
  if (!looked_up_address(l.args[0], "address", &ea)) return;
  char buf[MAXSTR];
  bool any = false;
  // A negative length means there is no comment of that kind. Both kinds may exist and get a line
  // each; `any` is false only if neither does.
  for (bool rpt : {false, true})
    if (get_cmt(ea, rpt, buf, sizeof(buf)) >= 0) {
      out(qformat("%a %s: ", ea, rpt ? "repeatable" : "comment") + ui::quoted(buf));
      any = true;
    }
  if (!any) out(qformat("%a: no comment", ea));
}

void session::cmd_xrefs(const script_line_t &l) {
  require_database();
  ea_t ea = BADADDR;
  if (!looked_up_address(l.args[0], "address", &ea)) return;
  // These are the references that lead to the address, so each line has the asked address on the
  // left and the source on the right.
  qvector<xref_info_t> xs = get_xrefs_to(ea);
  if (xs.empty()) out(qformat("no references to %a", ea));
  for (const xref_info_t &x : xs)
    out(qformat("%a <- %a %s%s", ea, x.from, xref_type_name(x), x.user ? " (user)" : ""));
}

void session::cmd_netnode(const script_line_t &l) {
  require_database();
  // Looked up with creation turned off, so asking about a netnode does not bring it into being.
  nodeidx_t num = netnode_check(l.args[0].text.c_str(), 0, false);
  const netnode_rec *n = num == BADNODE ? nullptr : find_node(num);
  if (n == nullptr) {
    out("netnode " + ui::quoted(l.args[0].text) + " does not exist");
    return;
  }
  out("netnode " + ui::quoted(l.args[0].text));
  // Keys are pairs of tag and index. Indexes print in decimal and alt values in hex.
  for (const auto &[key, value] : n->alts)
    out(qformat("  alt %s[%u] = 0x%X", tag_text(key.first).c_str(), unsigned(key.second),
                unsigned(value)));
  for (const auto &[key, value] : n->sups)
    out(qformat("  sup %s[%u] = ", tag_text(key.first).c_str(), unsigned(key.second)) +
        printable(value));
  for (const auto &[key, value] : n->blobs)
    out(qformat("  blob %s[%u] = ", tag_text(key.first).c_str(), unsigned(key.second)) +
        printable(value));
}

}  // namespace qhost
