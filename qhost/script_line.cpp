#include "script_line.hpp"

#include <cerrno>
#include <cstdlib>

#include "name.hpp"

namespace qhost {
namespace {

const char *skip_spaces(const char *p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return p;
}

token_t read_quoted(const char **pp) {
  const char *p = *pp + 1;
  token_t t;
  t.quoted = true;
  for (; *p != '"'; ++p) {
    if (*p == '\0' || *p == '\n') throw script_error("unterminated string");
    if (*p != '\\') {
      t.text += *p;
      continue;
    }
    switch (*++p) {
      case 'n':
        t.text += '\n';
        break;
      case 't':
        t.text += '\t';
        break;
      case '"':
        t.text += '"';
        break;
      case '\\':
        t.text += '\\';
        break;
      default:
        throw script_error("unknown escape in string");
    }
  }
  *pp = p + 1;
  return t;
}

}  // namespace

script_line_t parse_script_line(const char *line) {
  script_line_t out;
  const char *p = skip_spaces(line);
  const char *start = p;
  qvector<token_t> tokens;
  const char *end = p;
  while (*(p = skip_spaces(p)) != '\0' && *p != '#') {
    if (*p == '"') {
      tokens.push_back(read_quoted(&p));
    } else {
      const char *w = p;
      while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '"') ++p;
      tokens.push_back({qstring(w, p - w), false});
    }
    end = p;
  }
  out.source.assign(start, end - start);
  if (tokens.empty()) return out;
  if (tokens[0].quoted) throw script_error("a line starts with a command, not a string");
  out.command = tokens[0].text;
  out.args.assign(tokens.begin() + 1, tokens.end());
  return out;
}

void expect_args(const script_line_t &l, size_t min, size_t max, const char *usage) {
  if (l.args.size() < min || l.args.size() > max)
    throw script_error(qstring(l.args.size() < min ? "missing" : "too many") +
                       " arguments; usage: " + usage);
}

int64_t number_arg(const token_t &t, const char *what) {
  const char *s = t.text.c_str();
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(s, &end, 0);
  if (t.quoted || *s == '\0' || *end != '\0' || errno != 0)
    throw script_error(qstring(what) + " must be a number, not '" + t.text + "'");
  return v;
}

ea_t address_arg(const token_t &t) {
  const char *s = t.text.c_str();
  if (*s >= '0' && *s <= '9') {
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(s, &end, 0);
    if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull)
      throw script_error("'" + t.text + "' is not an address");
    return ea_t(v);
  }
  ea_t ea = get_name_ea(BADADDR, s);
  if (ea == BADADDR) throw script_error("no address is named '" + t.text + "'");
  return ea;
}

qstring rest_of_line(const script_line_t &l) {
  size_t at = l.source.find(l.command);
  qstring rest = at == qstring::npos ? qstring() : l.source.substr(at + l.command.size());
  size_t first = rest.find_first_not_of(" \t");
  return first == qstring::npos ? qstring() : rest.substr(first);
}

}  // namespace qhost
