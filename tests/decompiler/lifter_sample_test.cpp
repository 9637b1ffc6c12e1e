// The sample program lifted from its instructions against its hand-written side file: for every
// function the side file covers, the statements, calls, constants and member accesses agree.
// Variable numbers and declarations may differ: both are renamed by first use and dropped.
#include <regex>

#include "decompiler/lifter/lifter.hpp"
#include "decompiler_fixture.hpp"

namespace {

std::string body_of(cfunc_t *f) {
  static const std::regex decl(R"(^\s+\S.*\bv\d+;( // .*)?$)");
  static const std::regex var(R"(\bv\d+\b)");
  std::string out;
  std::map<std::string, std::string> names;
  bool first = true;
  for (const simpleline_t &l : f->get_pseudocode()) {
    std::string line = tag_remove(l.line.c_str());
    if (first) {  // the header: its argument names come from different places
      first = false;
      continue;
    }
    if (std::regex_match(line, decl) || line.empty()) continue;
    std::string renamed;
    auto begin = std::sregex_iterator(line.begin(), line.end(), var);
    size_t at = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      renamed += line.substr(at, size_t(it->position()) - at);
      auto [n, fresh] = names.emplace(it->str(), "v#" + std::to_string(names.size() + 1));
      renamed += n->second;
      at = size_t(it->position() + it->length());
    }
    out += renamed + line.substr(at) + "\n";
  }
  return out;
}

TEST(LifterSampleTest, LiftedFunctionsSayWhatTheSideFileSays) {
  std::string path = std::string(QUILLON_SOURCE_DIR) + "/sample/dispatch_demo.elf";
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  size_t compared = 0;
  for (const auto &[ea, source] : db().pseudocode) {
    hexrays_failure_t hf;
    set_lifted_decompilation(ea, false);
    cfuncptr_t written = decompile(get_func(ea), &hf);
    ASSERT_NE(written, nullptr) << hf.str;
    set_lifted_decompilation(ea, true);
    cfuncptr_t lifted = decompile(get_func(ea), &hf);
    set_lifted_decompilation(ea, false);
    ASSERT_NE(lifted, nullptr) << get_name_str(ea) << ": " << hf.str;
    EXPECT_EQ(body_of(lifted.get()), body_of(written.get())) << get_name_str(ea);
    EXPECT_EQ(lifted->functype, written->functype) << get_name_str(ea) << ": the prototype";
    ++compared;
  }
  EXPECT_EQ(compared, db().pseudocode.size());
  EXPECT_GT(compared, 20u);
  close_database();
}

// Functions the side file leaves out decompile from their code, and each call node sits on its
// own call instruction.
TEST(LifterSampleTest, FunctionsWithoutSourceDecompileWithCallsOnTheirInstructions) {
  std::string path = std::string(QUILLON_SOURCE_DIR) + "/sample/dispatch_demo.elf";
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  ea_t ea = get_name_ea(BADADDR, "main");
  set_lifted_decompilation(ea, true);
  cfuncptr_t m = decompile(get_func(ea));
  set_lifted_decompilation(ea, false);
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
  std::vector<ea_t> code_calls;
  func_t *pfn = get_func(ea);
  for (ea_t a = pfn->startEA; a < pfn->endEA; a = next_head(a, pfn->endEA))
    if (isCode(getFlags(a)) &&
        (get_byte(a) == 0xE8 || (get_byte(a) == 0xFF && ((get_byte(a + 1) >> 3) & 7) == 2)))
      code_calls.push_back(a);
  EXPECT_EQ(calls.eas, code_calls);
  size_t without_source = 0, decompiled = 0;
  for (size_t i = 0; i < get_func_qty(); ++i) {
    func_t *f = getn_func(i);
    if (db().pseudocode.count(f->startEA) != 0 || (f->flags & FUNC_THUNK) != 0) continue;
    ++without_source;
    hexrays_failure_t hf;
    if (decompile(f, &hf) != nullptr)
      ++decompiled;
    else
      ADD_FAILURE() << get_name_str(f->startEA) << ": " << hf.str;
  }
  EXPECT_GT(without_source, 5u);
  EXPECT_EQ(decompiled, without_source);
  close_database();
}

}  // namespace
