// One block's instructions as operations on values. The stack pointer is always a frame
// address (entry base 0, or base 1 once the frame is realigned), so pushes, pops and
// adjustments move it exactly and every stack operand names a slot; slots hold values like
// registers until the code takes their address. Memory reads are kept as values until a
// store or call could change what they read; then they are saved first.
#include "decompiler/lifter/machine.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "decompiler/lifter/constants.hpp"
#include "funcs.hpp"
#include "name.hpp"

namespace lifter {

// The value location loc held when the function was entered: loc 0 to 7 is a register, 8 and up a
// frame slot. IN_ENTRY in base tells it from a value a block merely started with, and
// is_constant_value, fresh_count and the return handling all test that mark.
eptr entry_input(int loc) {
  expr e;
  e.k = ek::input;
  e.loc = loc;
  e.base = IN_ENTRY;
  return std::make_shared<const expr>(e);
}

eptr unset_input(int loc) {
  expr e;
  e.k = ek::input;
  e.loc = loc;
  e.base = IN_UNSET;
  return std::make_shared<const expr>(e);
}

// Holds for values that mean the same in every block: frame addresses, entry inputs and numbers
// marked as addresses. A plain number such as 5 gives false, and so does a null pointer.
bool is_constant_value(const eptr &e) {
  return e != nullptr && (e->k == ek::stackaddr || (e->k == ek::input && e->base == IN_ENTRY) ||
                          (e->k == ek::num && e->is_address));
}

// Interns a (base, offset) pair. The first new pair gets location 8 and sits at slots[0], the next
// gets 9, and later lookups return the same number, so a location can be turned back into its
// frame position through slots[loc - FIRST_SLOT]. A mere lookup creates the slot if it is new.
int machine_context::slot_loc(int base, int64_t off) {
  auto key = std::make_pair(base, off);
  auto it = slot_index.find(key);
  if (it != slot_index.end()) return it->second;
  int loc = FIRST_SLOT + int(slots.size());
  slots.push_back({base, off});
  slot_index[key] = loc;
  return loc;
}

// Keeps call_eas as long as stmts, so a statement id indexes both. BADADDR stays in place for
// everything but calls, for which call() fills in the address afterwards.
int machine_context::add_stmt(stmt s) {
  stmts.push_back(std::move(s));
  call_eas.push_back(BADADDR);
  return int(stmts.size()) - 1;
}

namespace {

// Abandons the run of the block by throwing lift_error, so callers need no result to hand back
// after it.
[[noreturn]] void fail(ea_t ea, const std::string &why) { throw lift_error{ea, why}; }

// Both type helpers take any width but 1 as 16 bits. The callers ask only for narrow parts: part()
// returns before this for width 4, and movzx and movsx have sources of 1 or 2 bytes.
const char *zext_type(int w) { return w == 1 ? "unsigned __int8" : "unsigned __int16"; }
const char *sext_type(int w) { return w == 1 ? "char" : "__int16"; }

// Stack addresses found inside a statement's values, except as the address a slot variable
// is read or written through.
void find_escapes(const eptr &e, std::set<std::pair<int, int64_t>> *out, bool under_load) {
  if (e == nullptr) return;
  if (e->k == ek::stackaddr && !under_load) out->insert({e->base, e->v});
  // Only a load directly at a frame address is exempt. In load(stackaddr) the address is skipped,
  // but in load(stackaddr + i) it sits inside a binop, so it is recorded: an index may reach other
  // parts of the frame.
  for (size_t i = 0; i < e->a.size(); ++i)
    find_escapes(e->a[i], out, e->k == ek::load && i == 0 && e->a[0]->k == ek::stackaddr);
}

class runner {
 public:
  // The runner keeps references to the context and to the input map, so both must outlive it. The
  // flags are copied because instructions overwrite them.
  runner(machine_context &m, int b, const std::map<int, eptr> &in, const flags_state &fl)
      : m_(m), b_(b), bl_(m.g.blocks[size_t(b)]), in_(in), flags_(fl) {
    st_.in = in;
  }

  block_state run() {
    for (int r = 0; r < 8; ++r) reg_[r] = start_value(r);
    // Instructions run in address-list order, each seeing the registers, slots and flags left by
    // the one before. ea_ is set first because emit and fail use it to tag statements and errors.
    for (size_t k = bl_.first; k < bl_.last; ++k) {
      ea_ = m_.g.insns[k].ea;
      // The switch index is captured before the table read is executed, since that instruction may
      // overwrite the index register, as in mov eax, [eax*4 + table].
      if (bl_.end == block_end::table && ea_ == bl_.table_read)
        st_.index = get_reg(bl_.table_index);
      step(m_.g.insns[k], k + 1 == bl_.last);
    }
    finish();
    return std::move(st_);
  }

 private:
  machine_context &m_;
  int b_;
  const block &bl_;
  const std::map<int, eptr> &in_;
  // Starts as the flags passed in, so a branch can use a comparison made in the preceding block,
  // and ends up in flags_out for the next one.
  flags_state flags_;
  block_state st_;
  eptr reg_[8];
  std::map<int, eptr> slot_;       // slot location -> value
  // Filled only by writes in this block; read_slot uses it to refuse a read that would need bytes
  // the last write did not supply.
  std::map<int, int> slot_width_;  // the width it was last written with
  std::set<int> fresh_;            // slots written since the last call: outgoing arguments
  eptr cdq_of_;                    // eax when cdq set edx from it
  ea_t ea_ = 0;

  // An entry in the input map wins. A null entry means the location varies between paths, so it
  // becomes an input of this block; a missing one means it is untouched since the function's
  // entry, where the stack pointer is offset 0 by definition.
  eptr start_value(int loc) {
    auto it = in_.find(loc);
    if (it != in_.end()) return it->second != nullptr ? it->second : input(loc);
    if (loc == ESP) return stackaddr(0, 0);
    return entry_input(loc);  // untouched on every path here: still the entry's value
  }

