// Saving writes the user's file as they have it: the mode, owner and group stay, a symbolic
// link's target is written, what is not a regular file is refused, and temporary files of
// killed saves do not pile up.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "bytes.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "segment.hpp"
#include "support/unique_temp_path.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch directory of the test, removed with everything in it.
struct scratch_dir {
  std::string path = unique_temp_path("dir");
  scratch_dir() {
    fs::remove_all(path);
    fs::create_directory(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  std::string operator/(const char *name) const { return path + "/" + name; }
};

std::string first_line(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

void write_text(const std::string &path, const char *text) { std::ofstream(path) << text; }

struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Other entries of the directory than the given ones.
std::vector<std::string> others(const scratch_dir &dir, std::set<std::string> known) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(dir.path))
    if (known.count(e.path().filename().string()) == 0) out.push_back(e.path().filename());
  return out;
}

class qdb_save : public ::testing::Test {
 protected:
  void SetUp() override {
    new_database();
    ASSERT_TRUE(add_segm(0x1000, 0x1010, ".d", "DATA", SEGPERM_READ));
  }
  void TearDown() override { close_database(); }
  qstring error;
};

}  // namespace

TEST_F(qdb_save, the_file_keeps_its_mode) {
  scratch_dir dir;
  for (mode_t mode : {0644, 0640, 0600, 0664, 0444}) {
    std::string path = dir / "db.qdb";
    write_text(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
    EXPECT_EQ(stat_of(path).st_mode & 07777, mode);
    EXPECT_EQ(first_line(path), "{");
    fs::remove(path);
  }
  // A new file gets the mode any new file would.
  mode_t mask = umask(027);
  ASSERT_TRUE(save_database((dir / "new.qdb").c_str(), &error)) << error;
  umask(mask);
  EXPECT_EQ(stat_of(dir / "new.qdb").st_mode & 07777, 0640u);
  EXPECT_EQ(others(dir, {"new.qdb"}), std::vector<std::string>());
}

TEST_F(qdb_save, the_file_keeps_its_owner_and_group) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file another owner";
  scratch_dir dir;
  std::string path = dir / "db.qdb";
  write_text(path, "old");
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  struct stat st = stat_of(path);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(first_line(path), "{");
}

