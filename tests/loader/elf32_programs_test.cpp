// Real programs built by the system's compiler, imported and compared with what binutils says
// about the same files: every frame description entry starts a function, every direct call is
// a code reference, every virtual-table slot of the twin with symbols is a function start of
// the stripped file, and code refers to no data that is not an address.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "bytes.hpp"
#include "elf_programs.hpp"
#include "funcs.hpp"
#include "ida.hpp"
#include "kernel/database.hpp"
#include "loader/elf32.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "xref.hpp"

namespace {

class ElfPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    programs_ = elf_programs(&why);
    if (programs_.empty()) GTEST_SKIP() << why;
  }

  static void import(const std::string &path) {
    swap_database(std::make_unique<database>());
    qstring error;
    ASSERT_TRUE(import_elf32(path.c_str(), &error)) << error;
  }

  std::vector<elf_program> programs_;
};

bool in_plt(ea_t ea) {
  segment_t *s = getseg(ea);
  return s && s->name.rfind(".plt", 0) == 0;
}

bool is_function_start(ea_t ea) {
  func_t *f = get_func(ea);
  return f && f->startEA == ea;
}

TEST_F(ElfPrograms, EveryFrameEntryStartsAFunction) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    import(p.path);
    std::set<uint32_t> starts = readelf_frame_starts(p.path);
    ASSERT_GE(starts.size(), 8u);
    size_t functions = 0;
    for (uint32_t start : starts) {
      if (in_plt(start)) continue;  // the PLT's entry describes thunks, not one function
      func_t *part = get_fchunk(start);
      EXPECT_TRUE(part && part->startEA == start) << std::hex << start;
      ++functions;
    }
    EXPECT_GE(get_func_qty(), functions);
    // The start-up and clean-up tables hold functions too.
    for (const char *table : {".init_array", ".fini_array"}) {
      segment_t *seg = get_segm_by_name(table);
      ASSERT_NE(seg, nullptr) << table;
      for (ea_t slot = seg->startEA; slot + 4 <= seg->endEA; slot += 4)
        EXPECT_TRUE(is_function_start(get_long(slot))) << table << " " << std::hex << slot;
    }
  }
}

TEST_F(ElfPrograms, EveryDirectCallIsACodeReference) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    import(p.path);
    std::map<uint32_t, uint32_t> calls = objdump_direct_calls(p.path);
    ASSERT_GT(calls.size(), 10u);
    for (const auto &[from, to] : calls) {
      bool found = false;
      for (ea_t t = get_first_fcref_from(from); t != BADADDR; t = get_next_fcref_from(from, t))
        found |= t == to;
      EXPECT_TRUE(found) << std::hex << from << " -> " << to;
      EXPECT_TRUE(get_func(to) || in_plt(to)) << std::hex << to;
    }
  }
}

// The compiler's cold parts of functions (NAME.cold in the twin with symbols) are tails of
// their functions, found from the symbol or, stripped, from the jumps of the function.
TEST_F(ElfPrograms, ColdPartsAreTailsOfTheirFunctions) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    std::map<std::string, ea_t> address;
    for (const nm_symbol &s : nm_symbols(p.unstripped)) address[s.name] = s.value;
    import(p.path);
    size_t parts = 0;
    for (const auto &[name, ea] : address) {
      size_t cold = name.find(".cold");
      if (cold == std::string::npos || !address.count(name.substr(0, cold))) continue;
      ea_t owner = address[name.substr(0, cold)];
      func_t *part = get_fchunk(ea);
      ASSERT_NE(part, nullptr) << name;
      EXPECT_TRUE(part->flags & FUNC_TAIL) << name;
      EXPECT_EQ(get_func(ea)->startEA, owner) << name;
      ++parts;
    }
    if (p.name.rfind("zoo", 0) == 0) {
      EXPECT_EQ(parts, 3u);  // main, describe, checked
    }
  }
}

// Every PLT entry, in .plt, .plt.got or .plt.sec, lazy or bound at load time, is a thunk named
// after what it jumps to: an import, a function of the object itself, the resolver of an
// indirect function. The entry of a stripped program is "start".
TEST_F(ElfPrograms, PltEntriesAreThunksNamedAfterTheirTargets) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    import(p.path);
    std::map<uint32_t, std::string> entries = objdump_plt_entries(p.path);
    ASSERT_GE(entries.size(), 8u);
    std::map<std::string, ea_t> own;  // functions of the object, aliases included
    for (const nm_symbol &s : nm_symbols(p.unstripped))
      if (s.kind == 'T' || s.kind == 'W' || s.kind == 't' || s.kind == 'i') own[s.name] = s.value;
    for (const auto &[ea, target] : entries) {
      func_t *f = get_func(ea);
      ASSERT_TRUE(f && f->startEA == ea) << std::hex << ea << " " << target;
      EXPECT_TRUE(f->flags & FUNC_THUNK) << target;
      char name[MAXNAMELEN] = "";
      get_true_name(BADADDR, ea, name, sizeof(name));
      ea_t to = calc_thunk_func_target(f, nullptr);
      if (target == "*ABS*") {
        EXPECT_STREQ(name, ".pets_pick_purr");
        EXPECT_EQ(to, get_name_ea(BADADDR, "pets_pick_purr"));
        continue;
      }
      EXPECT_EQ(name, "." + target);
      EXPECT_EQ(to, own.count(target) ? own[target] : get_name_ea(BADADDR, target.c_str()))
          << target;
    }
    if (p.name.rfind("zoo", 0) == 0) {
      EXPECT_EQ(get_name_ea(BADADDR, p.stripped ? "start" : "_start"), inf.beginEA);
    }
  }
}

