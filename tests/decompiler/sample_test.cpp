// The sample program: every function with pseudocode decompiles, prints, and decompiles the
// same way again; calls get the addresses of their call instructions.
#include "decompiler_fixture.hpp"

#include "bytes.hpp"

namespace {

TEST(SampleDecompileTest, EveryFunctionDecompilesAndPrintsStably) {
  std::string path = std::string(QUILLON_SOURCE_DIR) + "/sample/dispatch_demo.elf";
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  size_t decompiled = 0;
  for (const auto &[ea, source] : db().pseudocode) {
    hexrays_failure_t hf;
    cfuncptr_t f = decompile(get_func(ea), &hf);
    ASSERT_NE(f, nullptr) << hf.str;
    std::string first;
    for (const simpleline_t &l : f->get_pseudocode()) first += tag_remove(l.line.c_str()) + "\n";
    cfuncptr_t again = decompile(get_func(ea), &hf);
    ASSERT_NE(again, nullptr);
    std::string second;
    for (const simpleline_t &l : again->get_pseudocode())
      second += tag_remove(l.line.c_str()) + "\n";
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, std::string(source.c_str())) << "the untyped source prints as written";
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
