#include "classes/rtti_sizes.hpp"

#include <optional>

#include "classes/pointer_tracker.hpp"
#include "classes/rtti_data.hpp"

namespace {

// operator new(unsigned int): Itanium, MSVC, and MSVC's import slot of it.
const char *const allocator_names[] = {"_Znwj", "??2@YAPAXI@Z", "__imp_??2@YAPAXI@Z"};

constexpr int max_thunk_chain = 8;
// The size is pushed, or stored to the top of the stack, just before the call.
constexpr int size_window = 8;
// The fresh object reaches its constructor within a few instructions (MSVC tests it for null
// and keeps it in the frame on the way).
constexpr int use_window = 32;
// The largest object taken for a class: a bigger count is no sizeof.
constexpr uint32 max_object_size = 1u << 24;

// The function a chain of thunks ends in; ea itself when it is no thunk.
ea_t through_thunks(ea_t ea) {
  for (int i = 0; i < max_thunk_chain; ++i) {
    func_t *pfn = get_func(ea);
    if (pfn == nullptr || pfn->startEA != ea || (pfn->flags & FUNC_THUNK) == 0) break;
    ea_t fptr = BADADDR;
    const ea_t target = calc_thunk_func_target(pfn, &fptr);
    if (target == BADADDR || target == ea) break;
    ea = target;
  }
  return ea;
}

bool ends_flow(ushort itype) { return itype == NN_jmp || itype == NN_jmpni || itype == NN_retn; }

// An address at or just before a table's address point that a register was loaded with,
// followed while it stays there and while constants are added to it (clang loads the table's
// start, then adds the offset of its address point).
struct loaded_table_t {
  ea_t value = BADADDR;
  pointer_tracker_t where;
};

// The records an Itanium table holds before its address point: virtual-base offsets, the
// offset to top and the typeinfo.
constexpr ea_t max_table_prefix = 256;
// Virtual-base and virtual-call offsets: a subobject lies inside its object.
constexpr int32 max_offset = 1 << 24;
// Hierarchies deeper than this are taken as damaged records (a base that contains itself).
constexpr int max_hierarchy_depth = 64;

class allocation_reader_t {
 public:
  explicit allocation_reader_t(rtti_model_t *model) : model_(model) {}

  void run() {
    index_address_points();
    if (address_points_.empty()) return;
    find_constructors();
    find_allocations();
  }

 private:
  // The primary tables: the ones whose address point a constructor stores at offset 0.
  void index_address_points() {
    for (const auto &[type, cls] : model_->classes) {
      for (const rtti_base_t &base : cls.bases)
        any_virtual_base_ = any_virtual_base_ || base.is_virtual;
      for (const rtti_table_t &table : cls.tables)
        if (table.subobject == 0 && !table.construction)
          address_points_.emplace(table.address_point, type);
    }
  }

  // The address point the instruction refers to: an immediate, or the data reference the
  // analysis gave it (a position-independent load).
  std::optional<ea_t> table_of(const insn_t &insn) const {
    for (const op_t &op : insn.Operands)
      if (op.type == o_imm && address_points_.count(op.value) != 0) return op.value;
    for (ea_t to = get_first_dref_from(insn.ea); to != BADADDR;
         to = get_next_dref_from(insn.ea, to))
      if (address_points_.count(to) != 0) return to;
    return std::nullopt;
  }

  // mov dword [p], table with p holding the object: the class of the table stored.
  std::optional<ea_t> stored_class(const insn_t &insn, const pointer_tracker_t &object,
                                   const loaded_table_t &loaded) const {
    const op_t &dest = insn.Operands[0];
    const op_t &src = insn.Operands[1];
    if (insn.itype != NN_mov || dest.type != o_phrase || dest.specflag1 != 0 ||
        dest.dtyp != dt_dword || !object.holds_register(dest.phrase))
      return std::nullopt;
    std::optional<ea_t> ap;
    if (src.type == o_imm) ap = table_of(insn);
    if (src.type == o_reg && loaded.value != BADADDR && loaded.where.holds(src)) ap = loaded.value;
    if (!ap) return std::nullopt;
    auto it = address_points_.find(*ap);
    if (it == address_points_.end()) return std::nullopt;
    return it->second;
  }

  // The address the instruction refers to (an immediate or its data reference) when a table's
  // address point lies at it or shortly after.
  std::optional<ea_t> table_start_of(const insn_t &insn) const {
    auto near_table = [&](ea_t ea) {
      auto it = address_points_.lower_bound(ea);
      return it != address_points_.end() && it->first - ea <= max_table_prefix;
    };
    for (const op_t &op : insn.Operands)
      if (op.type == o_imm && near_table(op.value)) return op.value;
    for (ea_t to = get_first_dref_from(insn.ea); to != BADADDR;
         to = get_next_dref_from(insn.ea, to))
      if (near_table(to)) return to;
    return std::nullopt;
  }