  // A slot whose address is taken makes everything above it in the same frame memory too, since a
  // pointer may run upwards through an array. With (0, -40) taken, offsets -36 and -4 count as
  // memory, while -44 stays a value. For base 0 this stops below offset 0, so the return address
  // and the arguments are not covered.
  bool addressed(int base, int64_t off) const {
    for (const auto &e : m_.addressed)
      if (e.first == base && e.second <= off && (base == 1 || off < 0)) return true;
    return false;
  }

  // Must follow each change of the stack pointer by pushes, pops or adjustments, so that lowest
  // gives the depth of the frame. Offsets from a realigned base are left out, because their
  // distance from the entry is unknown.
  void note_esp() {
    const eptr &sp = reg_[ESP];
    if (sp->k != ek::stackaddr) fail(ea_, "the stack pointer cannot be followed");
    if (sp->base == 0 && sp->v < m_.lowest) m_.lowest = sp->v;
  }

  // Appends a statement to both the function's list and this block's order. Frame addresses in it
  // are noted as escaped first, before the statement is moved away.
  int emit(stmt s) {
    s.ea = ea_;
    find_escapes(s.lhs, &m_.escaped, false);
    find_escapes(s.rhs, &m_.escaped, false);
    int id = m_.add_stmt(std::move(s));
    st_.stmts.push_back(id);
    return id;
  }

  // Memory may change: values that read it are saved first. A store to [base + c] of width
  // w leaves alone a read of [base + d] that does not overlap it.
  void clobber(const eptr &store = nullptr, int width = 0) {
    // Replaces a value that reads memory with the result of a snapshot statement placed before
    // whatever changes memory. Without a store given, every value with a load is saved; with one,
    // only those the store may overlap.
    auto save = [&](eptr &v, int loc) {
      if (v == nullptr || !has_load(v)) return;
      if (store != nullptr && !may_alias(v, store, width)) return;
      stmt s;
      s.k = stmt_kind::snapshot;
      s.rhs = v;
      s.loc = loc;
      v = result(emit(std::move(s)));
    };
    // The stack pointer is skipped because it is a frame address and holds no load.
    for (int r = 0; r < 8; ++r)
      if (r != ESP) save(reg_[r], r);
    for (auto &[loc, v] : slot_) save(v, loc);
    // Flags hold expressions as well: after cmp [p], 0 a store may come before the branch, which
    // must still test the old contents. They belong to no register, hence location -1.
    if (flags_.k != flags_state::none) {
      save(flags_.a, -1);
      save(flags_.b, -1);
    }
  }

  // Peels one constant off an address: p + 8 gives p and 8, p - 4 gives p and -4, anything else
  // gives itself and 0. Both outputs are set on each path.
  static void split(const eptr &a, eptr *base, int64_t *off) {
    int64_t c;
    if (a->k == ek::binop && (a->text == "+" || a->text == "-") && is_num(a->a[1], &c)) {
      *base = a->a[0];
      *off = a->text == "+" ? c : -c;
      return;
    }
    *base = a;
    *off = 0;
  }

  // Two accesses are apart only if their bases are the same expression and their byte ranges do
  // not meet. For a 4-byte store at p + 8, a 4-byte read at p + 4 is apart since 4 + 4 <= 8, but
  // one at p + 6 overlaps. Different bases count as overlapping.
  static bool may_alias(const eptr &v, const eptr &store, int width) {
    if (v->k == ek::load) {
      eptr b1, b2;
      int64_t o1, o2;
      split(v->a[0], &b1, &o1);
      split(store, &b2, &o2);
      bool apart = same(b1, b2) && (o1 + v->width <= o2 || o2 + width <= o1);
      if (!apart) return true;
    }
    // Loads nested deeper, even inside another load's address, are checked as well, because a
    // change to any of them changes the whole value.
    for (const eptr &x : v->a)
      if (may_alias(x, store, width)) return true;
    return false;
  }

  // Registers.
  eptr part(const eptr &v, int shift, int width) {
    if (width == 4) return v;
    // Undoes the merge set_reg builds: reading al right after a write to al gives back the written
    // value instead of a masked expression of the whole register. The width must match, so reading
    // ax after a write to al does not take this path.
    if (shift == 0 && v->k == ek::binop && v->text == "|" && v->width == width &&
        v->a[1]->k == ek::cast)
      return v->a[1]->a[0];
    int64_t n;
    // Constants are cut at once, with shift counted in bytes: reading ah of 0x1234 gives (0x1234
    // >> 8) & 0xFF = 0x12.
    if (is_num(v, &n)) return num(int64_t(uint64_t(n) >> (8 * shift)) & ((1LL << (8 * width)) - 1));
    if (v->k == ek::load && v->width == width) return v;
    eptr x = shift == 0 ? v : binop(">>", cast("unsigned int", v), num(8 * shift));
    return cast(zext_type(width), x);
  }

  eptr get_reg(unsigned r) {
    reg_part p = gpr(r);
    if (p.reg < 0) fail(ea_, "a register the lifter does not model");
    return part(reg_[p.reg], p.shift, p.width);
  }

  void set_reg(unsigned r, eptr v) {
    reg_part p = gpr(r);
    if (p.reg < 0) fail(ea_, "a register the lifter does not model");
    // Everything about frame slots relies on the stack pointer being a known frame address, so a
    // partial write or any other kind of value ends the lift here.
    if (p.reg == ESP && (p.width != 4 || v->k != ek::stackaddr))
      fail(ea_, "the stack pointer cannot be followed");
    if (p.width == 4) {
      // The first frame address put in ebp is taken as the frame pointer and later ones do not
      // replace it. After push ebp and mov ebp, esp this records base 0, offset -4.
      if (p.reg == 5 && v->k == ek::stackaddr && m_.ebp_base < 0) {
        m_.ebp_base = v->base;  // a frame pointer: slots also read from it
        m_.ebp_off = v->v;
      }
      reg_[p.reg] = std::move(v);
      if (p.reg == ESP) note_esp();
      return;
    }
    if (p.shift != 0) fail(ea_, "a write to a high byte register");
    // A narrow write leaves the upper bits as they were, so the new value is (old & keep) |
    // zero-extended v. The expression's width is set to the written width, which is the mark
    // part() looks for to get v back.
    int64_t keep = p.width == 1 ? int64_t(0xFFFFFF00) : int64_t(0xFFFF0000);
    expr merged;
    merged.k = ek::binop;
    merged.text = "|";
    merged.width = p.width;
    merged.a = {binop("&", reg_[p.reg], num(keep)), cast(zext_type(p.width), std::move(v))};
    reg_[p.reg] = std::make_shared<const expr>(merged);
  }

