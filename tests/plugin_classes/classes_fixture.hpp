// A fresh database per test with a code segment of small functions and a data segment for
// tables; helpers to lay out a virtual table and to read what a structure became.
#pragma once
#include <initializer_list>

#include "classes/class_store.hpp"
#include "support/plugin_fixture.hpp"

class classes_test : public plugin_database_test {
 protected:
  // A function of 16 bytes of code at ea, named `name` (kept as given: mangled names too).
  static ea_t function(ea_t ea, const char *name, uint32 flags = 0) {
    add_function_at(ea, {name, "", "", flags});
    return ea;
  }
  // Dword slots from ea on, holding the given values.
  static void slots(ea_t ea, std::initializer_list<ea_t> values) { put_data({ea, values, ""}); }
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
