// A fresh database with a code segment, and helpers to give functions pseudocode source and
// look at what the decompiler makes of it.
#pragma once
#include <gtest/gtest.h>

#include "decompiler/decompiler_host.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"

class DecompilerTest : public ::testing::Test {
 protected:
  static constexpr ea_t text_start = 0x1000;

  void SetUp() override {
    new_database();
    ASSERT_TRUE(add_segm(text_start, 0x9000, ".text", "CODE", 7));
    ASSERT_EQ(parse_decls(idati,
                          "struct Inner { int x; int y; };\n"
                          "struct S { int a; int b; char *name; struct Inner in; };\n"
                          "struct VT { int (__cdecl *f0)(int); int (__cdecl *f1)(int); };\n"
                          "struct Obj { struct VT *vptr; int value; };\n",
                          PT_SIL),
              0)
        << parse_decl_error();
  }
  void TearDown() override { close_database(); }

  // A function of 16 bytes at the next free address, with the given name and source.
  ea_t add_function(const char *name, const char *source) {
    ea_t ea = next_ea_;
    next_ea_ += 0x100;
    EXPECT_TRUE(add_func(ea, ea + 0x10));
    EXPECT_TRUE(set_name(ea, name));
    db().pseudocode[ea] = source;
    return ea;
  }

  // Machine code with three calls at three_calls_start, the function f over it, and a function
  // callee it may call: call callee; mov ecx, eax; call [eax+4]; nop; call ecx; ret.
  static constexpr ea_t three_calls_start = 0xA000;
  void add_three_call_function() {
    static const uchar code[] = {0xE8, 0,    0,    0,    0,    0x89, 0xC1,
                                 0xFF, 0x50, 0x04, 0x90, 0xFF, 0xD1, 0xC3};
    static const std::pair<ea_t, asize_t> instructions[] = {{0xA000, 5}, {0xA005, 2}, {0xA007, 3},
                                                            {0xA00A, 1}, {0xA00B, 2}, {0xA00D, 1}};
    ASSERT_TRUE(add_segm(three_calls_start, three_calls_start + 0x100, ".code", "CODE", 5, code,
                         sizeof(code)));
    for (auto [ea, size] : instructions) ASSERT_TRUE(create_insn_item(ea, size));
    ASSERT_TRUE(add_func(three_calls_start, three_calls_start + sizeof(code)));
    ASSERT_TRUE(set_name(three_calls_start, "f"));
    add_function("callee", "int __cdecl callee(int a1)\n{\n  return a1;\n}\n");
  }

  cfuncptr_t decompile_at(ea_t ea, qstring *error = nullptr) {
    hexrays_failure_t hf;
    cfuncptr_t f = decompile(get_func(ea), &hf);
    if (error != nullptr) *error = hf.str;
    return f;
  }

  // The printed text without tags, one line per element.
  static std::string plain_text(cfunc_t *f) {
    std::string out;
    for (const simpleline_t &l : f->get_pseudocode()) {
      out += tag_remove(l.line.c_str());
      out += "\n";
    }
    return out;
  }

  // Gives the function at ea the prototype the declaration states, as the user's Y would.
  static void apply_prototype(ea_t ea, const char *decl) {
    qstring name;
    qtype type, fields;
    ASSERT_TRUE(parse_decl(idati, decl, &name, &type, &fields, PT_SIL)) << decl;
    ASSERT_TRUE(set_tinfo(ea, type.c_str(), fields.c_str())) << decl;
  }

  static qtype type_of(const char *decl) {
    qstring name;
    qtype t, f;
    EXPECT_TRUE(parse_decl(idati, decl, &name, &t, &f, PT_VAR | PT_SIL))
        << decl << ": " << parse_decl_error();
    return t;
  }

 private:
  ea_t next_ea_ = text_start;
};