  // Addresses and memory operands.
  eptr address(const cs_x86_op &o) {
    // Builds base + index * scale + displacement without reading memory. A register holding a
    // frame address plus a constant stays a frame address through add, which is how [esp+8] or
    // [ebp-4] comes to name a slot.
    const x86_op_mem &mm = o.mem;
    eptr a;
    if (mm.base != X86_REG_INVALID) a = get_reg(mm.base);
    if (mm.index != X86_REG_INVALID) {
      eptr i = get_reg(mm.index);
      if (mm.scale != 1) i = binop("*", i, num(mm.scale));
      a = a == nullptr ? i : add(a, i);
    }
    // With neither base nor index the displacement is the whole address, so it names a global.
    if (a == nullptr) return global_address(ea_t(mm.disp));
    return add(a, num(mm.disp));
  }

  bool segment_prefixed(const cs_x86_op &o) const {
    return o.mem.segment == X86_REG_GS || o.mem.segment == X86_REG_FS;
  }

  eptr read_mem(const cs_x86_op &o, int width, const std::string &type = "") {
    if (segment_prefixed(o)) {
      // Only a 4-byte read at a fixed offset can be written with the intrinsic, which takes the
      // offset alone: gs:[0x14] becomes __readgsdword(0x14).
      if (o.mem.base != X86_REG_INVALID || o.mem.index != X86_REG_INVALID || width != 4)
        fail(ea_, "a segment-relative operand the lifter cannot express");
      expr c;
      c.k = ek::call;
      c.a = {named(o.mem.segment == X86_REG_GS ? "__readgsdword" : "__readfsdword"),
             num(o.mem.disp, true)};
      return std::make_shared<const expr>(c);
    }
    eptr a = address(o);
    // A frame address becomes a slot's value only while no address-taken range covers it;
    // otherwise a pointer could have changed it, so it stays a load.
    if (a->k == ek::stackaddr && !addressed(a->base, a->v)) return read_slot(a->base, a->v, width);
    return load(a, width, type);
  }

  eptr read_slot(int base, int64_t off, int width) {
    int loc = m_.slot_loc(base, off);
    // A narrower read takes the low bytes through part(). A wider one would mix in bytes from
    // outside the last write, which the slot model does not hold.
    auto w = slot_width_.find(loc);
    if (w != slot_width_.end() && w->second < width)
      fail(ea_, "a stack slot read wider than it was written");
    auto it = slot_.find(loc);
    eptr v = it != slot_.end() ? it->second : start_value(loc);
    // Remembering the starting value makes a later read agree with this one and lets finish()
    // compare the slot against its start.
    if (it == slot_.end()) slot_[loc] = v;
    return part(v, 0, width);
  }

  void write_slot(int base, int64_t off, int width, eptr v, bool push) {
    // A write into an address-taken range becomes a real store, after all values that read memory
    // are saved. Pushes go round this, so an outgoing argument is still found as a slot value by
    // stack_args.
    if (!push && addressed(base, off)) {
      clobber();
      stmt s;
      s.k = stmt_kind::store;
      s.lhs = load(stackaddr(base, off), width);
      s.rhs = std::move(v);
      emit(std::move(s));
      return;
    }
    int loc = m_.slot_loc(base, off);
    slot_[loc] = std::move(v);
    slot_width_[loc] = width;
    // Marks the slot as a possible argument of the next call; call() clears the set and a pop
    // takes its slot out.
    fresh_.insert(loc);
  }

  void write_mem(const cs_x86_op &o, int width, eptr v) {
    if (segment_prefixed(o)) fail(ea_, "a segment-relative store");
    eptr a = address(o);
    if (a->k == ek::stackaddr) return write_slot(a->base, a->v, width, std::move(v), false);
    // Values that may read the target are saved before the store is emitted, so their snapshots
    // come earlier in the statement order.
    clobber(a, width);
    stmt s;
    s.k = stmt_kind::store;
    s.lhs = load(a, width);
    s.rhs = std::move(v);
    emit(std::move(s));
  }

  eptr read(const cs_x86_op &o, int width) {
    switch (o.type) {
      case X86_OP_REG:
        return get_reg(o.reg);
      case X86_OP_IMM:
        // Only a 32-bit immediate can be an address, so only that width goes through
        // constant_value; narrower ones are plain numbers.
        return width == 4 ? constant_value(uint32(o.imm)) : num(o.imm);
      case X86_OP_MEM:
        return read_mem(o, width);
      default:
        fail(ea_, "an operand the lifter does not model");
    }
  }

  void write(const cs_x86_op &o, eptr v) {
    if (o.type == X86_OP_REG) return set_reg(o.reg, std::move(v));
    if (o.type == X86_OP_MEM) return write_mem(o, o.size, std::move(v));
    fail(ea_, "an operand the lifter does not model");
  }

  // Flags and conditions.
  void set_flags(flags_state::kind k, eptr a, eptr b, bool logic) {
    flags_.k = k;
    flags_.a = std::move(a);
    flags_.b = std::move(b);
    flags_.logic = logic;
  }

