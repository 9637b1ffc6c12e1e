#include "loader/file_kind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char *not_ordinary(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISSOCK(mode)) return "is a socket";
  return S_ISREG(mode) ? nullptr : "is not an ordinary file";
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads at most `size` bytes at the file's position; -1 on an error.
ssize_t read_some(int fd, char *buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The kind from the file's content: ELF by its magic, JSON by its first visible character (a
// database is an object; an array is JSON too and gets the reader's own message).
bool kind_of_content(int fd, file_kind *kind) {
  char buf[4096];
  ssize_t n = read_some(fd, buf, sizeof(buf));
  if (n < 0) return false;
  if (n >= 4 && std::memcmp(buf,
                            "\x7F"
                            "ELF",
                            4) == 0) {
    *kind = file_kind::elf;
    return true;
  }
  for (; n > 0; n = read_some(fd, buf, sizeof(buf))) {
    for (ssize_t i = 0; i < n; ++i) {
      if (blank(buf[i])) continue;
      *kind = buf[i] == '{' || buf[i] == '[' ? file_kind::json : file_kind::other;
      return true;
    }
  }
  if (n < 0) return false;
  *kind = file_kind::other;
  return true;
}

}  // namespace

bool probe_file_kind(const char *path, file_kind *kind, qstring *error) {
  // Non-blocking, so that opening a FIFO nobody writes returns at once instead of waiting.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = qformat("%s: cannot be opened: %s", path, std::strerror(errno));
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *error = qformat("%s: cannot be opened: %s", path, std::strerror(errno));
  } else if (const char *what = not_ordinary(st.st_mode)) {
    *error = qformat("%s: %s, not a database file", path, what);
    ok = false;
  } else if (!kind_of_content(fd, kind)) {
    *error = qformat("%s: cannot be read: %s", path, std::strerror(errno));
    ok = false;
  }
  ::close(fd);
  return ok;
}
