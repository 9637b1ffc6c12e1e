// The bundled sample database: it loads, and what it holds survives a save and a reload.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "netnode.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"
#include "xref.hpp"

namespace {

const std::string sample_path = std::string(QUILLON_SOURCE_DIR) + "/sample/sample.qdb";

std::string temp_path(const char *name) { return unique_temp_path(name); }

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(qdb_sample, loads_with_structures_functions_and_names) {
  qstring error;
  ASSERT_TRUE(open_database(sample_path.c_str(), &error)) << error;
  tid_t shape = get_struc_id("Shape");
  ASSERT_NE(shape, BADADDR);
  EXPECT_EQ(get_struc_size(shape), 16u);
  struc_t *rect = get_struc(get_struc_id("Rect"));
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(get_sptr(get_member(rect, 0)), get_struc(shape));
  EXPECT_EQ(get_struc_size(rect), 24u);
  EXPECT_TRUE(get_struc(get_struc_id("Value"))->is_union());
  ea_t vt = get_name_ea(BADADDR, "Shape_VT_");
  ASSERT_NE(vt, BADADDR);
  EXPECT_TRUE(isFunc(getFlags(get_long(vt))));
  EXPECT_TRUE(has_any_name(getFlags(vt + 8))) << "the table ends before a named slot";
  func_t *thunk = get_func(get_name_ea(BADADDR, "j_shape_area"));
  ASSERT_NE(thunk, nullptr);
  ea_t target = BADADDR;
  EXPECT_EQ(calc_thunk_func_target(thunk, &target), get_name_ea(BADADDR, "shape_area"));
  EXPECT_NE(db().pseudocode.at(get_name_ea(BADADDR, "shape_area")).find("_DWORD"), qstring::npos);
  EXPECT_EQ(db().tinfo.count(get_name_ea(BADADDR, "shape_init")), 1u);
  char *cmt = get_func_cmt(get_func(get_name_ea(BADADDR, "shape_area")), true);
  ASSERT_NE(cmt, nullptr);
  EXPECT_STREQ(cmt, "width times height");
  qfree(cmt);
  close_database();
}

TEST(qdb_sample, save_and_reload_keeps_everything) {
  qstring error;
  ASSERT_TRUE(open_database(sample_path.c_str(), &error)) << error;
  netnode classes("$ classes", 0, true);
  classes.altset(nodeidx_t(-1), 1);
  classes.altset(0, get_struc_id("Shape") + 1);
  const uchar blob[] = {1, 2, 3, 0x80, 0xFF};
  netnode(get_struc_id("Shape")).setblob(blob, sizeof(blob), 0, 'm');
  netnode(get_struc_id("Shape")).supset(3, "sup text");
  const std::string first = temp_path("first.qdb"), second = temp_path("second.qdb");
  ASSERT_TRUE(save_database(first.c_str(), &error)) << error;
  close_database();
  ASSERT_TRUE(open_database(first.c_str(), &error)) << error;
  netnode again("$ classes");
  ASSERT_NE(nodeidx_t(again), BADNODE);
  EXPECT_EQ(again.altval(nodeidx_t(-1)), 1u);
  tid_t shape = get_struc_id("Shape");
  EXPECT_EQ(again.altval(0), shape + 1) << "structure ids persist";
  EXPECT_EQ(netnode(shape).blobsize(0, 'm'), sizeof(blob));
  char buf[16];
  EXPECT_EQ(netnode(shape).supstr(3, buf, sizeof(buf)), 8);
  ASSERT_TRUE(save_database(second.c_str(), &error)) << error;
  EXPECT_EQ(read_file(first), read_file(second)) << "a reloaded database saves the same";
  close_database();
  std::remove(first.c_str());
  std::remove(second.c_str());
}
