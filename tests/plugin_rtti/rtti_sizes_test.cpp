// Class sizes from the code that allocates objects: small hand-assembled programs in which
// operator new's result meets a constructor (called or inlined) the way compilers lay it out,
// and the class structures that grow to those sizes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "classes/class_store.hpp"
#include "classes/rtti_classes.hpp"
#include "classes/rtti_sizes.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/plugin_fixture.hpp"

namespace {

// The values are the register numbers x86 encodes, so an enumerator can be added or shifted
// straight into an opcode or ModRM byte. Reordering them would silently change the instructions
// written.
enum reg_t : uint8_t { eax, ecx, edx, ebx, esp, ebp, esi, edi };

// x86 laid into the code segment one instruction at a time, each a code item, with the code
// references of calls and the data references of table constants, as the importer makes them.
class code_writer_t {
 public:
  // A function of the instructions `body` writes, closed with ret.
  ea_t function(const char *name, const std::function<void()> &body, uint32 flags = 0) {
    // The start is taken before the body runs, because the body's instructions move next_. The
    // function then spans start up to the final next_, end exclusive, so functions lie back to
    // back.
    const ea_t start = next_;
    body();
    // Plain functions get their ret here, so an empty body still makes a one-byte function. A
    // thunk passes FUNC_THUNK and ends in its own jmp, so it gets none.
    if (flags == 0) insn({0xC3});
    EXPECT_TRUE(add_func(start, next_, flags)) << name;
    set_name(start, name, SN_NOCHECK);
    return start;
  }
  void insn(std::initializer_list<uint8_t> bytes) {
    put_many_bytes(next_, std::data(bytes), bytes.size());
    create_insn_item(next_, asize_t(bytes.size()));
    next_ += ea_t(bytes.size());
  }
  // Appends the immediate in little-endian order: 0x18 becomes 18 00 00 00. The instruction's
  // address is kept in `at`, since next_ has already moved on when the reference is added.
  void insn_imm(std::initializer_list<uint8_t> bytes, uint32 imm) {
    const ea_t at = next_;
    std::vector<uint8_t> all(bytes);
    for (int i = 0; i < 4; ++i) all.push_back(uint8_t(imm >> (8 * i)));
    put_many_bytes(at, all.data(), all.size());
    create_insn_item(at, asize_t(all.size()));
    next_ += ea_t(all.size());
    // An immediate that points into the data segment gets a data reference from its instruction,
    // which is how table addresses become visible as references. A size such as 12 is meant to
    // stay a plain number.
    if (imm >= DATA_START && imm < DATA_END) add_dref(at, imm, dr_O);
  }
  // The displacement counts from the end of the five-byte call, hence at + 5. For a target 0x10
  // below the call it is -0x15, stored as 0xFFFFFFEB through unsigned wraparound.
  void call(ea_t target) {
    const ea_t at = next_;
    insn_imm({0xE8}, target - (at + 5));
    add_cref(at, target, fl_CN);
  }
  // Encoded like call, with the same five-byte length, but recorded as a near jump rather than a
  // near call.
  void jmp_thunk(ea_t target) {
    const ea_t at = next_;
    insn_imm({0xE9}, target - (at + 5));
    add_cref(at, target, fl_JN);
  }
  void push_imm(uint32 v) { insn_imm({0x68}, v); }
  void push(reg_t r) { insn({uint8_t(0x50 + r)}); }
  void pop(reg_t r) { insn({uint8_t(0x58 + r)}); }
  // Opcode 89 stores the reg field into the r/m field, so the source is shifted by three and the
  // destination sits in the low bits: mov(ebx, eax) gives 89 C3.
  void mov(reg_t dst, reg_t src) { insn({0x89, uint8_t(0xC0 | src << 3 | dst)}); }
  void mov_imm(reg_t dst, uint32 v) { insn_imm({uint8_t(0xB8 + dst)}, v); }
  // mov dword [p], imm
  void store_imm(reg_t p, uint32 v) { insn_imm({0xC7, uint8_t(p)}, v); }
  // mov [p], r
  void store(reg_t p, reg_t r) { insn({0x89, uint8_t(r << 3 | p)}); }
  // mov [esp], r
  void to_top(reg_t r) { insn({0x89, uint8_t(0x04 | r << 3), 0x24}); }
  // mov dword [esp], imm
  void top_imm(uint32 v) { insn_imm({0xC7, 0x04, 0x24}, v); }
  // mov r, [esp + d]
  void arg(reg_t r, uint8_t d) { insn({0x8B, uint8_t(0x44 | r << 3), 0x24, d}); }
  // The byte is sign-extended by the processor, so n has to stay below 0x80 to add a positive
  // amount.
  void add(reg_t r, uint8_t n) { insn({0x83, uint8_t(0xC0 | r), n}); }
  void add_esp(uint8_t n) { add(esp, n); }
  void sub_esp(uint8_t n) { insn({0x83, 0xEC, n}); }
  void test(reg_t r) { insn({0x85, uint8_t(0xC0 | r << 3 | r)}); }
  // The distance counts from the end of this two-byte jump, and the caller works it out by hand.
  // No code reference is added here, unlike for call.
  void je(uint8_t rel) { insn({0x74, rel}); }

