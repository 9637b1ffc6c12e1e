// Opening, saving and closing databases. A database is always built aside and installed
// only when it is complete, so a bad file leaves the open database exactly as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "kernel/database.hpp"
#include "kernel/database_closing.hpp"
#include "loader.hpp"
#include "loader/elf32.hpp"
#include "loader/file_kind.hpp"
#include "loader/qdb_format.hpp"

namespace {

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Line and column of a byte offset of the file, for messages about the JSON text itself.
std::string position_of(const char *path, size_t byte) {
  std::ifstream in(path, std::ios::binary);
  size_t line = 1, column = 1;
  char c;
  for (size_t i = 0; i < byte && in.get(c); ++i) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The reason of a parse error without the library's prefixes.
std::string parse_reason(const std::string &what) {
  size_t colon = what.rfind(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

bool load_qdb(const char *path, qstring *error) {
  qdb::json doc;
  try {
    std::ifstream in(path, std::ios::binary);
    doc = qdb::parse_document(in);
  } catch (const nlohmann::json::parse_error &e) {
    *error = qformat("%s: %s: bad JSON: %s", path,
                     position_of(path, e.byte == 0 ? 0 : e.byte - 1).c_str(),
                     parse_reason(e.what()).c_str());
    return false;
  }
  std::unique_ptr<database> previous = swap_database(std::make_unique<database>());
  db().silent = true;
  try {
    qdb::read_database(doc, directory_of(path));
  } catch (const qdb::load_error &e) {
    *error = qformat("%s: %s: %s", path, e.path.empty() ? "(top)" : e.path.c_str(), e.what.c_str());
    swap_database(std::move(previous));
    return false;
  } catch (const std::exception &e) {
    *error = qformat("%s: %s", path, e.what());
    swap_database(std::move(previous));
    return false;
  }
  db().silent = false;
  db().path = path;
  db().open = true;
  retire_database(std::move(previous));
  return true;
}

bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Writes the database beside the target, makes it durable, then renames it over the target:
// a crash at any point leaves either the old file or the new one, never a mix.
bool write_atomically(const std::string &path, qstring *error) {
  std::string tmp = path + ".tmp.XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = qformat("%s: cannot create a temporary file: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  int saved_errno = 0;
  std::function<bool(const std::string &)> sink = [&](const std::string &text) {
    bool ok = write_all(fd, text);
    if (!ok) saved_errno = errno;
    return ok;
  };
  bool ok = qdb::write_database(sink);
  if (ok && ::fsync(fd) != 0) {
    saved_errno = errno;
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    saved_errno = errno;
    ok = false;
  }
  if (ok && ::rename(name.data(), path.c_str()) != 0) {
    saved_errno = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(name.data());
    *error = qformat("%s: cannot be written: %s", path.c_str(), std::strerror(saved_errno));
    return false;
  }
  int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

bool open_database(const char *path, qstring *error) {
  qstring ignored;
  if (error == nullptr) error = &ignored;
  if (path == nullptr || *path == '\0') {
    *error = "no database file given";
    return false;
  }
  file_kind kind = file_kind::other;
  if (!probe_file_kind(path, &kind, error)) return false;
  if (kind == file_kind::other) {
    *error = qformat("%s: not a quillon database or 32-bit ELF file", path);
    return false;
  }
  if (kind == file_kind::elf) {
    if (!import_elf32(path, error)) return false;
    create_processor_nodes();
    db().path = path;
    db().open = true;
    return true;
  }
  return load_qdb(path, error);
}

bool save_database(const char *path, qstring *error) {
  qstring ignored;
  if (error == nullptr) error = &ignored;
  std::string target = path != nullptr && *path != '\0' ? path : db().path;
  if (target.empty()) {
    *error = "no file to save the database to";
    return false;
  }
  autoWait();
  if (!write_atomically(target, error)) return false;
  db().path = target;
  return true;
}

void close_database() {
  announce_database_closing();
  swap_database(std::make_unique<database>());
}

bool database_is_open() { return db().open; }

const char *database_path() { return db().path.c_str(); }

void new_database() {
  announce_database_closing();
  swap_database(std::make_unique<database>());
  db().open = true;
  create_processor_nodes();
}
