// Demangled display of names, through the C++ runtime's demangler (Itanium C++ ABI names).
#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ida.hpp"
#include "name.hpp"

namespace {

// Colour tags of the output (a tag is the on or off byte followed by the colour code).
constexpr char COLOR_ON = '\x01';
constexpr char COLOR_OFF = '\x02';
constexpr char COLOR_DEMNAME = '\x08';  // identifiers of demangled names
constexpr char COLOR_SYMBOL = '\x09';   // punctuation

void append_colored(qstring *out, char color, const qstring &text) {
  *out += COLOR_ON;
  *out += color;
  *out += text;
  *out += COLOR_OFF;
  *out += color;
}

// Identifiers in the demangled-name colour, everything else as symbols.
qstring colorize(const qstring &plain) {
  qstring out;
  size_t i = 0;
  while (i < plain.size()) {
    bool ident = std::isalnum(static_cast<unsigned char>(plain[i])) || plain[i] == '_';
    size_t j = i;
    while (j < plain.size() &&
           (std::isalnum(static_cast<unsigned char>(plain[j])) || plain[j] == '_') == ident)
      ++j;
    append_colored(&out, ident ? COLOR_DEMNAME : COLOR_SYMBOL, plain.substr(i, j - i));
    i = j;
  }
  return out;
}

ssize_t demangled_text(ea_t from, ea_t ea, bool strict, qstring *text) {
  char name[MAXNAMELEN];
  if (get_name(from, ea, name, sizeof(name)) == nullptr) return -1;
  *text = demangle_name(name, 0);
  if (text->empty()) {
    if (strict) return -1;
    *text = name;
  }
  return ssize_t(text->size());
}

ssize_t copy_result(const qstring &text, char *buf, size_t bufsize) {
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, text.c_str(), bufsize);
  return ssize_t(text.size());
}

}  // namespace

qstring demangle_name(const char *name, uint32 disable_mask) {
  // A PLT thunk is named after its target with a leading dot: shown as the target is, dotted.
  if (name != nullptr && name[0] == '.' && std::strncmp(name + 1, "_Z", 2) == 0) {
    qstring target = demangle_name(name + 1, disable_mask);
    return target.empty() ? target : "." + target;
  }
  if (name == nullptr || std::strncmp(name, "_Z", 2) != 0) return {};
  int status = 0;
  char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (plain == nullptr || status != 0) {
    std::free(plain);
    return {};
  }
  qstring result = plain;
  std::free(plain);
  return result;
}

ssize_t get_demangled_name(ea_t from, ea_t ea, char *buf, size_t bufsize, uint32 inhibitor,
                           int demform, int strict) {
  qstring text;
  if (demangled_text(from, ea, strict != 0, &text) < 0) return -1;
  return copy_result(text, buf, bufsize);
}

ssize_t get_colored_demangled_name(ea_t from, ea_t ea, char *buf, size_t bufsize, uint32 inhibitor,
                                   int demform, int strict) {
  qstring text;
  if (demangled_text(from, ea, strict != 0, &text) < 0) return -1;
  return copy_result(colorize(text), buf, bufsize);
}

namespace {

// The demangled name without its parameter list and the qualifiers after it, as IDA shows
// names by default: "five::five()" -> "five::five", "operator new(unsigned int)" ->
// "operator new", "A::get() const" -> "A::get".
qstring without_parameters(const qstring &full) {
  qstring s = full;
  for (const char *q : {" const", " volatile", " &&", " &"})
    while (s.size() > strlen(q) && s.compare(s.size() - strlen(q), strlen(q), q) == 0)
      s.resize(s.size() - strlen(q));
  if (s.empty() || s.back() != ')') return full;
  int depth = 0;
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == ')') ++depth;
    if (s[i] == '(' && --depth == 0) return i == 0 ? full : s.substr(0, i);
  }
  return full;
}

}  // namespace

qstring short_demangled_name(const char *name) {
  // A thunk reads as what it calls: ._Znwj is operator new.
  if (name != nullptr && name[0] == '.' && std::strncmp(name + 1, "_Z", 2) == 0) ++name;
  qstring full = demangle_name(name, 0);
  return full.empty() ? full : without_parameters(full);
}

char *get_short_name(ea_t from, ea_t ea, char *buf, size_t bufsize) {
  char name[MAXNAMELEN];
  if (get_name(from, ea, name, sizeof(name)) == nullptr) return nullptr;
  qstring text = short_demangled_name(name);
  if (text.empty()) text = name;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, text.c_str(), bufsize);
  return buf;
}
