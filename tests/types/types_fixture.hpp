// A fresh, empty database for every test, and small helpers over the declaration parser.
#pragma once
#include <gtest/gtest.h>

#include "kernel/database.hpp"
#include "kernel/output.hpp"
#include "typeinf.hpp"

class TypesTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = swap_database(std::make_unique<database>()); }
  void TearDown() override { swap_database(std::move(saved_)); }

  // Parses a declaration silently; fails the test with the parser's message on error.
  qtype parse(const char *decl, qstring *name = nullptr, qtype *fields = nullptr,
              int flags = PT_VAR) {
    qtype type, f;
    qstring n;
    EXPECT_TRUE(parse_decl(idati, decl, &n, &type, &f, flags | PT_SIL))
        << decl << ": " << parse_decl_error();
    if (name != nullptr) *name = n;
    if (fields != nullptr) *fields = f;
    return type;
  }
  void define(const char *decls) {
    ASSERT_EQ(parse_decls(idati, decls, PT_SIL), 0) << decls << ": " << parse_decl_error();
  }
  // The local type of that name on one line ("" when there is none).
  qstring local_type(const char *name) {
    const type_t *type = nullptr;
    const p_list *fields = nullptr;
    if (get_named_type(idati, name, NTF_TYPE, &type, &fields) == 0) return "";
    return print_type(idati, type, name, fields);
  }

 private:
  std::unique_ptr<database> saved_;
};

inline qtype bytes(std::initializer_list<int> b) {
  qtype t;
  for (int x : b) t.push_back(type_t(x));
  return t;
}