 private:
  // A new writer starts again at the beginning of the code, so two writers in one database would
  // lay their instructions over each other.
  ea_t next_ = fixture_code_start;
};

// Classes A, B, C by hand: a type record and a primary table address point each. B derives
// from A.
struct program_t {
  code_writer_t code;
  rtti_model_t model;
  std::map<std::string, ea_t> tables, types;
  ea_t new_fn = BADADDR;

  program_t() {
    int i = 0;
    for (const char *name : {"A", "B", "C"}) {
      // Records are 0x20 apart and tables 0x40 apart: A has 0x100 and 0x800, B 0x120 and 0x840, C
      // 0x140 and 0x880, counted from DATA_START. The two ranges do not meet.
      const ea_t type = DATA_START + 0x100 + 0x20 * ea_t(i);
      const ea_t table = DATA_START + 0x800 + 0x40 * ea_t(i);
      rtti_class_t cls;
      cls.type = type;
      cls.name = name;
      cls.tables.push_back({table, 0, false, ""});
      model.classes[type] = cls;
      types[name] = type;
      tables[name] = table;
      ++i;
    }
    model.classes[types["B"]].bases.push_back({types["A"], 0, false, 0});
    // Written first, so that a case can call it by address. The mangled name marks it as operator
    // new(unsigned int); its body is a bare ret, which is enough because the code is analysed and
    // not run.
    new_fn = code.function("_Znwj", [] {});
  }
  ea_t table(const char *name) { return tables.at(name); }