  // Turns the last flag-setting operation and a jump id into a C condition. For cmp the operands
  // are compared directly; for test and other results the value left behind is compared with zero,
  // and conditions that would need a carry or overflow no one recorded are refused.
  eptr condition(unsigned id) {
    const flags_state &f = flags_;
    if (f.k == flags_state::none) fail(ea_, "a condition whose flags the lifter did not see set");
    auto u = [](const eptr &x) { return cast("unsigned int", x); };
    if (f.k == flags_state::cmp) {
      const eptr &a = f.a, &b = f.b;
      switch (id) {
        case X86_INS_JE:
          return binop("==", a, b);
        case X86_INS_JNE:
          return binop("!=", a, b);
        case X86_INS_JL:
          return binop("<", a, b);
        case X86_INS_JLE:
          return binop("<=", a, b);
        case X86_INS_JG:
          return binop(">", a, b);
        case X86_INS_JGE:
          return binop(">=", a, b);
        case X86_INS_JB:
          // One unsigned operand is enough for an unsigned comparison, because C converts the
          // other 32-bit operand to match.
          return binop("<", u(a), b);
        case X86_INS_JBE:
          return binop("<=", u(a), b);
        case X86_INS_JA:
          return binop(">", u(a), b);
        case X86_INS_JAE:
          return binop(">=", u(a), b);
        case X86_INS_JS:
          return binop("<", sub(a, b), num(0));
        case X86_INS_JNS:
          return binop(">=", sub(a, b), num(0));
        default:
          break;
      }
      fail(ea_, "a condition the lifter cannot express");
    }
    // test eax, eax tests eax itself, so je reads !eax; test eax, 4 reads (eax & 4) == 0. A value
    // that is not an operator expression is likewise printed bare instead of against 0.
    eptr r = f.k == flags_state::test ? (same(f.a, f.b) ? f.a : binop("&", f.a, f.b)) : f.a;
    bool bare = f.k == flags_state::test ? same(f.a, f.b) : r->k != ek::binop;
    switch (id) {
      case X86_INS_JE:
        return bare ? unop("!", r) : binop("==", r, num(0));
      case X86_INS_JNE:
        return bare ? r : binop("!=", r, num(0));
      case X86_INS_JS:
        return binop("<", r, num(0));
      case X86_INS_JNS:
        return binop(">=", r, num(0));
      default:
        break;
    }
    // Logic operations clear carry and overflow, so signed conditions depend on the sign and zero
    // of the result alone, and "above" shrinks to nonzero, "below or equal" to zero. Addition,
    // shifts, inc, dec and neg do not get here with logic set.
    if (f.logic || f.k == flags_state::test) {
      switch (id) {
        case X86_INS_JL:
          return binop("<", r, num(0));
        case X86_INS_JGE:
          return binop(">=", r, num(0));
        case X86_INS_JLE:
          return binop("<=", r, num(0));
        case X86_INS_JG:
          return binop(">", r, num(0));
        case X86_INS_JA:
          return binop("!=", r, num(0));
        case X86_INS_JBE:
          return binop("==", r, num(0));
        default:
          break;
      }
    }
    fail(ea_, "a condition the lifter cannot express");
  }

  // Maps setcc and cmovcc to the jump with the same condition, so condition() has one set of ids
  // to handle. 0 means the instruction is neither.
  unsigned jcc_of_set(unsigned id) const {
    switch (id) {
      case X86_INS_SETE:
        return X86_INS_JE;
      case X86_INS_SETNE:
        return X86_INS_JNE;
      case X86_INS_SETL:
        return X86_INS_JL;
      case X86_INS_SETLE:
        return X86_INS_JLE;
      case X86_INS_SETG:
        return X86_INS_JG;
      case X86_INS_SETGE:
        return X86_INS_JGE;
      case X86_INS_SETB:
        return X86_INS_JB;
      case X86_INS_SETBE:
        return X86_INS_JBE;
      case X86_INS_SETA:
        return X86_INS_JA;
      case X86_INS_SETAE:
        return X86_INS_JAE;
      case X86_INS_SETS:
        return X86_INS_JS;
      case X86_INS_SETNS:
        return X86_INS_JNS;
      case X86_INS_CMOVE:
        return X86_INS_JE;
      case X86_INS_CMOVNE:
        return X86_INS_JNE;
      case X86_INS_CMOVL:
        return X86_INS_JL;
      case X86_INS_CMOVLE:
        return X86_INS_JLE;
      case X86_INS_CMOVG:
        return X86_INS_JG;
      case X86_INS_CMOVGE:
        return X86_INS_JGE;
      case X86_INS_CMOVB:
        return X86_INS_JB;
      case X86_INS_CMOVBE:
        return X86_INS_JBE;
      case X86_INS_CMOVA:
        return X86_INS_JA;
      case X86_INS_CMOVAE:
        return X86_INS_JAE;
      case X86_INS_CMOVS:
        return X86_INS_JS;
      case X86_INS_CMOVNS:
        return X86_INS_JNS;
      default:
        return 0;
    }
  }

  // Calls.
  std::vector<eptr> stack_args(int64_t from, size_t count) {
    std::vector<eptr> args;
    const eptr &sp = reg_[ESP];
    // Argument k is read at esp + from + 4k. The return address a call pushes is not modelled, so
    // from is 0 there and 4 for a tail jump.
    for (size_t k = 0; k < count; ++k)
      args.push_back(read_slot(sp->base, sp->v + from + 4 * int64_t(k), 4));
    return args;
  }

  size_t fresh_count(int64_t from) {
    const eptr &sp = reg_[ESP];
    size_t n = 0;
    while (true) {
      // Looks the slot up without creating it and stops at the first one not written since the
      // last call. After push esi, push 2, push 1 the count is 2: the third slot still holds the
      // esi of the function's entry, which is a saved register.
      auto it = m_.slot_index.find({sp->base, sp->v + from + 4 * int64_t(n)});
      if (it == m_.slot_index.end() || fresh_.count(it->second) == 0) break;
      // A register saved at the entry is no argument.
      auto v = slot_.find(it->second);
      if (v != slot_.end() && v->second->k == ek::input && v->second->base == IN_ENTRY &&
          v->second->loc < FIRST_SLOT)
        break;
      ++n;
    }
    return n;
  }

