// Names of addresses: user names (global or local to a function), dummy names of referenced
// addresses and function starts, and the identifier rules.
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "funcs.hpp"
#include "kernel/database.hpp"
#include "kernel/output.hpp"
#include "name.hpp"
#include "struct.hpp"
#include "xref.hpp"

namespace {

bool is_ident_char(char c, bool allow_dot) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '?' || c == '@' || (allow_dot && c == '.');
}

bool check_identifier(const char *name, bool allow_dot) {
  if (name == nullptr || *name == '\0' || std::isdigit(static_cast<unsigned char>(*name)))
    return false;
  size_t n = 0;
  for (const char *p = name; *p != '\0'; ++p, ++n)
    if (!is_ident_char(*p, allow_dot) || n + 1 >= MAXNAMELEN) return false;
  return true;
}

// Prefix of the dummy name of an item, after what the item is.
const char *dummy_prefix(ea_t ea, flags_t f) {
  if (isCode(f)) return isFunc(f) ? "sub_" : "loc_";
  if (!isData(f)) return "unk_";
  if (isOff0(f)) return "off_";
  switch (f & DT_TYPE) {
    case FF_BYTE:
      return "byte_";
    case FF_WORD:
      return "word_";
    case FF_DWRD:
      return "dword_";
    case FF_QWRD:
      return "qword_";
    case FF_ASCI:
      return "asc_";
    case FF_STRU:
      return "stru_";
    case FF_FLOAT:
      return "flt_";
    case FF_DOUBLE:
      return "dbl_";
    default:
      return "unk_";
  }
}

bool has_references_to(ea_t ea) {
  auto &to = db().xrefs_to;
  auto it = to.lower_bound({ea, 0});
  return it != to.end() && it->first.first == ea;
}

// The prefix and the address in hex, as "%s%a" formats them ("sub_401000"), written without
// the formatter: every view line and pass that names an unnamed address comes here.
qstring dummy_name(ea_t ea) {
  flags_t f = get_flags_ex(ea, 0);
  if (!has_dummy_name(f)) return {};
  char digits[2 * sizeof(ea_t)];
  char *end = std::to_chars(digits, digits + sizeof(digits), uint32(ea), 16).ptr;
  for (char *d = digits; d != end; ++d) *d = char(std::toupper(static_cast<unsigned char>(*d)));
  qstring name = dummy_prefix(ea, f);
  name.append(digits, end);
  return name;
}

// Whether a user name of `ea` is visible from `from`: global names everywhere, local names
// inside their own function (and from nowhere in particular).
bool visible_from(ea_t from, ea_t ea) {
  if (db().local_names.count(ea) == 0 || from == BADADDR) return true;
  func_t *f = get_func(ea);
  return f != nullptr && f->contains(from);
}

char *copy_out(const qstring &s, char *buf, size_t bufsize) {
  if (s.empty() || buf == nullptr || bufsize == 0) return nullptr;
  qstrncpy(buf, s.c_str(), bufsize);
  return buf;
}

qstring sanitize(const char *name) {
  qstring s = name;
  for (char &c : s)
    if (!is_ident_char(c, true)) c = '_';
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) s.insert(s.begin(), '_');
  if (s.size() >= MAXNAMELEN) s.resize(MAXNAMELEN - 1);
  return s;
}

}  // namespace

bool isident(const char *name) { return check_identifier(name, true); }
// Member names cannot hold '.', which separates structure and member in qualified names.
bool is_valid_member_name(const char *name) { return check_identifier(name, false); }

void refresh_label(ea_t ea) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr) return;
  database &d = db();
  *f = has_references_to(ea) ? (*f | FF_REF) : (*f & ~FF_REF);
  *f = d.names.count(ea) != 0 ? (*f | FF_NAME) : (*f & ~FF_NAME);
  relabel(f);
}