  // Each class's allocation sizes, "A:12 B:8,16" (classes without any left out).
  std::string sizes() const {
    std::string text;
    for (const auto &[type, cls] : model.classes) {
      if (cls.allocated.empty()) continue;
      text += (text.empty() ? "" : " ") + cls.name + ":";
      bool first = true;
      // The expected strings rely on ascending order: the case that allocates 44 bytes before 8
      // expects "A:8,44".
      for (uint32 s : cls.allocated) {
        text += (first ? "" : ",") + std::to_string(s);
        first = false;
      }
    }
    return text;
  }
};

// A constructor of `cls` in the C convention: this from the stack, the table stored at 0.
ea_t cdecl_constructor(program_t &p, const char *name, const char *cls) {
  // On entry [esp] holds the return address, so the object pointer is read from [esp + 4].
  return p.code.function(name, [&] {
    p.code.arg(eax, 4);
    p.code.store_imm(eax, p.table(cls));
  });
}

// One row of the table: `what` is both the failure label and the key case_named looks up, `write`
// lays the code into a fresh program, and `sizes` is the text program_t::sizes must give, empty
// when no class may get a size.
struct sizes_case {
  const char *what;
  std::function<void(program_t &)> write;
  const char *sizes;
};

// Constructors and other callees are written before main in these rows, because a call needs its
// target's address and function bodies are laid down one after another.
const sizes_case sizes_cases[] = {
    {"the allocation handed to a constructor",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.push_imm(12);
         p.code.call(p.new_fn);
         // The pointer replaces the pushed 12 in its stack slot, so the constructor gets its
         // argument without another push.
         p.code.to_top(eax);
         p.code.mov(ebx, eax);
         p.code.call(ctor);
       });
     },
     "A:12"},
    {"unoptimised: the result copied, then pushed",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.sub_esp(12);
         p.code.push_imm(12);
         p.code.call(p.new_fn);
         // Drops 16 bytes: the 12 of padding and the 4 of the pushed size. The pointer in eax is
         // then carried to the constructor through ebx.
         p.code.add_esp(16);
         p.code.mov(ebx, eax);
         p.code.sub_esp(12);
         p.code.push(ebx);
         p.code.call(ctor);
       });
     },
     "A:12"},
    {"the size stored to the top of the stack",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.top_imm(0x18);
         p.code.call(p.new_fn);
         p.code.push(eax);
         p.code.call(ctor);
       });
     },
     "A:24"},
    {"the size through a register",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         // The push names a register, so the 28 has to be followed back to the mov before it.
         p.code.mov_imm(esi, 28);
         p.code.push(esi);
         p.code.call(p.new_fn);
         p.code.push(eax);
         p.code.call(ctor);
       });
     },
     "A:28"},
    {"the table stored into the allocation: an inlined constructor",
     [](program_t &p) {
       p.code.function("main", [&] {
         p.code.push_imm(16);
         p.code.call(p.new_fn);
         p.code.store_imm(eax, p.table("A"));
       });
     },
     "A:16"},
    {"the base's table, then the derived class's, inlined",
     [](program_t &p) {
       p.code.function("main", [&] {
         p.code.push_imm(32);
         p.code.call(p.new_fn);
         // Both stores hit offset 0 of the same object and the later one decides, so B gets the 32
         // bytes and A gets no size.
         p.code.store_imm(eax, p.table("A"));
         p.code.store_imm(eax, p.table("B"));
       });
     },
     "B:32"},
    {"the table loaded into a register, then stored",
     [](program_t &p) {
       p.code.function("main", [&] {
         p.code.push_imm(36);
         p.code.call(p.new_fn);
         // The store itself names no table here; the class is known only through the value edx
         // holds.
         p.code.mov_imm(edx, p.table("B"));
         p.code.store(eax, edx);
       });
     },
     "B:36"},
    {"the table's start loaded, then the offset of its address point added",
     [](program_t &p) {
       p.code.function("main", [&] {
         p.code.push_imm(40);
         p.code.call(p.new_fn);
         // In the 32-bit Itanium layout the offset to top and the typeinfo pointer, four bytes
         // each, come before the address point. The data reference therefore falls 8 bytes short
         // of the address the model knows, and the add makes up the difference.
         p.code.mov_imm(edx, p.table("B") - 8);
         p.code.add(edx, 8);
         p.code.store(eax, edx);
       });
     },
     "B:40"},
    {"MSVC: a constructor in ecx, the allocation tested for null first",
     [](program_t &p) {
       const ea_t msvc_new = p.code.function("??2@YAPAXI@Z", [] {});
       const ea_t ctor =
           p.code.function("??0A@@QAE@XZ", [&] { p.code.store_imm(ecx, p.table("A")); });
       p.code.function("main", [&] {
         p.code.push_imm(20);
         p.code.call(msvc_new);
         p.code.add_esp(4);
         p.code.test(eax);
         // Skips the two-byte mov and the five-byte call, 7 bytes in all, and lands on main's ret
         // when the allocation is null.
         p.code.je(7);
         p.code.mov(ecx, eax);
         p.code.call(ctor);
       });
     },
     "A:20"},
    {"a derived constructor that calls its base's first",
     [](program_t &p) {
       const ea_t base = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       const ea_t derived = p.code.function("_ZN1BC2Ev", [&] {
         p.code.push(ebx);
         // The saved ebx pushes the argument four bytes further away, so it is at [esp + 8] and
         // not at [esp + 4].
         p.code.arg(ebx, 8);
         p.code.push(ebx);
         p.code.call(base);
         p.code.add_esp(4);
         // Written after the base constructor has stored A's table in the same place, so the
         // object ends up as a B. The 40 bytes must not be credited to A.
         p.code.store_imm(ebx, p.table("B"));
         p.code.pop(ebx);
       });
       p.code.function("main", [&] {
         p.code.push_imm(40);
         p.code.call(p.new_fn);
         p.code.to_top(eax);
         p.code.call(derived);
       });
     },
     "B:40"},
    {"through the allocator's PLT entry",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       const ea_t thunk = p.code.function(
           "._Znwj", [&] { p.code.jmp_thunk(p.new_fn); }, FUNC_THUNK);
       // The thunk's name has a leading dot and its body is just a jump; this link ties it to the
       // real allocator.
       set_thunk_target(get_func(thunk), p.new_fn);
       p.code.function("main", [&] {
         p.code.push_imm(12);
         p.code.call(thunk);
         p.code.to_top(eax);
         p.code.call(ctor);
       });
     },
     "A:12"},
    {"MSVC: operator new called through its import slot",
     [](program_t &p) {
       const ea_t slot = DATA_START + 0x40;
       // No function stands behind the slot, so its name is what identifies the allocator. At 0x40
       // it lies below the type records, which start at 0x100.
       set_name(slot, "__imp_??2@YAPAXI@Z", SN_NOCHECK);
       p.code.function("main", [&] {
         p.code.push_imm(24);
         p.code.insn_imm({0xFF, 0x15}, slot);  // call [slot]
         p.code.add_esp(4);
         p.code.store_imm(eax, p.table("A"));
       });
     },
     "A:24"},
    {"two allocation sizes",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         // The larger size comes first, so a result that kept the order of the code would read
         // "A:44,8" and fail.
         for (uint32 size : {44u, 8u}) {
           p.code.push_imm(size);
           p.code.call(p.new_fn);
           p.code.to_top(eax);
           p.code.call(ctor);
         }
       });
     },
     "A:8,44"},
    {"no allocation: a constructor on an object of the stack",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.push(ebx);
         // A constant is pushed right before a constructor call, just as a size would be, but no
         // allocator is called, so 12 must not be taken for one.
         p.code.push_imm(12);
         p.code.call(ctor);
       });
     },
     ""},
    {"the allocation handed to a function that is no constructor",
     [](program_t &p) {
       const ea_t use = p.code.function("use", [&] { p.code.arg(eax, 4); });
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.push_imm(12);
         p.code.call(p.new_fn);
         p.code.to_top(eax);
         p.code.mov(ebx, eax);
         // The allocation goes to a function that stores no table. The constructor called after it
         // must not be matched with the allocation, although nothing in main rewrites the stack
         // slot in between.
         p.code.call(use);
         p.code.call(ctor);
       });
     },
     ""},
    {"the allocation overwritten before the constructor",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.push_imm(12);
         p.code.call(p.new_fn);
         // Replaces the only copy of the allocation's address, so the constructor receives 0 and
         // the 12 bytes belong to no class.
         p.code.mov_imm(eax, 0);
         p.code.to_top(eax);
         p.code.call(ctor);
       });
     },
     ""},
    {"the size's register changed by an instruction that does not name it",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         p.code.mov_imm(edx, 12);
         p.code.insn({0x99});  // cdq: edx from eax's sign
         p.code.push(edx);
         p.code.call(p.new_fn);
         p.code.push(eax);
         p.code.call(ctor);
       });
     },
     ""},
    {"a size that is no constant",
     [](program_t &p) {
       const ea_t ctor = cdecl_constructor(p, "_ZN1AC2Ev", "A");
       p.code.function("main", [&] {
         // Nothing in main gives ebx a value, so the size is unknown and must be left out rather
         // than guessed.
         p.code.push(ebx);
         p.code.call(p.new_fn);
         p.code.to_top(eax);
         p.code.call(ctor);
       });
     },
     ""},
};

