// Prototype edits: the convention table, and the three commands on a decompiled function.
#include <gtest/gtest.h>

#include "core/signature_edits.hpp"
#include "edits_fixture.hpp"

namespace {

TEST(ConvertCcToUsercall, ConventionTable) {
  struct cc_case {
    uchar cc;
    bool converted;
    uchar after;
    const char *message;
  } cases[] = {
      {0x00, false, 0x00, "convert to __usercall: Unhandled function cc, 0"},
      {0x10, false, 0x10, "convert to __usercall: Unhandled function cc, 10"},
      {0x2F, false, 0x2F, "convert to __usercall: Unhandled function cc, 20"},
      {0x30, true, 0xF0, ""},
      {0x33, true, 0xF0, ""},  // the model bits go with the old convention
      {0x40, true, 0xD0, ""},
      {0x50, true, 0xE0, ""},
      {0x60, true, 0xE0, ""},
      {0x70, true, 0xE0, ""},
      {0x80, true, 0xE0, ""},
      {0x90, false, 0x90, "convert to __usercall: Unhandled function cc, 90"},
      {0xA0, false, 0xA0, "convert to __usercall: Unhandled function cc, a0"},
      {0xB0, false, 0xB0, "convert to __usercall: Unhandled function cc, b0"},
      {0xC3, false, 0xC3, "convert to __usercall: Unhandled function cc, c0"},
      {0xD0, true, 0xD0, ""},
      {0xE0, true, 0xE0, ""},
      {0xF0, true, 0xF0, ""},
      {0xF3, true, 0xF3, ""},  // already explicit: left exactly as it is
  };
  for (const cc_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "cc " << std::hex << int(c.cc));
    func_type_info_t fi;
    fi.cc = c.cc;
    output_capture out;
    EXPECT_EQ(convert_cc_to_usercall(fi), c.converted);
    EXPECT_EQ(int(fi.cc), int(c.after));
    EXPECT_EQ(out.text(), c.message);
  }
}

// The prototype a function has in the database, expanded.
func_type_info_t applied_info(const char *function_name) {
  func_type_info_t fi;
  qtype type, fields;
  if (get_tinfo(function_address(function_name), &type, &fields))
    build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0);
  return fi;
}

std::vector<std::string> argument_names(const func_type_info_t &fi) {
  std::vector<std::string> names;
  for (const funcarg_info_t &arg : fi) names.push_back(arg.name);
  return names;
}

std::string header_line(vdui_t *vu) {
  const std::string text = view_text(vu);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line.find('(') != std::string::npos && line.rfind("//", 0) != 0) return line;
    at = end + 1;
  }
  return std::string();
}

class SignatureEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database(
        {
            {"take3", "int __cdecl take3(int a1, int a2, int a3)",
             "int __cdecl take3(int a1, int a2, int a3)\n{\n  int v1; // esi\n\n"
             "  v1 = a1 + a2;\n  return v1 + a3;\n}\n"},
            {"callee_pops", "int __stdcall callee_pops(int a1, int a2)",
             "int __stdcall callee_pops(int a1, int a2)\n{\n  return a1 - a2;\n}\n"},
            {"variadic", "int __cdecl variadic(int a1, ...)",
             "int __cdecl variadic(int a1, ...)\n{\n  return a1;\n}\n"},
        },
        nullptr);
  }
};

TEST_F(SignatureEdits, RemoveArgumentDropsTheArgumentUnderTheCursor) {
  vdui_t *vu = open_view("take3");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "a2"));
  ASSERT_EQ(vu->item.citype, VDI_LVAR);
  EXPECT_TRUE(remove_argument(*vu));
  const func_type_info_t fi = applied_info("take3");
  EXPECT_EQ(argument_names(fi), (std::vector<std::string>{"a1", "a3"}));
  EXPECT_EQ(int(fi.cc & CM_CC_MASK), int(CM_CC_SPECIAL));
  // The view was decompiled again and shows the new header.
  const std::string header = header_line(vu);
  EXPECT_NE(header.find("__usercall"), std::string::npos) << header;
  EXPECT_EQ(header.find("a2"), std::string::npos) << header;
}

TEST_F(SignatureEdits, RemoveArgumentNeedsAnArgumentUnderTheCursor) {
  vdui_t *vu = open_view("take3");
  ASSERT_NE(vu, nullptr);
  const std::string before = prototype_text("take3");
  ASSERT_TRUE(put_cursor(vu, "v1;"));  // a local's declaration
  EXPECT_FALSE(remove_argument(*vu));
  ASSERT_TRUE(put_cursor(vu, "take3"));  // the function name in the header
  EXPECT_FALSE(remove_argument(*vu));
  EXPECT_EQ(prototype_text("take3"), before);
}

// The decompiler names the shown prototype's arguments after the variables. A prototype whose
// names lag behind the variables (or repeat) is made here by renaming them in the view's
// function: the command removes the first argument carrying the variable's name, or none, and
// applies the explicit convention in any case.
void rename_shown_arguments(vdui_t *vu, const std::vector<std::string> &names) {
  cfunc_t *f = vu->cfunc.get();
  func_type_info_t fi;
  ASSERT_EQ(build_funcarg_info(idati, f->functype.c_str(), f->funcfields.c_str(), &fi, 0),
            int(names.size()));
  for (size_t i = 0; i < names.size(); ++i) fi[i].name = names[i];
  ASSERT_TRUE(build_func_type(&f->functype, &f->funcfields, fi));
}

