// Instruction sequences, assembled by the system's assembler, lifted and read back through the
// pseudocode parser: each shape of flow, frame, extension, call convention and string
// instruction, and the code the lifter refuses with its address and reason.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bytes.hpp"
#include "decompiler/lifter/decode.hpp"
#include "decompiler/lifter/lifter.hpp"
#include "decompiler_fixture.hpp"
#include "funcs.hpp"

namespace {

constexpr ea_t base = 0x1000;

// Assembles the Intel-syntax text at 0x1000; every label becomes a function up to the next
// label, but for "table" labels, which are named dwords of data.
// Returns "" or the failure.
std::string assemble_into_database(const std::string &source) {
  char dir[] = "/tmp/lifter-test-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "no temporary directory";
  std::string d = dir;
  {
    std::ofstream s(d + "/t.s");
    s << ".intel_syntax noprefix\n.text\n" << source << "\n";
  }
  std::string cmd =
      "cd " + d +
      " && as --32 -o t.o t.s 2>err.txt && ld -m elf_i386 -Ttext=0x1000 -e f -o t.elf "
      "t.o 2>>err.txt && objcopy -O binary --only-section=.text t.elf t.bin && "
      "nm -n t.elf > t.sym";
  if (system(cmd.c_str()) != 0) {
    std::ifstream e(d + "/err.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    return "assembler: " + ss.str();
  }
  std::ifstream bin(d + "/t.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  std::ifstream sym(d + "/t.sym");
  std::vector<std::pair<ea_t, std::string>> labels;
  std::string line;
  while (std::getline(sym, line)) {
    unsigned off;
    char kind;
    char name[256];
    if (sscanf(line.c_str(), "%x %c %255s", &off, &kind, name) == 3 && (kind == 't' || kind == 'T'))
      labels.push_back({off, name});
  }
  system(("rm -rf " + d).c_str());
  // The linker's own symbols (__bss_start, _end...) lie past the code.
  labels.erase(std::remove_if(labels.begin(), labels.end(),
                              [&](const auto &l) { return l.first >= base + ea_t(bytes.size()); }),
               labels.end());
  new_database();
  if (!add_segm(base, base + 0x1000, ".text", "CODE", 7)) return "no segment";
  put_many_bytes(base, bytes.data(), bytes.size());
  lifter::decoder dec;
  for (size_t i = 0; i < labels.size(); ++i) {
    ea_t start = labels[i].first;
    ea_t end = i + 1 < labels.size() ? labels[i + 1].first : base + ea_t(bytes.size());
    if (labels[i].second.compare(0, 5, "table") == 0) {
      set_name(start, labels[i].second.c_str());
      doDwrd(start, end - start);
      continue;
    }
    if (!add_func(start, end)) return "no function at " + labels[i].second;
    set_name(start, labels[i].second.c_str());
    for (ea_t ea = start; ea < end;) {
      lifter::insn in;
      if (!dec.decode(ea, &in)) break;
      create_insn_item(ea, in.size);
      ea += in.size;
    }
  }
  return "";
}

// The body as the view prints it, without the header line.
std::string lifted_text(const char *name, qstring *error) {
  ea_t ea = get_name_ea(BADADDR, name);
  hexrays_failure_t hf;
  cfuncptr_t f = decompile(get_func(ea), &hf);
  if (f == nullptr) {
    *error = hf.str;
    return "";
  }
  std::string out;
  for (const simpleline_t &l : f->get_pseudocode()) out += tag_remove(l.line.c_str()) + "\n";
  return out;
}

struct lift_case {
  const char *what;
  const char *source;
  const char *expected;
};

class LifterTableTest : public ::testing::TestWithParam<lift_case> {
 protected:
  void TearDown() override { close_database(); }
};

TEST_P(LifterTableTest, LiftsTo) {
  const lift_case &c = GetParam();
  ASSERT_EQ(assemble_into_database(c.source), "");
  qstring error;
  std::string text = lifted_text("f", &error);
  EXPECT_EQ(text, c.expected) << c.what << "\n" << error;
}

const lift_case cases[] = {
#include "lifter_table_cases.inc"
};

INSTANTIATE_TEST_SUITE_P(Shapes, LifterTableTest, ::testing::ValuesIn(cases));

}  // namespace

namespace {

struct refusal_case {
  const char *source;
  const char *message;  // the whole failure text: function, address, reason
};

class LifterRefusalTest : public ::testing::TestWithParam<refusal_case> {
 protected:
  void TearDown() override { close_database(); }
};

// Code the lifter cannot follow fails with where and why, and never with a body.
TEST_P(LifterRefusalTest, FailsWithAddressAndReason) {
  const refusal_case &c = GetParam();
  ASSERT_EQ(assemble_into_database(c.source), "");
  qstring error;
  EXPECT_EQ(lifted_text("f", &error), "");
  EXPECT_EQ(error, c.message);
}

const refusal_case refusals[] = {
    {"f: push ebx\n mov eax, [esp+8]\n jmp eax",
     "f: 1005: an indirect jump whose targets cannot be resolved"},
    {"f: push eax\n ret", "f: 1001: the stack is not balanced at the return"},
    {"f: test eax, eax\n je 1f\n push eax\n1: pop eax\n ret",
     "f: 1005: the stack pointer differs between the paths that reach here"},
    {"f: mov esp, eax\n ret", "f: 1000: the stack pointer cannot be followed"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, LifterRefusalTest, ::testing::ValuesIn(refusals));

// A source wins over the code until the user asks for the code.
TEST(LifterSourceTest, TheSourceWinsUnlessTheCodeIsAsked) {
  ASSERT_EQ(assemble_into_database("f: mov eax, 7\n ret"), "");
  ea_t ea = get_name_ea(BADADDR, "f");
  db().pseudocode[ea] = "int __cdecl f()\n{\n  return 8;\n}\n";
  qstring error;
  EXPECT_NE(lifted_text("f", &error).find("return 8;"), std::string::npos);
  set_lifted_decompilation(ea, true);
  EXPECT_NE(lifted_text("f", &error).find("return 7;"), std::string::npos) << error;
  set_lifted_decompilation(ea, false);
  EXPECT_NE(lifted_text("f", &error).find("return 8;"), std::string::npos);
  close_database();
}

}  // namespace
