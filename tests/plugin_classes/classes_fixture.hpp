// A fresh database per test with a code segment of small functions and a data segment for
// tables; helpers to lay out a virtual table and to read what a structure became.
#pragma once
#include <initializer_list>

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