TEST_F(SignatureEdits, RemoveArgumentByNameInTheShownPrototype) {
  struct name_case {
    std::vector<std::string> shown;
    std::vector<std::string> after;
  } cases[] = {
      {{"x", "y", "z"}, {"x", "y", "z"}},  // no argument has the name: nothing removed
      {{"a2", "a2", "a3"}, {"a2", "a3"}},  // the first of two is removed
      {{"", "a2", "a3"}, {"", "a3"}},      // unnamed arguments are skipped
  };
  for (const name_case &c : cases) {
    SCOPED_TRACE(c.shown[0] + "," + c.shown[1] + "," + c.shown[2]);
    SetUp();
    vdui_t *vu = open_view("take3");
    ASSERT_NE(vu, nullptr);
    ASSERT_TRUE(put_cursor(vu, "a2"));
    ASSERT_EQ(vu->item.citype, VDI_LVAR);
    rename_shown_arguments(vu, c.shown);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(remove_argument(*vu));
    const func_type_info_t fi = applied_info("take3");
    EXPECT_EQ(argument_names(fi), c.after);
    EXPECT_EQ(int(fi.cc & CM_CC_MASK), int(CM_CC_SPECIAL));
  }
}

TEST_F(SignatureEdits, RemoveReturnTypeOnTheHeader) {
  vdui_t *vu = open_view("callee_pops");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "callee_pops"));
  ASSERT_EQ(vu->item.citype, VDI_FUNC);
  EXPECT_TRUE(remove_return_type(*vu));
  const func_type_info_t fi = applied_info("callee_pops");
  EXPECT_TRUE(fi.rettype.empty() || is_type_void(fi.rettype[0]));
  EXPECT_EQ(argument_names(fi), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(int(fi.cc & CM_CC_MASK), int(CM_CC_SPECIALP));
  EXPECT_EQ(header_line(vu).rfind("void ", 0), 0u) << header_line(vu);
}

TEST_F(SignatureEdits, RemoveReturnTypeOffTheHeaderChangesNothing) {
  vdui_t *vu = open_view("callee_pops");
  ASSERT_NE(vu, nullptr);
  const std::string before = prototype_text("callee_pops");
  ASSERT_TRUE(put_cursor(vu, "a1 - a2"));
  EXPECT_FALSE(remove_return_type(*vu));
  EXPECT_EQ(prototype_text("callee_pops"), before);
}

TEST_F(SignatureEdits, ConvertToUsercallKeepsArgumentsAndReturn) {
  struct convert_case {
    const char *function;
    uchar cc;
  } cases[] = {
      {"take3", CM_CC_SPECIAL}, {"callee_pops", CM_CC_SPECIALP}, {"variadic", CM_CC_SPECIALE}};
  for (const convert_case &c : cases) {
    SCOPED_TRACE(c.function);
    vdui_t *vu = open_view(c.function);
    ASSERT_NE(vu, nullptr);
    const func_type_info_t before = applied_info(c.function);
    EXPECT_TRUE(convert_to_usercall(*vu));
    const func_type_info_t after = applied_info(c.function);
    EXPECT_EQ(int(after.cc & CM_CC_MASK), int(c.cc));
    EXPECT_EQ(argument_names(after), argument_names(before));
    EXPECT_EQ(after.rettype, before.rettype);
  }
}

// Converting what is already explicit applies the same type again and still redraws.
TEST_F(SignatureEdits, ConvertingTwiceIsStable) {
  vdui_t *vu = open_view("take3");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(convert_to_usercall(*vu));
  const std::string once = prototype_text("take3");
  EXPECT_TRUE(convert_to_usercall(*vu));
  EXPECT_EQ(prototype_text("take3"), once);
  EXPECT_NE(header_line(vu).find("__usercall"), std::string::npos);
}

// A convention without an explicit-location counterpart stops every command: the message is
// printed and the prototype stays as it was.
TEST_F(SignatureEdits, UnconvertibleConventionChangesNothing) {
  qtype type, fields;
  const ea_t ea = function_address("take3");
  ASSERT_TRUE(get_tinfo(ea, &type, &fields));
  type[1] = type_t(CM_CC_MANUAL | (type[1] & ~CM_CC_MASK));
  ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE));
  vdui_t *vu = open_view("take3");
  ASSERT_NE(vu, nullptr);
  const std::string before = prototype_text("take3");
  struct command_case {
    const char *cursor;
    bool (*command)(vdui_t &);
  } cases[] = {
      {"a2", remove_argument}, {"take3", remove_return_type}, {"take3", convert_to_usercall}};
  for (const command_case &c : cases) {
    SCOPED_TRACE(c.cursor);
    ASSERT_TRUE(put_cursor(vu, c.cursor));
    output_capture out;
    EXPECT_FALSE(c.command(*vu));
    EXPECT_EQ(out.text(), "convert to __usercall: Unhandled function cc, 90");
    EXPECT_EQ(prototype_text("take3"), before);
  }
}

}  // namespace

// A view whose function type is missing, or is no function type, gives no argument
// information: every command fails silently and applies nothing.
TEST_F(SignatureEdits, NoArgumentInformationChangesNothing) {
  const qtype no_type, not_a_function(1, type_t(BTF_INT32));
  struct command_case {
    const char *cursor;
    bool (*command)(vdui_t &);
  } cases[] = {
      {"a2", remove_argument}, {"take3", remove_return_type}, {"take3", convert_to_usercall}};
  for (const qtype &broken : {no_type, not_a_function}) {
    for (const command_case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.cursor << (broken.empty() ? ", no type" : ", int"));
      vdui_t *vu = open_view("take3");
      ASSERT_NE(vu, nullptr);
      const std::string before = prototype_text("take3");
      ASSERT_TRUE(put_cursor(vu, c.cursor));
      vu->cfunc->functype = broken;
      vu->cfunc->funcfields.clear();
      output_capture out;
      EXPECT_FALSE(c.command(*vu));
      EXPECT_EQ(out.text(), "");
      EXPECT_EQ(prototype_text("take3"), before);
    }
  }
}
