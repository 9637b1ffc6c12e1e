// Reader of pseudocode side files.
#include "loader/pseudo_file.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

namespace {

constexpr uint64_t MAX_PSEUDO_FILE_SIZE = uint64_t(64) << 20;

bool blank(const qstring &line) { return line.find_first_not_of(" \t\r") == qstring::npos; }

qstring trimmed(const qstring &s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == qstring::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

void finish(pseudo_section *s, std::vector<qstring> *lines) {
  while (!lines->empty() && blank(lines->back())) lines->pop_back();
  for (const qstring &l : *lines) {
    qstring line = l;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    s->text += line;
    s->text += '\n';
  }
  lines->clear();
}

}  // namespace

bool parse_pseudo_text(const qstring &text, std::vector<pseudo_section> *sections, qstring *error) {
  std::vector<pseudo_section> out;
  std::vector<qstring> body;
  std::set<qstring> seen;
  std::istringstream in(text);
  qstring line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (line.rfind("@@", 0) == 0) {
      if (!out.empty()) finish(&out.back(), &body);
      qstring name = trimmed(line.substr(2));
      if (name.empty()) {
        *error = qformat("line %d: section without a function name", lineno);
        return false;
      }
      if (!seen.insert(name).second) {
        *error = qformat("line %d: second section for %s", lineno, name.c_str());
        return false;
      }
      out.push_back({name, {}, lineno});
      continue;
    }
    if (out.empty()) {
      if (!blank(line)) {
        *error = qformat("line %d: text before the first '@@ NAME' line", lineno);
        return false;
      }
      continue;
    }
    body.push_back(line);
  }
  if (!out.empty()) finish(&out.back(), &body);
  *sections = std::move(out);
  return true;
}

bool read_pseudo_file(const char *path, std::vector<pseudo_section> *sections, qstring *error) {
  // Only an ordinary file of a sensible size: a device or a pipe named here would be read
  // without end.
  struct stat st;
  if (stat(path, &st) != 0) {
    *error = qformat("%s: cannot be read", path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = qformat("%s: not a regular file", path);
    return false;
  }
  if (uint64_t(st.st_size) > MAX_PSEUDO_FILE_SIZE) {
    *error = qformat("%s: larger than %u MiB", path, unsigned(MAX_PSEUDO_FILE_SIZE >> 20));
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = qformat("%s: cannot be read", path);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  qstring why;
  if (!parse_pseudo_text(all.str(), sections, &why)) {
    *error = qformat("%s: %s", path, why.c_str());
    return false;
  }
  return true;
}
