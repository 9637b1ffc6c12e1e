// Reader of pseudocode side files.
#include "loader/pseudo_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <sstream>

#include "loader/size_budget.hpp"

namespace {

constexpr uint64_t MAX_PSEUDO_FILE_SIZE = budget::PSEUDO_FILE_BYTES;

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

// The whole file, or false when it cannot be read or grows beyond `limit` meanwhile.
bool read_all(int fd, uint64_t limit, std::string *out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, size_t(n));
    if (out->size() > limit) return false;
  }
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
  // without end. The checks look at the file opened (without waiting for a writer, should it
  // be a pipe), so that it cannot be swapped between the check and the read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = qformat("%s: cannot be read", path);
    if (fd >= 0) close(fd);
    return false;
  }
  std::string text;
  bool ok = S_ISREG(st.st_mode) && uint64_t(st.st_size) <= MAX_PSEUDO_FILE_SIZE;
  if (!S_ISREG(st.st_mode))
    *error = qformat("%s: not a regular file", path);
  else if (!ok)
    *error = qformat("%s: larger than %u MiB", path, unsigned(MAX_PSEUDO_FILE_SIZE >> 20));
  else if (!(ok = read_all(fd, MAX_PSEUDO_FILE_SIZE, &text)))
    *error = qformat("%s: cannot be read", path);
  close(fd);
  if (!ok) return false;
  qstring why;
  if (!parse_pseudo_text(text, sections, &why)) {
    *error = qformat("%s: %s", path, why.c_str());
    return false;
  }
  return true;
}