TEST_F(qdb_save, a_symbolic_link_leads_to_the_file_written) {
  scratch_dir dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real/db.qdb", "old");
  ASSERT_EQ(chmod((dir / "real/db.qdb").c_str(), 0604), 0);
  // A relative link to a relative link, and a link to a file still to be made.
  ASSERT_EQ(symlink("real/db.qdb", (dir / "first").c_str()), 0);
  ASSERT_EQ(symlink("first", (dir / "link.qdb").c_str()), 0);
  ASSERT_EQ(symlink((dir / "real/later.qdb").c_str(), (dir / "dangling.qdb").c_str()), 0);
  for (const char *link : {"link.qdb", "dangling.qdb"}) {
    ASSERT_TRUE(save_database((dir / link).c_str(), &error)) << link << ": " << error;
    EXPECT_TRUE(S_ISLNK(stat_of(dir / link).st_mode)) << link << " is still a link";
  }
  EXPECT_EQ(first_line(dir / "real/db.qdb"), "{");
  EXPECT_EQ(stat_of(dir / "real/db.qdb").st_mode & 07777, 0604u);
  EXPECT_EQ(first_line(dir / "real/later.qdb"), "{");
  EXPECT_EQ(std::string(database_path()), dir / "dangling.qdb") << "the database keeps its name";
  EXPECT_EQ(others(dir, {"real", "first", "link.qdb", "dangling.qdb"}), std::vector<std::string>());

  ASSERT_EQ(symlink("loop_b", (dir / "loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", (dir / "loop_b").c_str()), 0);
  EXPECT_FALSE(save_database((dir / "loop_a").c_str(), &error));
  EXPECT_NE(error.find("too many levels of symbolic links"), qstring::npos) << error;
}

TEST_F(qdb_save, what_is_not_a_regular_file_is_refused_and_stays) {
  scratch_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = dir / "sock";
  bool have_socket = sock_path.size() < sizeof(addr.sun_path);
  if (have_socket) {
    memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    have_socket = bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
  }
  // The null device's own numbers, on a node of our own: saving must not replace a device.
  bool have_device = mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  ASSERT_EQ(symlink("fifo", (dir / "to_fifo").c_str()), 0);

  struct {
    const char *name;
    bool present;
    const char *message;
    bool (*still)(mode_t);
  } cases[] = {
      {"fifo", true, "a FIFO, not a regular file", [](mode_t m) { return S_ISFIFO(m); }},
      {"to_fifo", true, "a FIFO, not a regular file", [](mode_t m) { return S_ISLNK(m); }},
      {"folder", true, "a directory, not a regular file", [](mode_t m) { return S_ISDIR(m); }},
      {"sock", have_socket, "a socket, not a regular file", [](mode_t m) { return S_ISSOCK(m); }},
      {"null", have_device, "a character device, not a regular file",
       [](mode_t m) { return S_ISCHR(m); }},
  };
  for (const auto &c : cases) {
    if (!c.present) continue;
    std::string path = dir / c.name;
    EXPECT_FALSE(save_database(path.c_str(), &error)) << c.name;
    EXPECT_EQ(error.find(path), 0u) << error;
    EXPECT_NE(error.find(c.message), qstring::npos) << c.name << ": " << error;
    EXPECT_TRUE(c.still(stat_of(path).st_mode)) << c.name << " was replaced";
  }
  EXPECT_TRUE(S_ISFIFO(stat_of(dir / "fifo").st_mode));
  close(sock);
  EXPECT_EQ(others(dir, {"fifo", "to_fifo", "folder", "sock", "null"}), std::vector<std::string>());
}

TEST_F(qdb_save, a_killed_save_leaves_no_lasting_temporary_file) {
  scratch_dir dir;
  std::string path = dir / "db.qdb";
  write_text(path, "old");
  // What a save killed before its rename leaves: an old temporary file nobody holds. One
  // another save is writing right now is locked and stays.
  std::string stale = path + ".tmp.Ab12Cd", live = path + ".tmp.Zz9Yy8";
  write_text(stale, "{\"version\": 1, \"segm");
  write_text(live, "{\"version\": 1, \"segm");
  utimbuf old{time(nullptr) - 3600, time(nullptr) - 3600};
  ASSERT_EQ(utime(stale.c_str(), &old), 0);
  ASSERT_EQ(utime(live.c_str(), &old), 0);
  int held = open(live.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // Not temporary files of this database: another name, another pattern.
  write_text(dir / "other.qdb.tmp.Ab12Cd", "x");
  write_text(path + ".tmp.notours", "x");

  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  EXPECT_EQ(first_line(path), "{");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(
      others(dir, {"db.qdb", "db.qdb.tmp.Zz9Yy8", "other.qdb.tmp.Ab12Cd", "db.qdb.tmp.notours"}),
      std::vector<std::string>());
  close(held);
}

// JSON holds UTF-8 text only; a comment with other bytes (a host API takes any) cannot be
// written. The save says which text and leaves the file and its folder as they were.
TEST_F(qdb_save, text_that_is_not_utf8_fails_the_save_and_keeps_the_file) {
  scratch_dir dir;
  std::string path = dir / "db.qdb";
  write_text(path, "old");
  ASSERT_TRUE(set_cmt(0x1000,
                      "ab\xff"
                      "cd",
                      false));
  EXPECT_FALSE(save_database(path.c_str(), &error));
  EXPECT_NE(error.find("not UTF-8"), qstring::npos) << error;
  EXPECT_NE(error.find("ab\\xFFcd"), qstring::npos) << error;
  EXPECT_EQ(first_line(path), "old");
  EXPECT_EQ(others(dir, {"db.qdb"}), std::vector<std::string>());
}