void relabel(flags_t *f) {
  *f &= ~FF_LABL;
  if ((*f & FF_NAME) == 0 && !isTail(*f) && ((*f & FF_REF) != 0 || isFunc(*f))) *f |= FF_LABL;
}

qstring get_name_str(ea_t ea) {
  database &d = db();
  auto it = d.names.find(ea);
  return it != d.names.end() ? it->second : dummy_name(ea);
}

char *get_name(ea_t from, ea_t ea, char *buf, size_t bufsize) {
  database &d = db();
  auto it = d.names.find(ea);
  if (it != d.names.end() && visible_from(from, ea)) return copy_out(it->second, buf, bufsize);
  return copy_out(dummy_name(ea), buf, bufsize);
}

// The name as the database holds it (never demangled): the user name, or the dummy name of
// an address without one, so a function is "sub_..." until the user names it. A local name
// is true only inside its function.
char *get_true_name(ea_t from, ea_t ea, char *buf, size_t bufsize) {
  database &d = db();
  auto it = d.names.find(ea);
  if (it == d.names.end()) return copy_out(dummy_name(ea), buf, bufsize);
  if (!visible_from(from, ea)) return nullptr;
  return copy_out(it->second, buf, bufsize);
}

bool set_name(ea_t ea, const char *name, int flags) {
  if (!isEnabled(ea)) return false;
  if (name == nullptr || *name == '\0') return del_global_name(ea);
  // A refused name is explained to the user unless the caller asked for silence.
  auto refuse = [&](const char *why) {
    if ((flags & SN_NOWARN) == 0)
      host_print(qformat("Cannot name %a '%s': %s\n", ea, name, why).c_str());
    return false;
  };
  qstring fixed;
  if ((flags & SN_CHECK) != 0) {
    if (!isident(name)) return refuse("it is not a valid name");
    fixed = name;
  } else {
    fixed = sanitize(name);
  }
  database &d = db();
  auto owner = d.name_index.find(fixed);
  if (owner != d.name_index.end() && owner->second != ea)
    return refuse("the name is already in use");
  // Address names are netnode names: one a structure or another netnode holds is taken
  // (unless it is the address's own netnode).
  if (auto node = d.node_names.find(fixed); node != d.node_names.end() && node->second != ea)
    return refuse("the name is already in use");
  auto old = d.names.find(ea);
  if (old != d.names.end()) d.name_index.erase(old->second);
  d.names[ea] = fixed;
  d.name_index[fixed] = ea;
  if ((flags & SN_LOCAL) != 0 && get_func(ea) != nullptr)
    d.local_names.insert(ea);
  else
    d.local_names.erase(ea);
  refresh_label(ea);
  return true;
}

bool del_global_name(ea_t ea) {
  database &d = db();
  auto it = d.names.find(ea);
  if (it == d.names.end()) return isEnabled(ea);
  d.name_index.erase(it->second);
  d.names.erase(it);
  d.local_names.erase(ea);
  refresh_label(ea);
  return true;
}

ea_t get_name_ea(ea_t from, const char *name) {
  if (name == nullptr || *name == '\0') return BADADDR;
  database &d = db();
  auto it = d.name_index.find(name);
  if (it != d.name_index.end()) return visible_from(from, it->second) ? it->second : BADADDR;
  // Structures are named netnodes like the rest of the database: a structure's name is in
  // use as a name, and stands for the structure's id.
  if (tid_t id = get_struc_id(name); id != BADADDR) return id;
  // A dummy name is the prefix and the address: it names the address while the address
  // still has that dummy name.
  const char *underscore = std::strrchr(name, '_');
  if (underscore == nullptr || underscore[1] == '\0') return BADADDR;
  char *end = nullptr;
  unsigned long value = std::strtoul(underscore + 1, &end, 16);
  if (*end != '\0' || value > 0xFFFFFFFFul) return BADADDR;
  ea_t ea = ea_t(value);
  return dummy_name(ea) == name ? ea : BADADDR;
}