  // A register loaded with a table's address (mov r, imm; lea r, [ebx + GOT offset]), and
  // constants added to it.
  void note_table_load(const insn_t &insn, loaded_table_t *loaded) const {
    const op_t &dest = insn.Operands[0];
    const op_t &src = insn.Operands[1];
    if ((insn.itype == NN_add || insn.itype == NN_sub) && src.type == o_imm &&
        loaded->value != BADADDR && loaded->where.holds(dest) && dest.type == o_reg) {
      loaded->value += insn.itype == NN_add ? ea_t(src.value) : ea_t(0) - ea_t(src.value);
      loaded->where = pointer_tracker_t();
      loaded->where.hold_register(dest.reg);
      return;
    }
    loaded->where.step(insn);
    if ((insn.itype != NN_mov && insn.itype != NN_lea) || dest.type != o_reg) return;
    const std::optional<ea_t> start = table_start_of(insn);
    if (!start) return;
    loaded->value = *start;
    loaded->where = pointer_tracker_t();
    loaded->where.hold_register(dest.reg);
  }

  // Functions that refer to an address point, each walked once from its start: the last table
  // stored into its first argument names the class it constructs.
  void find_constructors() {
    std::set<ea_t> functions;
    for (const auto &[ap, type] : address_points_)
      for (ea_t to : table_addresses(type, ap))
        for (ea_t from = get_first_dref_to(to); from != BADADDR; from = get_next_dref_to(to, from))
          if (const func_t *pfn = get_func(from)) functions.insert(pfn->startEA);
    for (ea_t start : functions) {
      const func_t *pfn = get_func(start);
      if (pfn == nullptr) continue;
      if (const std::optional<ea_t> type = constructed_class(*pfn)) constructors_[start] = *type;
    }
  }

  // Where code refers to a table: its address point, or, in position-independent code, the
  // table's start: the offset to top and the typeinfo before the address point, and, in a
  // class with virtual bases, the virtual-base and virtual-call offsets (small numbers) before
  // them.
  qvector<ea_t> table_addresses(ea_t type, ea_t ap) {
    qvector<ea_t> addresses = {ap, ap - 8};
    if (!has_virtual_bases(type, 0)) return addresses;
    for (ea_t ea = ap - 12; ea < ap && ap - ea <= max_table_prefix; ea -= 4) {
      uint32 value = 0;
      if (!read_dword(ea, &value) || int32(value) <= -max_offset || int32(value) >= max_offset)
        break;
      addresses.push_back(ea);
    }
    return addresses;
  }

  // Whether the class derives from a virtual base, directly or not.
  bool has_virtual_bases(ea_t type, int depth) {
    if (!any_virtual_base_) return false;
    if (auto known = virtual_bases_.find(type); known != virtual_bases_.end()) return known->second;
    const rtti_class_t *cls = model_->find(type);
    virtual_bases_[type] = false;  // a damaged hierarchy that contains itself ends here
    bool found = false;
    if (cls != nullptr && depth <= max_hierarchy_depth)
      for (const rtti_base_t &base : cls->bases)
        found = found || base.is_virtual || has_virtual_bases(base.type, depth + 1);
    virtual_bases_[type] = found;
    return found;
  }

  std::optional<ea_t> constructed_class(const func_t &pfn) const {
    pointer_tracker_t self;
    self.hold_stack(4);  // above the return address
    self.hold_register(R_cx);
    loaded_table_t loaded;
    std::optional<ea_t> found;
    for (ea_t ea = pfn.startEA; ea != BADADDR && ea < pfn.endEA; ea = next_head(ea, pfn.endEA)) {
      if (!isCode(getFlags(ea)) || decode_insn(ea) == 0) continue;
      if (const std::optional<ea_t> type = stored_class(cmd, self, loaded)) found = type;
      // Past a jump or a return nothing is known of the registers.
      if (ends_flow(cmd.itype)) break;
      self.step(cmd);
      note_table_load(cmd, &loaded);
    }
    return found;
  }

  std::set<ea_t> allocators() const {
    std::set<ea_t> found;
    for (const char *name : allocator_names) {
      const ea_t ea = get_name_ea(BADADDR, name);
      if (ea != BADADDR) found.insert(ea);
    }
    if (found.empty()) return found;
    // The PLT entries and jump stubs that lead to them.
    for (size_t n = 0, qty = get_func_qty(); n < qty; ++n) {
      const func_t *pfn = getn_func(n);
      if (pfn != nullptr && (pfn->flags & FUNC_THUNK) != 0 &&
          found.count(through_thunks(pfn->startEA)) != 0)
        found.insert(pfn->startEA);
    }
    return found;
  }

  void find_allocations() {
    for (ea_t allocator : allocators()) {
      for (ea_t from = get_first_cref_to(allocator); from != BADADDR;
           from = get_next_cref_to(allocator, from))
        read_allocation(from);
      // call [import slot]
      for (ea_t from = get_first_dref_to(allocator); from != BADADDR;
           from = get_next_dref_to(allocator, from))
        read_allocation(from);
    }
  }

