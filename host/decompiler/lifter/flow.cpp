// Recursive descent from the entry within the function's bounds, then block boundaries at
// every target and after every transfer. A jump out of the function is a tail call when it
// lands on another function, and an error otherwise; an indirect jump is followed only when
// it reads a table bounded by the compare before it.
#include "decompiler/lifter/flow.hpp"

#include "decompiler/lifter/callee.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "bytes.hpp"
#include "funcs.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "xref.hpp"

namespace lifter {

// Finds a function's instructions, cuts them into basic blocks and links them. build_flow first
// follows jumps and fall-through from the entry with a worklist, collecting instructions, block
// leaders and jump tables; it then cuts the sorted instructions at the leaders and reads each
// block's end and successors from its last instruction. owns decides in both passes whether a
// target belongs to the function, while find_table and find_bound recognise switch jumps from what
// is already decoded. On failure the graph holds the reason and address, and its other contents
// may be partial.
bool is_jcc(unsigned id) {
  switch (id) {
    case X86_INS_JAE:
    case X86_INS_JA:
    case X86_INS_JBE:
    case X86_INS_JB:
    case X86_INS_JE:
    case X86_INS_JGE:
    case X86_INS_JG:
    case X86_INS_JLE:
    case X86_INS_JL:
    case X86_INS_JNE:
    case X86_INS_JNO:
    case X86_INS_JNP:
    case X86_INS_JNS:
    case X86_INS_JO:
    case X86_INS_JP:
    case X86_INS_JS:
      return true;
    default:
      return false;
  }
}

namespace {

bool is_loop_insn(unsigned id) {
  return id == X86_INS_JCXZ || id == X86_INS_JECXZ || id == X86_INS_LOOP || id == X86_INS_LOOPE ||
         id == X86_INS_LOOPNE;
}

// The function's code: its range, its tails, and the pieces compilers move away that the
// importer made functions of their own: a function only this one's jumps reach.
bool owns(func_t *pfn, ea_t ea) {
  if (pfn->contains(ea)) return true;
  // Past the main range, the address must lie in a tail or in a separate function that passes the
  // test below.
  func_t *f = get_func(ea);
  if (f == pfn) return true;  // one of the function's tails
  if (f == nullptr) return false;
  bool any = false;
  for (ea_t from = get_first_cref_to(f->startEA); from != BADADDR;
       from = get_next_cref_to(f->startEA, from)) {
    // One reference from elsewhere is enough to make it a function of its own.
    if (!pfn->contains(from)) return false;
    // 0xE8 is the opcode of a near relative call; a jump to the piece passes.
    uchar b = get_byte(from);
    if (b == 0xE8) return false;  // called: a function of its own
    any = true;
  }
  // Without any code reference there is nothing to tie the piece to this function, and a data
  // reference means its address is stored somewhere, so it may be reached in other ways.
  return any && get_first_dref_to(f->startEA) == BADADDR;
}

// Always returns false, so a caller can record the error and leave in one statement.
bool fail(flow_graph *g, ea_t ea, const std::string &why) {
  g->error = why;
  g->error_ea = ea;
  return false;
}

struct table_jump {
  ea_t table;
  ea_t bias = 0;           // added to each entry (position-independent tables)
  ea_t read_ea = BADADDR;  // the instruction that reads the table with the index
  unsigned index = 0;      // the index register
  uint32 count;
};

// The bound of a table index: "cmp idx, N; ja default" within the few instructions before.
bool find_bound(const std::map<ea_t, insn> &seen, ea_t before, unsigned index, uint32 *count) {
  // Walks back in address order, not along the flow, over at most six instructions. Only ja, mov,
  // lea, add and movzx may stand between the compare and the table read; anything else ends the
  // search.
  auto it = seen.find(before);
  for (int back = 0; back < 6 && it != seen.begin(); ++back) {
    --it;
    const insn &p = it->second;
    // Registers are matched by slot, so cmp al, 5 bounds an index in eax.
    if (p.id == X86_INS_CMP && p.x86.op_count == 2 && p.x86.operands[0].type == X86_OP_REG &&
        gpr(p.x86.operands[0].reg).reg == gpr(index).reg && p.x86.operands[1].type == X86_OP_IMM) {
      auto next = std::next(it);
      if (next == seen.end() || next->second.id != X86_INS_JA) return false;
      // ja leaves for the default when the index is above N, so N itself is valid: cmp eax, 5
      // gives 6 entries. The limit of 4096 keeps an unlikely constant from being taken for a table
      // size.
      int64_t n = p.x86.operands[1].imm;
      if (n < 0 || n > 4096) return false;
      *count = uint32(n) + 1;
      return true;
    }
    if (p.id != X86_INS_JA && p.id != X86_INS_MOV && p.id != X86_INS_LEA && p.id != X86_INS_ADD &&
        p.id != X86_INS_MOVZX)
      return false;
  }
  return false;
}

// jmp dword ptr [idx*4 + table]; or, in position-independent code,
// mov r, [got + idx*4 + disp]; add r, got; jmp r, with got the global offset table's address.
bool find_table(const std::map<ea_t, insn> &seen, const insn &j, table_jump *out) {
  if (j.x86.op_count != 1) return false;
  const cs_x86_op &o = j.x86.operands[0];
  if (o.type == X86_OP_MEM) {
    // A table at a fixed address has no base register, and the scale must be 4 to match the
    // four-byte entries.
    const x86_op_mem &m = o.mem;
    if (m.base != X86_REG_INVALID || m.index == X86_REG_INVALID || m.scale != 4) return false;
    out->table = ea_t(m.disp);
    out->read_ea = j.ea;
    out->index = m.index;
    return find_bound(seen, j.ea, m.index, &out->count);
  }
  if (o.type != X86_OP_REG) return false;
  ea_t got = get_name_ea(BADADDR, "_GLOBAL_OFFSET_TABLE_");
  if (got == BADADDR) {
    segment_t *s = get_segm_by_name(".got.plt");
    if (s == nullptr) return false;
    got = s->startEA;
  }
  // j must already be in seen. The add and the load are expected directly before it in address
  // order, and the begin checks keep std::prev inside the map.
  auto it = seen.find(j.ea);
  if (it == seen.begin()) return false;
  const insn &add = std::prev(it)->second;
  if (add.id != X86_INS_ADD || add.x86.operands[0].type != X86_OP_REG ||
      add.x86.operands[0].reg != o.reg || add.x86.operands[1].type != X86_OP_REG)
    return false;
  unsigned gotreg = add.x86.operands[1].reg;
  auto mv = std::prev(it);
  if (mv == seen.begin()) return false;
  const insn &load = std::prev(mv)->second;
  if (load.id != X86_INS_MOV || load.x86.operands[0].type != X86_OP_REG ||
      load.x86.operands[0].reg != o.reg || load.x86.operands[1].type != X86_OP_MEM)
    return false;
  const x86_op_mem &m = load.x86.operands[1].mem;
  // The register added to the entry must also be the base of the load; this is what shows that
  // both the table's place and its entries count from got.
  if (m.base != gotreg || m.index == X86_REG_INVALID || m.scale != 4) return false;
  // With got at 0x804A000 and a displacement of -0x1F00, the table lies at 0x8048100. The entries
  // are offsets from got, so bias turns them into addresses.
  out->table = got + ea_t(m.disp);
  out->bias = got;
  out->read_ea = load.ea;
  out->index = m.index;
  // The bound is searched from the load, because that is where the index is used; the jump's
  // register already holds the target.
  return find_bound(seen, load.ea, m.index, &out->count);
}

}  // namespace

// Leading dots and underscores are dropped so that variants of a name match one entry:
// .__stack_chk_fail becomes stack_chk_fail. Stripping stops at "_Z", which keeps mangled C++ names
// whole.
bool is_noreturn_name(const std::string &raw) {
  std::string n = raw;
  while (!n.empty() && (n[0] == '.' || n[0] == '_') && n.compare(0, 2, "_Z") != 0) n.erase(0, 1);
  static const std::set<std::string> names = {"exit",
                                              "abort",
                                              "_exit",
                                              "Exit",
                                              "stack_chk_fail",
                                              "assert_fail",
                                              "cxa_throw",
                                              "cxa_rethrow",
                                              "Unwind_Resume",
                                              "cxa_bad_cast",
                                              "cxa_bad_typeid",
                                              "cxa_pure_virtual",
                                              "longjmp",
                                              "siglongjmp",
                                              "pthread_exit",
                                              "err",
                                              "errx",
                                              "chk_fail",
                                              "fortify_fail",
                                              "_ZSt9terminatev",
                                              "_ZSt17__throw_bad_allocv",
                                              "_ZSt20__throw_length_errorPKc",
                                              "_ZSt19__throw_logic_errorPKc",
                                              "_ZSt20__throw_out_of_rangePKc",
                                              "_ZSt24__throw_out_of_range_fmtPKcz",
                                              "_ZSt25__throw_bad_function_callv"};
  // The C++ library's throwing helpers: std::__throw_logic_error and the rest.
  if (raw.compare(0, 4, "_ZSt") == 0 && raw.find("__throw_") != std::string::npos) return true;
  return names.count(n) != 0;
}

// BADADDR stands for a target in a register or in memory. Check the instruction's id first: ret 8
// also has a single immediate operand, which is no address.
ea_t direct_target(const insn &i) {
  if (i.x86.op_count == 1 && i.x86.operands[0].type == X86_OP_IMM)
    return ea_t(i.x86.operands[0].imm);
  return BADADDR;
}

bool build_flow(func_t *pfn, decoder &dec, flow_graph *g) {
  std::map<ea_t, insn> seen;
  std::set<ea_t> leaders{pfn->startEA};
  std::map<ea_t, table_jump> tables;
  std::vector<ea_t> work{pfn->startEA};
  while (!work.empty()) {
    ea_t ea = work.back();
    work.pop_back();
    // Follows one straight path until it ends or meets code already decoded, which also makes
    // loops in the function terminate.
    while (seen.count(ea) == 0) {
      if (!owns(pfn, ea)) return fail(g, ea, "flow leaves the function");
      insn i;
      if (!dec.decode(ea, &i)) return fail(g, ea, "no instruction can be decoded here");
      // Must come before find_table, which looks the jump up in seen and walks back from it.
      seen[ea] = i;
      ea_t next = ea + i.size;
      const unsigned id = i.id;
      if (id == X86_INS_RET || id == X86_INS_HLT || id == X86_INS_UD2 || id == X86_INS_IRET ||
          id == X86_INS_IRETD)
        break;
      if (id == X86_INS_JMP) {
        ea_t t = direct_target(i);
        if (t == BADADDR) {
          table_jump tj;
          // The jump is left out of tables, and the second pass takes that absence to mean a tail
          // call.
          if (!find_table(seen, i, &tj)) break;  // an indirect tail call, if the stack is empty
          tables[ea] = tj;
          for (uint32 k = 0; k < tj.count; ++k) {
            ea_t c = get_long(tj.table + 4 * k) + tj.bias;
            // A single entry outside the function fails the whole lift, since it shows that the
            // table or its bound was misread or leads to code that cannot be followed.
            if (!owns(pfn, c)) return fail(g, ea, "a jump table entry outside the function");
            leaders.insert(c);
            work.push_back(c);
          }
          break;
        }
        if (!owns(pfn, t)) {
          func_t *other = get_func(t);
          // Only the first instruction of another function can be the target of a tail call.
          if (other == nullptr || other->startEA != t)
            return fail(g, ea, "a jump out of the function");
          break;  // tail call
        }
        leaders.insert(t);
        work.push_back(t);
        break;
      }
      if (is_jcc(id) || is_loop_insn(id)) {
        // These branch on ecx instead of the flags and have no block end of their own, so the
        // function is refused.
        if (is_loop_insn(id)) return fail(g, ea, "a loop instruction on ecx");
        ea_t t = direct_target(i);
        if (t == BADADDR || !owns(pfn, t)) return fail(g, ea, "a branch out of the function");
        // Both ways out start a block. The target waits in the worklist while this loop goes on
        // with the fall-through.
        leaders.insert(t);
        leaders.insert(next);
        work.push_back(t);
      }
      if (id == X86_INS_CALL) {
        ea_t t = direct_target(i);
        // What follows such a call may be padding or data, so it is not decoded unless something
        // else leads there.
        if (t != BADADDR && is_noreturn_name(callee_name(t))) break;
      }
      ea = next;
    }
  }
  // Blocks in address order; the entry block first.
  std::map<ea_t, int> index;
  g->insns.reserve(seen.size());
  for (auto &[ea, i] : seen) {
    if (!g->insns.empty()) {
      const insn &prev = g->insns.back();
      // Where an instruction does not start right at the end of the one before, a new block must
      // begin. For example, after a two-byte instruction at 0x10, one at 0x14 is a leader.
      if (prev.ea + prev.size != ea) leaders.insert(ea);
    }
    g->insns.push_back(i);
  }
  for (size_t k = 0; k < g->insns.size(); ++k) {
    const insn &i = g->insns[k];
    if (leaders.count(i.ea) != 0 || g->blocks.empty()) {
      // last is exclusive, so the previous block ends at the index where this one starts.
      if (!g->blocks.empty()) g->blocks.back().last = k;
      block b;
      b.start = i.ea;
      b.first = k;
      index[i.ea] = int(g->blocks.size());
      g->blocks.push_back(b);
    }
  }
  if (g->blocks.empty()) return fail(g, pfn->startEA, "no instructions");
  g->blocks.back().last = g->insns.size();
  for (size_t b = 0; b < g->blocks.size(); ++b) {
    block &bl = g->blocks[b];
    const insn &l = g->insns[bl.last - 1];
    ea_t next = l.ea + l.size;
    // at relies on the first pass having made every target a leader and decoded it; a missing one
    // would throw.
    auto to = [&](ea_t ea) { bl.succ.push_back(index.at(ea)); };
    const unsigned id = l.id;
    if (id == X86_INS_RET) {
      bl.end = block_end::ret;
    } else if (id == X86_INS_HLT || id == X86_INS_UD2 || id == X86_INS_IRET ||
               id == X86_INS_IRETD) {
      bl.end = block_end::stop;
    } else if (id == X86_INS_JMP) {
      ea_t t = direct_target(l);
      if (t == BADADDR && tables.count(l.ea) == 0) {
        bl.end = block_end::tailcall;
      } else if (t == BADADDR) {
        bl.end = block_end::table;
        const table_jump &tj = tables.at(l.ea);
        // Reads the entries with the same formula as the first pass. succ keeps one item per
        // index, so a block that serves several cases appears several times.
        for (uint32 k = 0; k < tj.count; ++k) to(get_long(tj.table + 4 * k) + tj.bias);
        bl.table_read = tj.read_ea;
        bl.table_index = tj.index;
      } else if (!owns(pfn, t)) {
        // The first pass has already checked that this target is the start of another function.
        bl.end = block_end::tailcall;
      } else {
        bl.end = block_end::jump;
        to(t);
      }
    } else if (is_jcc(id)) {
      bl.end = block_end::branch;
      to(direct_target(l));
      to(next);
    } else if (id == X86_INS_CALL && direct_target(l) != BADADDR &&
               is_noreturn_name(callee_name(direct_target(l)))) {
      bl.end = block_end::stop;
    } else {
      // The block was cut because a leader follows, but that leader must start exactly where the
      // last instruction ends.
      if (index.count(next) == 0) return fail(g, l.ea, "flow runs past the decoded code");
      bl.end = block_end::fall;
      to(next);
    }
  }
  // The entry block must be block 0.
  int entry = index.at(pfn->startEA);
  // Blocks are in address order, so a piece lying below the entry would come first. After the
  // swap, successors are renumbered to match: with entry 2, every 0 becomes 2 and every 2 becomes
  // 0.
  if (entry != 0) {
    std::swap(g->blocks[0], g->blocks[size_t(entry)]);
    for (block &bl : g->blocks)
      for (int &s : bl.succ) s = s == 0 ? entry : s == entry ? 0 : s;
  }
  // Predecessors are built after the swap, so they need no renumbering. A repeated successor gives
  // a repeated predecessor.
  for (size_t b = 0; b < g->blocks.size(); ++b)
    for (int s : g->blocks[b].succ) g->blocks[size_t(s)].pred.push_back(int(b));
  return true;
}

}  // namespace lifter
