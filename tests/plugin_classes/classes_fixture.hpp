// A fresh database per test with a code segment of small functions and a data segment for
// tables; helpers to lay out a virtual table.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "classes/class_store.hpp"
#include "core/sdk.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/two_segment_database.hpp"

class classes_test : public two_segment_database_test {
 protected:
  // A function of 16 bytes of code at ea, named `name` (kept as given: mangled names too).
  static ea_t function(ea_t ea, const char *name, uint32 flags = 0) {
    EXPECT_TRUE(create_insn_item(ea, 16));
    EXPECT_TRUE(add_func(ea, ea + 16, flags));
    EXPECT_TRUE(set_name(ea, name, SN_NOCHECK));
    return ea;
  }
  // Dword slots from ea on, holding the given values.
  static void slots(ea_t ea, std::initializer_list<ea_t> values) {
    for (ea_t v : values) {
      put_long(ea, v);
      EXPECT_TRUE(doDwrd(ea, 4));
      ea += 4;
    }
  }
  static qstring member_name_at(tid_t id, ea_t offset) {
    member_t *m = get_member(get_struc(id), offset);
    return m != nullptr ? get_member_name(m->id) : qstring("<none>");
  }
  static qstring member_cmt_at(tid_t id, ea_t offset) {
    member_t *m = get_member(get_struc(id), offset);
    char buf[MAXSTR];
    if (m == nullptr || get_member_cmt(m->id, true, buf, sizeof(buf)) < 0) return {};
    return buf;
  }
  static qstring struc_cmt(tid_t id) {
    char buf[MAXSTR];
    return get_struc_cmt(id, true, buf, sizeof(buf)) < 0 ? qstring() : qstring(buf);
  }
};

// Pseudocode views over functions given by prototype and source.
struct source_function {
  const char *name;
  const char *prototype;   // C declaration applied as the function's type
  const char *pseudocode;  // the source the decompiler parses
};
// Local types from C declarations, each structure also put in the structure list.
void declare_types(const char *declarations);
// A function of 16 bytes of code at ea with its prototype and pseudocode source.
void source_function_at(ea_t ea, const source_function &f);

// The class store opened on the fresh database, and emptied again after each test.
class class_store_fixture : public classes_test {
 protected:
  void SetUp() override {
    classes_test::SetUp();
    reset_classes();
    open_classes_node();
  }
  void TearDown() override {
    reset_classes();
    classes_test::TearDown();
  }
  static tid_t structure(const char *name) {
    tid_t id = add_struc(BADADDR, name);
    EXPECT_NE(id, BADADDR) << name;
    return id;
  }
  // A class of a new structure `name`, stored with the given table, functions and parents.
  static class_info_t *make_class(const char *name, ea_t vtable = BADADDR,
                                  qvector<ea_t> functions = {}, qvector<uval_t> parents = {}) {
    tid_t id = structure(name);
    EXPECT_EQ(add_class(id), id);
    class_info_t *ci = find_class(id);
    EXPECT_NE(ci, nullptr) << name;
    if (ci == nullptr) return nullptr;
    ci->vtable = vtable;
    ci->functions = std::move(functions);
    ci->parents = std::move(parents);
    EXPECT_TRUE(save_class(ci));
    return ci;
  }
};
