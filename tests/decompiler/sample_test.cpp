// The sample program: every function with pseudocode decompiles, prints, and decompiles the
// same way again, also from the text it prints (C++ names shown demangled); calls get the
// addresses of their call instructions.
#include "decompiler_fixture.hpp"

#include <map>

#include "bytes.hpp"

namespace {

TEST(SampleDecompileTest, EveryFunctionDecompilesAndPrintsStably) {
  std::string path = std::string(QUILLON_SOURCE_DIR) + "/sample/dispatch_demo.elf";
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  size_t decompiled = 0;
  std::map<ea_t, qstring> sources(db().pseudocode.begin(), db().pseudocode.end());
  for (const auto &[ea, source] : sources) {
    hexrays_failure_t hf;
    cfuncptr_t f = decompile(get_func(ea), &hf);
    ASSERT_NE(f, nullptr) << hf.str;
    f->verify(ALLOW_UNUSED_LABELS, false);
    std::string first;
    for (const simpleline_t &l : f->get_pseudocode()) first += tag_remove(l.line.c_str()) + "\n";
    cfuncptr_t again = decompile(get_func(ea), &hf);
    ASSERT_NE(again, nullptr);
    std::string second;
    for (const simpleline_t &l : again->get_pseudocode())
      second += tag_remove(l.line.c_str()) + "\n";
    EXPECT_EQ(first, second);
    // Mangled names show demangled; the text shown reads back as the same function.
    db().pseudocode[ea] = first.c_str();
    cfuncptr_t reread = decompile(get_func(ea), &hf);
    ASSERT_NE(reread, nullptr) << hf.str << "\n" << first;
    std::string third;
    for (const simpleline_t &l : reread->get_pseudocode())
      third += tag_remove(l.line.c_str()) + "\n";
    EXPECT_EQ(third, first);
    db().pseudocode[ea] = source;
    ++decompiled;
  }
  EXPECT_GT(decompiled, 20u);
  // main's calls sit on call instructions.
  ea_t main_ea = get_name_ea(BADADDR, "main");
  cfuncptr_t m = decompile(get_func(main_ea));
  ASSERT_NE(m, nullptr);
  struct call_finder : public ctree_visitor_t {
    std::vector<ea_t> eas;
    call_finder() : ctree_visitor_t(CV_FAST) {}
    int idaapi visit_expr(cexpr_t *e) override {
      if (e->op == cot_call) eas.push_back(e->ea);
      return 0;
    }
  } calls;
  calls.apply_to(&m->body, nullptr);
  ASSERT_FALSE(calls.eas.empty());
  for (ea_t ea : calls.eas) {
    EXPECT_TRUE(isCode(getFlags(ea))) << std::hex << ea;
    uchar b = get_byte(ea);
    EXPECT_TRUE(b == 0xE8 || b == 0xFF) << std::hex << ea;
  }
  close_database();
}

}  // namespace