// The slots of every virtual table, read from the twin with symbols.
std::vector<std::pair<std::string, ea_t>> virtual_function_slots(const elf_program &p) {
  std::vector<std::pair<std::string, ea_t>> slots;
  for (const nm_symbol &s : nm_symbols(p.unstripped)) {
    if (s.name.rfind("_ZTV", 0) != 0 || s.name.rfind("_ZTVN10__cxxabiv", 0) == 0) continue;
    for (ea_t slot = s.value + 8; slot + 4 <= s.value + s.size; slot += 4) {
      ea_t target = get_long(slot);
      segment_t *seg = getseg(target);
      if (seg && (seg->perm & SEGPERM_EXEC)) slots.emplace_back(s.name, target);
    }
  }
  return slots;
}

TEST_F(ElfPrograms, VirtualTableSlotsAreFunctionStarts) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    import(p.unstripped);
    auto slots = virtual_function_slots(p);
    ASSERT_GE(slots.size(), 5u);
    import(p.path);
    for (const auto &[table, target] : slots)
      EXPECT_TRUE(is_function_start(target)) << table << " " << std::hex << target;
  }
}

// Data references from code go to data, or to the start of a function (its address taken);
// the constructors' stores of their virtual tables are among them, GOT-relative ones too, and
// in a shared object those through the GOT slot of the table.
TEST_F(ElfPrograms, CodeRefersToAddressesOnly) {
  for (const elf_program &p : programs_) {
    SCOPED_TRACE(p.name);
    import(p.path);
    size_t refs = 0;
    std::set<ea_t> targets;
    for (size_t i = 0; i < get_func_qty(); ++i) {
      func_t *f = getn_func(i);
      for (ea_t ea = f->startEA; ea != BADADDR && ea < f->endEA; ea = next_head(ea, f->endEA))
        for (ea_t to = get_first_dref_from(ea); to != BADADDR; to = get_next_dref_from(ea, to)) {
          segment_t *seg = getseg(to);
          ASSERT_NE(seg, nullptr);
          EXPECT_TRUE(!(seg->perm & SEGPERM_EXEC) || is_function_start(to) || in_plt(to))
              << std::hex << ea << " -> " << to;
          targets.insert(to);
          // What position-independent code reaches through a GOT slot.
          if (seg->name == ".got")
            for (ea_t t = get_first_dref_from(to); t != BADADDR; t = get_next_dref_from(to, t))
              targets.insert(t);
          ++refs;
        }
    }
    EXPECT_GT(refs, 10u);
    for (const nm_symbol &s : nm_symbols(p.unstripped)) {
      if (s.name.rfind("_ZTV", 0) != 0 || s.kind == 'U' || s.name.rfind("_ZTVN10__cxxabiv", 0) == 0)
        continue;
      auto at = targets.lower_bound(s.value);
      EXPECT_TRUE(at != targets.end() && *at < s.value + s.size) << s.name << " unreferenced";
    }
  }
}

// The C++ runtime of the 32-bit library folder, when there is one: a large shared object
// without its full symbol table.
TEST(ElfSystemLibrary, FrameEntriesAndCallsMatchBinutils) {
  const std::string path = "/usr/lib32/libstdc++.so.6";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path << " (g++-multilib's lib32)";
  swap_database(std::make_unique<database>());
  qstring error;
  ASSERT_TRUE(import_elf32(path.c_str(), &error)) << error;
  std::set<uint32_t> starts = readelf_frame_starts(path);
  ASSERT_GT(starts.size(), 1000u);
  size_t missing = 0;
  for (uint32_t start : starts) {
    func_t *part = get_fchunk(start);
    if (!in_plt(start) && !(part && part->startEA == start)) ++missing;
  }
  EXPECT_EQ(missing, 0u);
  size_t calls = 0, unmatched = 0;
  for (const auto &[from, to] : objdump_direct_calls(path)) {
    bool found = false;
    for (ea_t t = get_first_fcref_from(from); t != BADADDR; t = get_next_fcref_from(from, t))
      found |= t == to;
    unmatched += !found;
    ++calls;
  }
  EXPECT_GT(calls, 10000u);
  EXPECT_EQ(unmatched, 0u);
}

}  // namespace
