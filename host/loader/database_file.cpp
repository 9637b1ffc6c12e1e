// Opening, saving and closing databases. A database is always built aside and installed
// only when it is complete, so a bad file leaves the open database exactly as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "kernel/database.hpp"
#include "kernel/database_closing.hpp"
#include "loader.hpp"
#include "loader/elf32.hpp"
#include "loader/file_kind.hpp"
#include "loader/file_replace.hpp"
#include "loader/qdb_format.hpp"

namespace {

// Manages the one current database that db() returns. open_database probes the file's kind and
// sends it to the ELF importer or to load_qdb, which parses the text, fills a fresh database
// through db() and then retires or restores the former one. Saving writes the current database and
// adopts the target as its path. Closing and creating announce the end of the old database before
// an empty one replaces it.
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

bool load_qdb(const char *path, qstring *error) {
  qdb::tree doc;
  // Parsing comes before the swap, so bad JSON leaves nothing to roll back. The parser counts
  // e.byte from 1, hence the subtraction in the message.
  try {
    std::ifstream in(path, std::ios::binary);
    doc = qdb::parse_document(in);
  } catch (const nlohmann::json::parse_error &e) {
    *error = qformat("%s: %s: bad JSON: %s", path,
                     position_of(path, e.byte == 0 ? 0 : e.byte - 1).c_str(),
                     qdb::parse_error_reason(e.what()).c_str());
    return false;
  }
  // `previous` owns the old database until it is either swapped back or retired.
  std::unique_ptr<database> previous = swap_database(std::make_unique<database>());
  db().silent = true;
  try {
    qdb::read_database(doc, directory_of(path));
  } catch (const qdb::load_error &e) {
    // Paths hold the file's keys and messages its text: either may be any bytes.
    *error =
        qformat("%s: %s: %s", path, e.path.empty() ? "(top)" : qdb::printable(e.path, 200).c_str(),
                qdb::printable(e.what, e.what.size()).c_str());
    // The half-filled database comes back as the ignored result and is destroyed here, which is
    // why `silent` needs no reset on this path.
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
  // Retiring comes last, since there is no way back to the old database after it.
  retire_database(std::move(previous));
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
    // The importer does its own swap and rollback, so a failure needs no cleanup here.
    if (!import_elf32(path, error)) return false;
    create_processor_nodes();
    db().path = path;
    db().open = true;
    return true;
  }
  return load_qdb(path, error);
}

// A null or empty `path` means the database's own path.
bool save_database(const char *path, qstring *error) {
  qstring ignored;
  if (error == nullptr) error = &ignored;
  std::string target = path != nullptr && *path != '\0' ? path : db().path;
  if (target.empty()) {
    *error = "no file to save the database to";
    return false;
  }
  autoWait();
  if (!replace_file(target, qdb::write_database, error)) return false;
  // Changed only after a successful write, so a failed save keeps the earlier path.
  db().path = target;
  return true;
}

void close_database() {
  // Must precede the swap, while db() is still the database being closed.
  announce_database_closing();
  swap_database(std::make_unique<database>());
}

bool database_is_open() { return db().open; }

// The pointer belongs to the current database: copy the text before opening, saving or closing.
const char *database_path() { return db().path.c_str(); }

// The new database has no path set here, so its first save must name one.
void new_database() {
  announce_database_closing();
  swap_database(std::make_unique<database>());
  db().open = true;
  create_processor_nodes();
}