  // Fits an argument to its declared parameter: unsigned constants are marked as such, and pointer
  // parameters get a cast unless the argument is already a number or a named address. Without a
  // parameter the argument passes unchanged.
  eptr typed_arg(const eptr &a, const param *p) {
    if (p == nullptr) return a;
    int64_t v;
    if (is_num(a, &v)) {
      if (p->is_unsigned) return num(v, true);
      return a;
    }
    if (p->pointer && a->k == ek::num) return a;  // a string or an address by name
    if (p->pointer) return cast(p->type, a);
    return a;
  }

  std::string proto_text(const std::string &cc, size_t nargs) {
    // The return type is left as the token @RET@. Two arguments with __cdecl give "@RET@ (__cdecl
    // *)(int, int)"; each argument counts as an int.
    std::string s = "@RET@ (" + cc + " *)(";
    for (size_t i = 0; i < nargs; ++i) s += i == 0 ? "int" : ", int";
    return s + ")";
  }

  // Collects the arguments from the slots, settles how much stack the callee pops, saves values
  // that read memory, then emits the call and resets the registers a call may change. A tail call
  // also supplies the block's return value.
  void call(const insn &i, bool tail) {
    const cs_x86_op &o = i.x86.operands[0];
    int64_t from = tail ? 4 : 0;  // a jump leaves the return address on the stack
    expr c;
    c.k = ek::call;
    callee_info unknown;
    const callee_info *ci = &unknown;
    ea_t target = direct_target(i);
    if (target != BADADDR) ci = &m_.callees.lookup(target);
    // The position-independent code's helper leaves its return address in a register.
    if (!tail && ci->pc_thunk_reg >= 0 && ci->pc_thunk_reg != ESP) {
      // Such a helper yields the address of the next instruction, so the register becomes that
      // constant. No statement is emitted and nothing else changes.
      reg_[ci->pc_thunk_reg] = address_num(i.ea + i.size);
      return;
    }
    // Recognises the helper by name when the table does not mark it: 19 characters of prefix and
    // two naming the register. The regs array follows register numbering, so "bx" sets reg_[3].
    if (!tail && target != BADADDR && ci->name.compare(0, 19, "__x86.get_pc_thunk.") == 0 &&
        ci->name.size() == 21) {
      static const char *regs[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
      for (int r = 0; r < 8; ++r)
        if (r != ESP && ci->name.compare(19, 2, regs[r]) == 0) {
          reg_[r] = address_num(i.ea + i.size);
          return;
        }
    }
    size_t count;
    if (ci->has_proto) {
      // A thiscall's first parameter arrives in ecx, so it is taken off the number read from the
      // stack.
      count = ci->params.size() - (ci->thiscall && !ci->params.empty() ? 1 : 0);
      // The fixed parameters are the least a variadic call has: with one declared and three fresh
      // slots, three are passed.
      if (ci->varargs) count = std::max(count, fresh_count(from));
    } else {
      count = fresh_count(from);
    }
    std::vector<eptr> args;
    // With ecx placed first, args[k] lines up with params[k] when the types are applied below.
    if (ci->thiscall) args.push_back(reg_[1]);
    for (eptr &a : stack_args(from, count)) args.push_back(std::move(a));
    int purge = ci->purge;
    if (!ci->purge_known && !tail && count >= 1) {
      const eptr &first = args[ci->thiscall ? 1 : 0];
      // The first stack argument is tested: a frame address, or the value this function itself
      // received at entry offset 4. The call is recorded once as a candidate and is given a 4-byte
      // pop only if its address is in assumed_purge.
      bool hidden_pointer =
          first->k == ek::stackaddr ||
          (first->k == ek::input && first->loc == m_.slot_loc(0, 4) && first->base == IN_ENTRY);
      if (m_.assumed_purge.count(i.ea) != 0)
        purge = 4;
      else if (hidden_pointer && std::find(m_.purge_candidates.begin(), m_.purge_candidates.end(),
                                           i.ea) == m_.purge_candidates.end())
        m_.purge_candidates.push_back(i.ea);
    }
    for (size_t k = 0; k < args.size(); ++k)
      args[k] =
          typed_arg(args[k], ci->has_proto && k < ci->params.size() ? &ci->params[k] : nullptr);
    if (target != BADADDR) {
      c.a.push_back(named(ci->name));
    } else {
      eptr t = o.type == X86_OP_MEM ? read_mem(o, 4) : read(o, 4);
      std::string fp = proto_text(ci->thiscall ? "__thiscall" : "__cdecl", args.size());
      // A callee read from memory is printed through a pointer to a function pointer, so the load
      // gets the type with one more star: "(__cdecl *)(int)" becomes "(__cdecl **)(int)". Any
      // other target is cast to the function pointer type.
      if (t->k == ek::load)
        t = load(t->a[0], 4, fp.substr(0, fp.find("*)")) + "**)" + fp.substr(fp.find("*)") + 2));
      else
        t = cast(fp, t);
      c.a.push_back(t);
    }
    for (eptr &a : args) c.a.push_back(std::move(a));
    // The callee may write any memory, so pending reads must be saved ahead of the call statement.
    // The arguments are already part of the call expression and are not replaced.
    clobber();
    stmt s;
    s.k = stmt_kind::call;
    s.rhs = std::make_shared<const expr>(c);
    s.loc = 0;
    int id = emit(std::move(s));
    m_.call_eas[size_t(id)] = i.ea;
    {
      // The id is known only once the statement is added, so the expression is copied, given the
      // id and put back; expressions are shared as const and cannot be changed in place.
      expr withid = *m_.stmts[size_t(id)].rhs;
      withid.id = id;
      m_.stmts[size_t(id)].rhs = std::make_shared<const expr>(withid);
    }
    // eax holds the call's result unless the prototype says void. ecx and edx do not survive a
    // call under the usual 32-bit conventions, so a later use must not see their old values.
    reg_[0] = ci->has_proto && ci->returns_void ? undef(0) : result(id);
    reg_[1] = undef(1);
    reg_[2] = undef(2);
    // Slots filled for this call must not be counted as arguments of the next one.
    fresh_.clear();
    if (tail) {
      st_.ret = reg_[0]->k == ek::undef ? nullptr : reg_[0];
      st_.ret_call = id;
      return;
    }
    // The callee's own clean-up moves the stack pointer up: with purge 4, offset -12 becomes -8. A
    // tail call has returned above, since the frame is already gone.
    if (purge != 0) {
      reg_[ESP] = add(reg_[ESP], num(purge));
      note_esp();
    }
  }

  // Instructions without C.
  void opaque(const insn &i) {
    // What the instruction does to memory is unknown, so pending reads are saved before its text
    // is emitted.
    clobber();
    stmt s;
    s.k = stmt_kind::asm_text;
    s.text = i.text;
    emit(std::move(s));
    std::set<int> written;
    for (uint16_t r : i.writes) {
      reg_part p = gpr(r);
      if (p.reg == ESP) fail(i.ea, "an instruction that moves the stack pointer: " + i.text);
      if (p.reg >= 0) written.insert(p.reg);
    }
    // Each written register gets one opaque statement and becomes its result, so later uses refer
    // to the instruction's output. Writing only al still replaces all of eax; the set drops
    // repeats.
    for (int r : written) {
      stmt d;
      d.k = stmt_kind::opaque;
      d.loc = r;
      reg_[r] = result(emit(std::move(d)));
    }
  }

  // gcc's inline memset of n bytes at a: the first and last dwords stored, then rep stosd
  // over the aligned middle: edi = (a + 4) & -4, ecx = (a - edi + n) >> 2.
  bool aligned_fill(int64_t *n_out, eptr *a_out) {
    // With a = 0x1001 and n = 10, edi is 0x1005 & -4 = 0x1004 and ecx is (-3 + 10) >> 2 = 1. The
    // edge stores cover 0x1001-0x1004 and 0x1007-0x100A, the fill 0x1004-0x1007. Both registers
    // must match this shape exactly before n and a are set.
    const eptr &d = reg_[7], &c = reg_[1];
    if (d->k != ek::binop || d->text != "&" || !same(d->a[1], num(-4))) return false;
    eptr a = add(d->a[0], num(-4));
    if (c->k != ek::binop || c->text != ">>" || !same(c->a[1], num(2))) return false;
    const eptr &u = c->a[0];
    if (u->k != ek::cast || u->a[0]->k != ek::binop || u->a[0]->text != "+") return false;
    const eptr &sum = u->a[0];
    int64_t n;
    if (!is_num(sum->a[1], &n) || !same(sum->a[0], binop("-", a, d))) return false;
    *n_out = n;
    *a_out = a;
    return true;
  }

  bool drop_edge_stores(const eptr &a, int64_t n, const eptr &val) {
    int first = -1, last = -1;
    // Walks back over the stores at the end of the block and stops at the first other statement.
    // Both the store at a and the one at a + n - 4 must write the fill value; unless both are
    // found, nothing is removed.
    for (size_t k = st_.stmts.size(); k-- > 0;) {
      const stmt &s = m_.stmts[size_t(st_.stmts[k])];
      if (s.k != stmt_kind::store) break;
      if (s.lhs->width != 4 || !same(s.rhs, val)) continue;
      if (same(s.lhs->a[0], a)) first = int(k);
      if (same(s.lhs->a[0], add(a, num(n - 4)))) last = int(k);
    }
    if (first < 0 || last < 0) return false;
    // The later position goes first so the earlier index still holds. Only this block's order
    // loses the entries; the statements keep their ids in the context.
    st_.stmts.erase(st_.stmts.begin() + std::max(first, last));
    st_.stmts.erase(st_.stmts.begin() + std::min(first, last));
    return true;
  }

  void string_op(const insn &i) {
    bool dword = i.id == X86_INS_STOSD || i.id == X86_INS_MOVSD;
    bool byte = i.id == X86_INS_STOSB || i.id == X86_INS_MOVSB;
    // Only repeated byte and dword forms have a library-like equivalent; all others become
    // assembly text.
    if (!i.rep || (!dword && !byte)) return opaque(i);
    eptr count = reg_[1], dst = reg_[7];
    eptr bytes = dword ? binop("*", count, num(4)) : count;
    int64_t n;
    // A constant count is folded to bytes here: ecx = 8 with stosd gives 32.
    if (is_num(count, &n)) bytes = num(dword ? 4 * n : n, true);
    clobber();
    stmt s;
    if (i.id == X86_INS_STOSD || i.id == X86_INS_STOSB) {
      int64_t v;
      eptr val = reg_[0];
      if (dword) {
        // memset repeats one byte, so a dword fill qualifies only if its four bytes are equal:
        // 0x20202020 equals 0x20 * 0x01010101 and becomes the byte 0x20, while 0x00000020 does not
        // qualify.
        if (!is_num(val, &v) || (uint32(v) & 0xFF) * 0x01010101u != uint32(v)) return opaque(i);
        int64_t n;
        eptr a;
        if (aligned_fill(&n, &a) && drop_edge_stores(a, n, val)) {
          dst = a;
          bytes = num(n, true);
        }
        val = num(uint32(v) & 0xFF);
      } else {
        val = part(val, 0, 1);
      }
      s.k = stmt_kind::memset;
      s.lhs = dst;
      s.rhs = val;
      s.text = "";
      expr c;
      c.k = ek::call;
      c.a = {named("memset"), cast("void *", dst), val, bytes};
      s.rhs = std::make_shared<const expr>(c);
    } else {
      s.k = stmt_kind::qmemcpy;
      expr c;
      c.k = ek::call;
      c.a = {named("qmemcpy"), cast("void *", dst), cast("const void *", reg_[6]), bytes};
      s.rhs = std::make_shared<const expr>(c);
      reg_[6] = add(reg_[6], bytes);
    }
    emit(std::move(s));
    // The pointers are moved upwards, as with the direction flag clear, and rep runs ecx down to
    // 0.
    reg_[7] = add(dst, bytes);
    reg_[1] = num(0);
  }

  void arith(const insn &i, const std::string &op) {
    const cs_x86_op &d = i.x86.operands[0], &s = i.x86.operands[1];
    int w = d.size;
    if (d.type == X86_OP_REG && gpr(d.reg).reg == ESP) {
      eptr v = read(s, 4);
      int64_t n;
      // Only constant adjustments keep the stack pointer a known frame address; a variable amount,
      // as for alloca, ends the lift.
      if (!is_num(v, &n)) fail(i.ea, "the stack pointer cannot be followed");
      if (op == "&") {
        // Realignment: a new frame base whose offsets the code then uses alone.
        reg_[ESP] = stackaddr(1, 0);
        m_.realigned = true;
        return;
      }
      if (op != "+" && op != "-") fail(i.ea, "the stack pointer cannot be followed");
      reg_[ESP] = add(reg_[ESP], num(op == "+" ? n : -n));
      note_esp();
      return;
    }
    if ((op == "^" || op == "-") && d.type == X86_OP_REG && s.type == X86_OP_REG &&
        d.reg == s.reg) {
      // xor or sub of a register with itself is 0 whatever it held, so the old value is not read
      // and does not become an input of the block.
      write(d, num(0));
      set_flags(flags_state::result, num(0), nullptr, true);
      return;
    }
    eptr a = read(d, w), b = read(s, w);
    eptr r;
    if (op == "+")
      r = add(a, b);
    else if (op == "-")
      r = sub(a, b);
    else
      r = binop(op, a, b);
    write(d, r);
    if (op == "-")
      set_flags(flags_state::cmp, a, b, false);
    else
      set_flags(flags_state::result, r, nullptr, op != "+");
  }

  void shift(const insn &i, const std::string &op, bool unsigned_right) {
    const cs_x86_op &d = i.x86.operands[0];
    eptr a = read(d, d.size);
    // The form with a single operand shifts by 1.
    eptr n = i.x86.op_count > 1 ? read(i.x86.operands[1], 1) : num(1);
    // In C the operand's type picks the kind of right shift, so shr needs the cast to fill with
    // zeros while sar keeps the signed value.
    if (unsigned_right) a = cast("unsigned int", a);
    eptr r = binop(op, a, n);
    write(d, r);
    set_flags(flags_state::result, r, nullptr, false);
  }

  void step(const insn &i, bool last) {
    const cs_x86 &x = i.x86;
    const cs_x86_op *o = x.operands;
    switch (i.id) {
      case X86_INS_NOP:
      case X86_INS_ENDBR32:
      case X86_INS_FNOP:
        return;
      case X86_INS_XCHG:
        if (o[0].type == X86_OP_REG && o[1].type == X86_OP_REG) {
          if (o[0].reg == o[1].reg) return;
          eptr a = read(o[0], o[0].size), b = read(o[1], o[1].size);
          write(o[0], b);
          write(o[1], a);
          return;
        }
        return opaque(i);
      case X86_INS_MOV:
        // Moves to or from registers gpr() does not know, such as segment registers, are kept as
        // assembly text instead of failing the lift.
        if (o[0].type == X86_OP_REG && gpr(o[0].reg).reg < 0) return opaque(i);
        if (o[1].type == X86_OP_REG && gpr(o[1].reg).reg < 0) return opaque(i);
        return write(o[0], read(o[1], o[0].size));
      case X86_INS_MOVZX:
      case X86_INS_MOVSX: {
        bool sx = i.id == X86_INS_MOVSX;
        int w = o[1].size;
        eptr v;
        if (o[1].type == X86_OP_MEM) {
          eptr a = address(o[1]);
          if (a->k == ek::stackaddr && !addressed(a->base, a->v))
            v = cast(sx ? sext_type(w) : zext_type(w), read_slot(a->base, a->v, w));
          else
            v = load(a, w, std::string(sx ? sext_type(w) : zext_type(w)) + " *");
        } else {
          v = cast(sx ? sext_type(w) : zext_type(w), read(o[1], w));
          if (v->a[0]->k == ek::cast) v = cast(v->text, v->a[0]->a[0]);
        }
        return write(o[0], v);
      }
      case X86_INS_LEA:
        return write(o[0], address(o[1]));
      case X86_INS_PUSH: {
        // The operand is read before esp moves, since push [esp+4] addresses memory through the
        // old stack pointer.
        eptr v = read(o[0], 4);
        reg_[ESP] = add(reg_[ESP], num(-4));
        note_esp();
        write_slot(reg_[ESP]->base, reg_[ESP]->v, 4, v, true);
        return;
      }
      case X86_INS_POP: {
        eptr v = read_slot(reg_[ESP]->base, reg_[ESP]->v, 4);
        // A popped slot is no longer an outgoing argument. The destination is written last, after
        // esp has moved up, which is also the order the processor uses for a destination addressed
        // through esp.
        fresh_.erase(m_.slot_loc(reg_[ESP]->base, reg_[ESP]->v));
        reg_[ESP] = add(reg_[ESP], num(4));
        note_esp();
        return write(o[0], v);
      }
      case X86_INS_LEAVE: {
        if (reg_[5]->k != ek::stackaddr) fail(i.ea, "leave without a frame pointer");
        // After push ebp and mov ebp, esp, ebp is offset -4: esp takes that, ebp gets the saved
        // value back from the slot, and esp ends at 0, ready for ret.
        reg_[ESP] = reg_[5];
        reg_[5] = read_slot(reg_[ESP]->base, reg_[ESP]->v, 4);
        reg_[ESP] = add(reg_[ESP], num(4));
        note_esp();
        return;
      }
      case X86_INS_ADD:
        return arith(i, "+");
      case X86_INS_SUB:
        return arith(i, "-");
      case X86_INS_AND:
        return arith(i, "&");
      case X86_INS_OR:
        return arith(i, "|");
      case X86_INS_XOR:
        return arith(i, "^");
      case X86_INS_INC:
      case X86_INS_DEC: {
        eptr r = add(read(o[0], o[0].size), num(i.id == X86_INS_INC ? 1 : -1));
        write(o[0], r);
        set_flags(flags_state::result, r, nullptr, false);
        return;
      }
      case X86_INS_NEG:
      case X86_INS_NOT: {
        eptr r = unop(i.id == X86_INS_NEG ? "-" : "~", read(o[0], o[0].size));
        write(o[0], r);
        set_flags(flags_state::result, r, nullptr, i.id == X86_INS_NOT);
        return;
      }
      case X86_INS_IMUL:
        if (x.op_count == 2) return write(o[0], binop("*", read(o[0], 4), read(o[1], 4)));
        if (x.op_count == 3) return write(o[0], binop("*", read(o[1], 4), read(o[2], 4)));
        // The one-operand form produces 64 bits in edx:eax, which these 32-bit values do not
        // express.
        return opaque(i);
      case X86_INS_SHL:
      case X86_INS_SAL:
        return shift(i, "<<", false);
      case X86_INS_SHR:
        return shift(i, ">>", true);
      case X86_INS_SAR:
        return shift(i, ">>", false);
      case X86_INS_CMP:
        set_flags(flags_state::cmp, read(o[0], o[0].size), read(o[1], o[0].size), false);
        return;
      case X86_INS_TEST:
        set_flags(flags_state::test, read(o[0], o[0].size), read(o[1], o[0].size), true);
        return;
      case X86_INS_CDQ:
        cdq_of_ = reg_[0];
        // Shifting right by 31 copies the sign: 0 for a non-negative eax, -1 for a negative one.
        // The source is remembered so idiv can recognise the pair.
        reg_[2] = binop(">>", reg_[0], num(31));
        return;
      case X86_INS_IDIV:
      case X86_INS_DIV: {
        if (o[0].size != 4) return opaque(i);
        bool sign = i.id == X86_INS_IDIV;
        int64_t hi;
        // The dividend is edx:eax. It is a plain 32-bit division only if edx is the sign of the
        // present eax for idiv, or 0 for div; any other pair stays assembly text.
        bool ok = sign ? (cdq_of_ != nullptr && same(cdq_of_, reg_[0]) &&
                          same(reg_[2], binop(">>", reg_[0], num(31))))
                       : (is_num(reg_[2], &hi) && hi == 0);
        if (!ok) return opaque(i);
        // The operands are fetched before eax and edx are replaced, so quotient and remainder use
        // the same dividend.
        eptr a = sign ? reg_[0] : cast("unsigned int", reg_[0]);
        eptr d = read(o[0], 4);
        reg_[0] = binop("/", a, d);
        reg_[2] = binop("%", a, d);
        return;
      }
      case X86_INS_CALL:
        return call(i, false);
      case X86_INS_RET:
        // At ret the stack pointer must be back on the return address, base 0 offset 0. Anything
        // else means a wrong clean-up was assumed for some call, or a frame that was not undone.
        if (reg_[ESP]->k != ek::stackaddr || reg_[ESP]->base != 0 || reg_[ESP]->v != 0)
          fail(i.ea, "the stack is not balanced at the return");
        // No value is returned if a call left eax undefined or if eax is still what the function
        // was entered with.
        st_.ret = reg_[0]->k == ek::undef || (reg_[0]->k == ek::input &&
                                              reg_[0]->base == IN_ENTRY && reg_[0]->loc == 0)
                      ? nullptr
                      : reg_[0];
        return;
      case X86_INS_JMP:
        if (bl_.end == block_end::tailcall) {
          bool balanced =
              reg_[ESP]->k == ek::stackaddr && reg_[ESP]->base == 0 && reg_[ESP]->v == 0;
          // An indirect jump with the frame gone is a call through a pointer that returns for us.
          if (!balanced && direct_target(i) == BADADDR)
            fail(i.ea, "an indirect jump whose targets cannot be resolved");
          if (!balanced) fail(i.ea, "the stack is not balanced at the tail call");
          return call(i, true);
        }
        if (bl_.end == block_end::table) return;  // its index was read with the table
        return;
      case X86_INS_STOSB:
      case X86_INS_STOSD:
      case X86_INS_MOVSB:
      case X86_INS_MOVSD:
        return string_op(i);
      default:
        break;
    }
    if (is_jcc(i.id)) {
      // The condition describes which way the block leaves, so a conditional jump can only be its
      // last instruction.
      if (!last) fail(i.ea, "a branch inside a block");
      st_.cond = condition(i.id);
      return;
    }
    if (unsigned j = jcc_of_set(i.id)) {
      // set and cmov share the mapping, so the text tells them apart. cmov picks between the
      // source and the old destination; set stores the condition itself as 0 or 1.
      if (i.text.compare(0, 4, "cmov") == 0) {
        if (o[0].size != 4) return opaque(i);
        eptr c = condition(j);
        return write(o[0], cond(c, read(o[1], 4), read(o[0], 4)));
      }
      return write(o[0], condition(j));
    }
    opaque(i);
  }

  void finish() {
    // Only locations that differ from their starting value are reported, so a register saved and
    // restored within the block leaves no trace. The stack pointer is reported even if unchanged.
    for (int r = 0; r < 8; ++r)
      if (!same(reg_[r], start_value(r))) st_.final[r] = reg_[r];
    for (auto &[loc, v] : slot_)
      if (!same(v, start_value(loc))) st_.final[loc] = v;
    if (st_.final.count(ESP) == 0) st_.final[ESP] = reg_[ESP];
    st_.flags_out = flags_;
  }
};

}  // namespace

// Each call uses a fresh runner, so only the context carries over between blocks: statement ids,
// slot numbers, escaped addresses and the frame's depth keep growing from one run to the next.
block_state run_block(machine_context &m, int b, const std::map<int, eptr> &in,
                      const flags_state &flags_in) {
  runner r(m, b, in, flags_in);
  return r.run();
}

}  // namespace lifter