// Returns a reference into the static table, so it stays valid. The name must match a row's `what`
// to the letter; a reworded row ends in the exception instead of a test of the wrong program.
const sizes_case &case_named(const std::string &what) {
  for (const sizes_case &c : sizes_cases)
    if (c.what == what) return c;
  throw std::logic_error("no case " + what);
}

class RttiSizes : public plugin_database_test {
 protected:
  void SetUp() override {
    plugin_database_test::SetUp();
    open_classes_node();
  }
  void TearDown() override {
    reset_classes();
    plugin_database_test::TearDown();
  }
};

TEST_F(RttiSizes, AllocationsGiveTheirClassesSizes) {
  for (const sizes_case &c : sizes_cases) {
    // Rows reuse names such as main and write from the same first address, so a row needs an empty
    // database before its program_t is built.
    new_fixture_database();
    program_t p;
    c.write(p);
    // Fills the `allocated` sets in the model, which sizes() then turns into text.
    find_allocation_sizes(&p.model);
    EXPECT_EQ(p.sizes(), c.sizes) << c.what;
  }
}

TEST_F(RttiSizes, TheClassStructureSpansTheSmallestSizeAndSaysSo) {
  program_t p;
  case_named("two allocation sizes").write(p);
  find_allocation_sizes(&p.model);
  output_capture output;
  const rtti_summary_t summary = build_rtti_classes(p.model);
  EXPECT_EQ(summary.sized, 1);
  const struc_t *a = get_struc(get_struc_id("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(get_struc_size(a), 8u);
  // Offset 7 is the last byte of the 8, so the member found there is the one that holds the
  // structure open to its full length.
  const member_t *end = get_member(a, 7);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(get_member_name(end->id), "end");
  EXPECT_NE(output.text().find("A: allocated with 8 and 44 bytes, sized 8\n"), std::string::npos)
      << output.text();
  // B and C, never allocated, are left open.
  EXPECT_EQ(get_struc_size(get_struc_id("B")), 0u);
  EXPECT_EQ(get_struc_size(get_struc_id("C")), 0u);
}

TEST_F(RttiSizes, TheUsersLongerStructureKeepsItsSizeAndASecondRunChangesNothing) {
  program_t p;
  case_named("the allocation handed to a constructor").write(p);  // A, with 12 bytes
  output_capture quiet;
  // Made before the classes are built and under the class's own name, so that the build meets an
  // existing structure.
  struc_t *user = get_struc(add_struc(BADADDR, "A"));
  ASSERT_NE(user, nullptr);
  // A dword at 16 makes the structure 20 bytes long, beyond the 12 allocated. It must not be cut,
  // and `sized` stays 0.
  ASSERT_EQ(add_struc_member(user, "tail", 16, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  find_allocation_sizes(&p.model);
  EXPECT_EQ(build_rtti_classes(p.model).sized, 0);
  EXPECT_EQ(get_struc_size(user), 20u);
  EXPECT_EQ(get_member_by_name(user, "end"), nullptr);

  // A shorter structure of the user's grows, its members kept.
  ASSERT_TRUE(del_struc_member(user, 16));
  // With the tail gone, x ends at 8, below the 12 that the model still holds from the earlier
  // search. The next build therefore has to grow the structure and counts it as sized.
  ASSERT_EQ(add_struc_member(user, "x", 4, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(build_rtti_classes(p.model).sized, 1);
  EXPECT_EQ(get_struc_size(user), 12u);
  EXPECT_EQ(get_member_name(get_member(user, 4)->id), "x");
  const size_t strucs = get_struc_qty();
  // The structure is already 12 bytes long, so there is nothing left to size and no structure is
  // added.
  EXPECT_EQ(build_rtti_classes(p.model).sized, 0);
  EXPECT_EQ(get_struc_qty(), strucs);
  EXPECT_EQ(get_struc_size(user), 12u);
}

}  // namespace
