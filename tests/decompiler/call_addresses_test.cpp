// Every call of the pseudocode sits at its own call instruction; the decompiler's helpers take
// none, and a source that makes more or fewer calls than the code is reported once.
#include <cstring>

#include "decompiler_fixture.hpp"
#include "ui/transcript.hpp"

namespace {

struct call_case {
  const char *what;
  const char *callee;  // the called name, "" for a call through a pointer
  ea_t ea;
};

// The calls of the source in the order they print.
const call_case calls[] = {
    {"a call of a function at the first call", "callee", 0xA000},
    {"a helper takes its statement's address", "LOBYTE", 0xA005},
    {"and so does the next", "__ROL4__", 0xA005},
    {"a call through a table at the second call", "", 0xA007},
    {"a helper between calls", "qmemcpy", 0xA00A},
    {"a call through a variable at the third call", "", 0xA00B},
    {"a helper in its arguments", "HIDWORD", 0xA00B},
};

// Five statements over six instructions: the two helpers of the second one share A005, the mov
// between the first two calls, and qmemcpy gets A00A, the nop.
const char source[] = R"(int __cdecl f(int a1)
{
  int v1; // eax

  v1 = callee(a1);
  v1 = LOBYTE(v1) + __ROL4__(v1, 3);
  (*(void (__cdecl **)(int))(v1 + 4))(a1);
  qmemcpy((void *)a1, (const void *)v1, 8u);
  return ((int (__cdecl *)(__int64))v1)(HIDWORD(a1));
}
)";

// Collects call nodes with the outer call before those in its arguments, which is why HIDWORD
// comes last in the table. The pointers belong to the ctree, so the cfuncptr_t must outlive the
// collector's use.
struct call_collector : public ctree_visitor_t {
  std::vector<cexpr_t *> found;
  call_collector() : ctree_visitor_t(CV_FAST) {}
  int idaapi visit_expr(cexpr_t *e) override {
    if (e->op == cot_call) found.push_back(e);
    return 0;
  }
};

class CallAddressesTest : public DecompilerTest {
 protected:
  // The function of three calls, so that the statements of a source with three calls get
  // addresses of their own.
  static constexpr ea_t code_start = three_calls_start;
  void SetUp() override {
    DecompilerTest::SetUp();
    add_three_call_function();
    // The sink holds this, so it must not stay installed after the fixture is gone; TearDown
    // resets it before closing the database.
    ui::set_transcript_sink([this](const char *t, size_t n) { shown.append(t, n); });
  }
  void TearDown() override {
    ui::reset_transcript_sink();
    DecompilerTest::TearDown();
  }
  std::string shown;
};

TEST_F(CallAddressesTest, EachCallAtItsOwnInstruction) {
  db().pseudocode[code_start] = source;
  qstring error;
  cfuncptr_t f = decompile_at(code_start, &error);
  ASSERT_NE(f, nullptr) << error;
  call_collector c;
  c.apply_to(&f->body, nullptr);
  // Stops the test on a wrong count, since the loop below indexes the table with the position in
  // found.
  ASSERT_EQ(c.found.size(), std::size(calls)) << plain_text(f.get());
  for (size_t i = 0; i < c.found.size(); ++i) {
    const cexpr_t *call = c.found[i];
    SCOPED_TRACE(calls[i].what);
    // A call through a pointer has no name to compare, so it is enough that its callee is neither
    // a helper nor a database object.
    if (*calls[i].callee == '\0') {
      EXPECT_NE(call->x->op, cot_helper);
      EXPECT_NE(call->x->op, cot_obj);
    } else if (call->x->op == cot_helper) {
      EXPECT_STREQ(call->x->helper, calls[i].callee);
    } else {
      EXPECT_EQ(call->x->op, cot_obj);
      EXPECT_EQ(call->x->obj_ea, get_name_ea(BADADDR, calls[i].callee));
    }
    EXPECT_EQ(call->ea, calls[i].ea);
  }
  EXPECT_EQ(shown, "") << "the calls match the code";
}

struct mismatch_case {
  const char *what;
  const char *body;
  const char *message;
};

// With four calls the first three pair with A000, A007 and A00B, and the fourth is reported at
// A00D, the ret. With one call, A007 is the first instruction left without a partner.
const mismatch_case mismatches[] = {
    {"one call too many", "callee(1);\n  callee(2);\n  callee(3);\n  callee(4);",
     "f: the pseudocode makes 4 calls, the code 3; the first that does not match is at A00D\n"},
    {"two calls too many, said once",
     "callee(1);\n  callee(2);\n  callee(3);\n  callee(4);\n"
     "  callee(5);",
     "f: the pseudocode makes 5 calls, the code 3; the first that does not match is at A00D\n"},
    {"calls too few", "callee(1);\n  LOBYTE(a1);",
     "f: the pseudocode makes 1 calls, the code 3; the first that does not match is at A007\n"},
    {"helpers alone make no call", "return HIBYTE(a1) + __ROR4__(a1, 1);",
     "f: the pseudocode makes 0 calls, the code 3; the first that does not match is at A000\n"},
};

TEST_F(CallAddressesTest, MoreOrFewerCallsThanTheCodeAreReported) {
  for (const mismatch_case &m : mismatches) {
    SCOPED_TRACE(m.what);
    db().pseudocode[code_start] =
        qformat("int __cdecl f(int a1)\n{\n  %s\n  return 0;\n}\n", m.body);
    // The sink appends, so text from the previous case would otherwise remain in the comparison.
    shown.clear();
    qstring error;
    EXPECT_NE(decompile_at(code_start, &error), nullptr) << error;
    EXPECT_EQ(shown, m.message);
  }
}

}  // namespace
