// Atomic replacement of a file's contents that keeps the file as its user has it.
#include "loader/file_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

namespace {

// Beyond this many links in a row the path loops, as the kernel itself judges.
constexpr int MAX_SYMLINKS = 40;
// A temporary file is named after its file: NAME.tmp.XXXXXX (mkstemp's six characters).
constexpr const char *TEMP_INFIX = ".tmp.";
constexpr size_t TEMP_RANDOM = 6;
// A temporary file no save holds a lock on and untouched for this long was left by a save
// that died (a live save locks its file the moment it has created it).
constexpr time_t STALE_AFTER_SECONDS = 60;

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file `path` leads to once every symbolic link is followed; it need not exist yet (a
// link may lead to a file still to be created).
struct destination {
  std::string path;
  bool exists = false;
  struct stat st {};
};

bool follow_links(const std::string &path, destination *out, qstring *error) {
  std::string p = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *error = qformat("%s: cannot be examined: %s", path.c_str(), std::strerror(errno));
        return false;
      }
      out->path = p;
      out->exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out->path = p;
      out->exists = true;
      out->st = st;
      return true;
    }
    if (links == MAX_SYMLINKS) {
      *error = qformat("%s: too many levels of symbolic links", path.c_str());
      return false;
    }
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
    ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0 || size_t(n) >= buf.size()) {
      *error = qformat("%s: the symbolic link cannot be read: %s", path.c_str(),
                       std::strerror(n < 0 ? errno : ENAMETOOLONG));
      return false;
    }
    std::string link(buf.data(), size_t(n));
    p = link[0] == '/' ? link : directory_of(p) + "/" + link;
  }
}

// NAME.tmp.XXXXXX, the prefix cut so that the whole stays a valid file name.
std::string temp_prefix(const std::string &path) {
  std::string name = name_of(path);
  size_t room = size_t(NAME_MAX) - std::strlen(TEMP_INFIX) - TEMP_RANDOM;
  if (name.size() > room) name.resize(room);
  return name + TEMP_INFIX;
}

bool is_temp_of(const std::string &entry, const std::string &prefix) {
  if (entry.size() != prefix.size() + TEMP_RANDOM || entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(entry[i])) == 0) return false;
  return true;
}

// Removes the temporary files of this file that saves killed before their rename left.
void remove_stale_temps(const std::string &path) {
  std::string dir = directory_of(path), prefix = temp_prefix(path);
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  time_t now = time(nullptr);
  while (dirent *e = readdir(d)) {
    if (!is_temp_of(e->d_name, prefix)) continue;
    std::string temp = dir + "/" + e->d_name;
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                 now - st.st_mtime >= STALE_AFTER_SECONDS && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) unlink(temp.c_str());
    close(fd);
  }
  closedir(d);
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

mode_t creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The temporary file gets the mode, owner and group the file has (or a new file would get).
bool take_over_attributes(int fd, const destination &dest, int *saved_errno) {
  mode_t mode = dest.exists ? dest.st.st_mode & 07777 : creation_mode();
  if (fchmod(fd, mode) != 0) {
    *saved_errno = errno;
    return false;
  }
  struct stat own;
  if (!dest.exists ||
      (fstat(fd, &own) == 0 && own.st_uid == dest.st.st_uid && own.st_gid == dest.st.st_gid))
    return true;
  if (fchown(fd, dest.st.st_uid, dest.st.st_gid) != 0) {
    *saved_errno = errno;
    return false;
  }
  // A change of owner clears set-user-ID and set-group-ID bits: set them again.
  if ((mode & 06000) != 0 && fchmod(fd, mode) != 0) {
    *saved_errno = errno;
    return false;
  }
  return true;
}

}  // namespace

bool replace_file(const std::string &path, const contents_writer &write, qstring *error) {
  destination dest;
  if (!follow_links(path, &dest, error)) return false;
  if (dest.exists && !S_ISREG(dest.st.st_mode)) {
    *error = qformat("%s: %s, not a regular file: nothing was written", path.c_str(),
                     kind_of(dest.st.st_mode));
    return false;
  }
  remove_stale_temps(dest.path);
  std::string temp = directory_of(dest.path) + "/" + temp_prefix(dest.path) + "XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = qformat("%s: cannot create a temporary file: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  // Held until the rename, so that no other save takes this file for a stale one.
  flock(fd, LOCK_EX);
  int saved_errno = 0;
  if (!take_over_attributes(fd, dest, &saved_errno)) {
    ::unlink(temp.c_str());
    ::close(fd);
    *error = qformat("%s: cannot keep the file's mode, owner and group: %s", path.c_str(),
                     std::strerror(saved_errno));
    return false;
  }
  std::function<bool(const std::string &)> sink = [&](const std::string &text) {
    bool ok = write_all(fd, text);
    if (!ok) saved_errno = errno;
    return ok;
  };
  // A writer that cannot render the contents throws: nothing is renamed, the file stays.
  std::string refused;
  bool ok = false;
  try {
    ok = write(sink);
  } catch (const std::exception &e) {
    refused = e.what();
  }
  if (!ok && saved_errno == 0) saved_errno = EIO;
  if (ok && ::fsync(fd) != 0) {
    saved_errno = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), dest.path.c_str()) != 0) {
    saved_errno = errno;
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  ::close(fd);
  if (!ok) {
    *error = qformat("%s: cannot be written: %s", path.c_str(),
                     refused.empty() ? std::strerror(saved_errno) : refused.c_str());
    return false;
  }
  int dir = ::open(directory_of(dest.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
