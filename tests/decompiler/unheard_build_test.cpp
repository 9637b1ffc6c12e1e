// A build that no callback hears takes each expression root through every pass (definition
// addresses of the locals, type fills, pointer counting, simplification, the count of what it
// prints) in the walk that gives the roots their addresses; one that a callback hears walks
// the tree for the addresses, raises the events, then takes the roots through the passes. Both must make the same function:
// the same text, items with the same addresses and types, variables defined at the same
// addresses, the print's vectors sized alike.
#include <map>

#include "decompiler_fixture.hpp"

namespace {

struct build_case {
  const char *what;
  const char *prototype;  // applied to the function, "" for the source's own
  const char *source;
};

const build_case cases[] = {
    // The step of a loop is walked before its body but takes its address after the body's
    // calls: v2 is first assigned in the step.
    {"a local first assigned in a loop's step", "",
     R"(int __cdecl f(int a1)
{
  int v1; // eax
  int v2;
  int v3;

  for ( v1 = callee(a1); v1 < a1; v2 = v1 )
  {
    v3 = callee(v1);
    v2 = callee(v3);
  }
  v3 = (v1 = a1) + v2;
  return v3;
}
)"},
    // Pointer arithmetic to count in elements, members to read through a typed argument,
    // casts to drop, an assignment inside an expression.
    {"types derived while counting and simplifying", "int __cdecl f(struct S *a1, int a2);",
     R"(int __cdecl f(int a1, int a2)
{
  int v1;
  int v2;

  v1 = *(_DWORD *)(a1 + 4) + callee(a2);
  if ( v1 > (int)a2 )
    v2 = (v1 = callee(*(_DWORD *)(a1 + 16))) + 1;
  else
    v2 = callee(*(_DWORD *)(a1 + 8 * a2));
  return v2 + v1;
}
)"},
    // The values of a function returning nothing become statements of their own.
    {"returns of a function returning nothing", "void __cdecl f(int a1);",
     R"(int __cdecl f(int a1)
{
  int v1;

  if ( a1 )
    return callee(a1);
  v1 = callee(a1 + 1);
  return callee(v1);
}
)"},
};

struct item_record : public ctree_visitor_t {
  std::string out;
  item_record() : ctree_visitor_t(CV_FAST) {}
  void add(const citem_t *i, const typestring *t) {
    out += qformat("%d@%X", int(i->op), i->ea);
    if (t != nullptr) out += ":" + std::string(t->type().begin(), t->type().end());
    out += " ";
  }
  int idaapi visit_insn(cinsn_t *i) override {
    add(i, nullptr);
    return 0;
  }
  int idaapi visit_expr(cexpr_t *e) override {
    add(e, &e->type);
    return 0;
  }
};

// Everything the build decides, in one text: the lines as the build printed them (the
// vectors of the print are sized from a count of the tree, made in a walk of its own or in
// the simplification's), the items, the variables.
std::string outcome(cfunc_t *f) {
  std::string out = qformat("room for %u lines and %u items\n", unsigned(f->sv.capacity()),
                            unsigned(f->treeitems.capacity()));
  for (const simpleline_t &l : f->sv) out += l.line + "\n";
  item_record items;
  items.apply_to(&f->body, nullptr);
  out += items.out + "\n";
  for (const lvar_t &v : f->mba->vars)
    out += qformat("%s defined at %X\n", v.name.c_str(), v.defea);
  return out;
}

int idaapi listener(void *, hexrays_event_t, va_list) { return 0; }

class UnheardBuildTest : public DecompilerTest {
 protected:
  // The function of three calls, so that the statements of a source with three calls get
  // addresses of their own.
  static constexpr ea_t code_start = three_calls_start;
  void SetUp() override {
    DecompilerTest::SetUp();
    add_three_call_function();
  }
};

TEST_F(UnheardBuildTest, SameFunctionWhetherHeardOrNot) {
  for (const build_case &c : cases) {
    db().pseudocode[code_start] = c.source;
    if (*c.prototype != '\0') apply_prototype(code_start, c.prototype);
    qstring error;
    cfuncptr_t unheard = decompile_at(code_start, &error);
    ASSERT_NE(unheard, nullptr) << c.what << ": " << error;
    ASSERT_TRUE(install_hexrays_callback(listener, nullptr));
    cfuncptr_t heard = decompile_at(code_start, &error);
    remove_hexrays_callback(listener, nullptr);
    ASSERT_NE(heard, nullptr) << c.what << ": " << error;
    EXPECT_EQ(outcome(unheard.get()), outcome(heard.get())) << c.what;
  }
}

// The locals of the loop case are defined where a walk of the whole tree first meets their
// assignments, at the addresses of those statements.
TEST_F(UnheardBuildTest, LocalsDefinedAtTheirFirstAssignment) {
  db().pseudocode[code_start] = cases[0].source;
  cfuncptr_t f = decompile_at(code_start);
  ASSERT_NE(f, nullptr);
  std::map<std::string, ea_t> defined;
  for (const lvar_t &v : f->mba->vars) defined[v.name] = v.defea;
  EXPECT_EQ(defined["a1"], code_start);
  EXPECT_EQ(defined["v1"], 0xA000u) << "the loop's initialisation, at its call";
  EXPECT_EQ(defined["v2"], 0xA00Du) << "the loop's step, after the body's last call";
  EXPECT_EQ(defined["v3"], 0xA007u) << "the body's first statement, at its call";
}

}  // namespace