  void read_allocation(ea_t call) {
    const func_t *pfn = get_func(call);
    if (pfn == nullptr || !isCode(getFlags(call)) || decode_insn(call) == 0 ||
        (cmd.itype != NN_call && cmd.itype != NN_callni))
      return;
    const ea_t after = call + cmd.size;
    const std::optional<uint32> size = allocated_size(*pfn, call);
    if (!size || *size == 0 || *size > max_object_size) return;
    const std::optional<ea_t> type = constructed_at(*pfn, after);
    if (type) model_->classes[*type].allocated.insert(*size);
  }

  // The constant the call's first argument holds: what was pushed last, or stored to [esp],
  // directly or through a register.
  static std::optional<uint32> allocated_size(const func_t &pfn, ea_t call) {
    int32 slot = 0;  // the argument's offset from esp, esp as it is after the instruction
    ushort reg = R_none;
    ea_t ea = call;
    for (int i = 0; i < size_window; ++i) {
      ea = prev_head(ea, pfn.startEA);
      if (ea == BADADDR || !isCode(getFlags(ea)) || decode_insn(ea) == 0) return std::nullopt;
      const op_t &dest = cmd.Operands[0];
      const op_t &src = cmd.Operands[1];
      // An instruction this walk does not know may change any register without naming it.
      if (cmd.itype == NN_call || cmd.itype == NN_callni || ends_flow(cmd.itype) ||
          cmd.itype == NN_null || cmd.itype == NN_leave)
        return std::nullopt;
      if (reg != R_none) {
        const bool reads_only = cmd.itype == NN_push || cmd.itype == NN_cmp || cmd.itype == NN_test;
        if (dest.type != o_reg || dest.reg != reg || reads_only) continue;
        if (cmd.itype == NN_mov && src.type == o_imm) return uint32(src.value);
        return std::nullopt;
      }
      switch (cmd.itype) {
        case NN_push:
          if (slot == 0) {
            if (dest.type == o_imm) return uint32(dest.value);
            if (dest.type != o_reg) return std::nullopt;
            reg = dest.reg;
            continue;
          }
          slot -= 4;
          continue;
        case NN_mov:
          if (dest.type == o_reg && dest.reg == R_sp) return std::nullopt;
          if ((dest.type == o_phrase || dest.type == o_displ) && dest.phrase == R_sp &&
              dest.specflag1 == 0 && int32(dest.type == o_displ ? dest.addr : 0) == slot) {
            if (dest.dtyp != dt_dword) return std::nullopt;
            if (src.type == o_imm) return uint32(src.value);
            if (src.type != o_reg) return std::nullopt;
            reg = src.reg;
          }
          continue;
        case NN_sub:
        case NN_add:
          if (dest.type == o_reg && dest.reg == R_sp) {
            if (src.type != o_imm) return std::nullopt;
            slot += (cmd.itype == NN_sub ? -1 : 1) * int32(src.value);
          }
          continue;
        case NN_pop:
          slot += 4;
          continue;
        default:
          // esp moved by other means (and, lea): the argument's place is lost.
          if (dest.type == o_reg && dest.reg == R_sp) return std::nullopt;
          continue;
      }
    }
    return std::nullopt;
  }

  // The class whose object the fresh allocation, in eax at `ea`, becomes: the last of the
  // constructors it is handed to and the tables stored into it. Constructors run from the
  // base to the most derived class, inlined or not; the object handed to any other function
  // is made.
  std::optional<ea_t> constructed_at(const func_t &pfn, ea_t ea) const {
    pointer_tracker_t object;
    object.hold_register(R_ax);
    loaded_table_t loaded;
    std::optional<ea_t> made;
    for (int i = 0; i < use_window && ea != BADADDR && ea < pfn.endEA;
         ++i, ea = next_head(ea, pfn.endEA)) {
      if (!isCode(getFlags(ea)) || decode_insn(ea) == 0) break;
      if (const std::optional<ea_t> type = stored_class(cmd, object, loaded)) made = type;
      const bool call = cmd.itype == NN_call || cmd.itype == NN_callni;
      if (call && (object.holds_first_argument() || object.holds_register(R_cx))) {
        auto it = cmd.itype == NN_call ? constructors_.find(through_thunks(cmd.Operands[0].addr))
                                       : constructors_.end();
        if (it == constructors_.end()) break;
        made = it->second;
      }
      if (ends_flow(cmd.itype)) break;
      object.step(cmd);
      note_table_load(cmd, &loaded);
      if (object.lost()) break;
    }
    return made;
  }

  rtti_model_t *model_;
  std::map<ea_t, ea_t> address_points_;  // primary table address point -> class
  std::map<ea_t, ea_t> constructors_;    // function start -> the class it constructs
  std::map<ea_t, bool> virtual_bases_;   // class -> whether it has virtual bases
  bool any_virtual_base_ = false;
};

}  // namespace

void find_allocation_sizes(rtti_model_t *model) { allocation_reader_t(model).run(); }
