// Function argument information: where each argument of a prototype lives under its calling
// convention, and the prototype rebuilt from that information.
#include <algorithm>
#include <cstring>
#include <utility>

#include "types/resolve.hpp"

namespace {

// Decodes an encoded prototype into a return type and a list of arguments with their locations,
// and encodes such a list back. In the decoded function node sub[0] is the return type, so
// argument i of the list is sub[i + 1]. Locations stored with the prototype are taken as they are;
// otherwise assign_locations hands out registers first and stack offsets after. Register numbers
// are indexes into this table: 0-7 are the full registers, 8-15 the byte parts, 16-23 the 16-bit
// parts, so its order must not change.
const char *const reg_names[] = {
    "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "al", "cl", "dl", "bl",
    "ah",  "ch",  "dh",  "bh",  "ax",  "cx",  "dx",  "bx",  "sp", "bp", "si", "di",
};
constexpr int reg_count = int(sizeof(reg_names) / sizeof(reg_names[0]));

// A register argument of fastcall/thiscall: integers and pointers of up to 4 bytes.
bool fits_register(const til_t *til, const tnode_t &arg, uint32 *size) {
  tnode_t r;
  layout_t l;
  if (!resolve_node(til, arg, &r) || !node_layout(til, r, &l) || l.size == 0 || l.size > 4)
    return false;
  if (r.kind == tnode_t::UDT || r.kind == tnode_t::ARRAY ||
      (r.kind == tnode_t::BASE && (r.byte & TYPE_BASE_MASK) == BT_FLOAT))
    return false;
  *size = uint32(l.size);
  return true;
}

// ecx (1) or edx (2) in the width of the argument: cl/dl, cx/dx, ecx/edx.
int sized_register(int full, uint32 size) {
  // For ecx (1), a size of 1 gives 9, cl, and a size of 2 gives 17, cx; a 3-byte value takes the
  // full register.
  return size == 1 ? 8 + full : size == 2 ? 16 + full : full;
}

void assign_locations(const til_t *til, const tnode_t &f, func_type_info_t *info) {
  uchar cc = f.cc & CM_CC_MASK;
  size_t n = info->size();
  int regs_left = cc == CM_CC_FASTCALL ? 2 : cc == CM_CC_THISCALL ? 1 : 0;
  static const int order[] = {1, 2};  // ecx, then edx
  int next_reg = 0;
  std::vector<bool> on_stack(n, true);
  for (size_t i = 0; i < n && regs_left > 0; ++i) {
    uint32 size;
    if (!fits_register(til, f.sub[i + 1], &size)) {
      if (cc == CM_CC_THISCALL) break;  // only the first argument goes to ecx
      // A fastcall argument that does not fit uses up no register: for (8-byte integer, int, char)
      // the first goes to the stack, the int to ecx and the char to dl.
      continue;
    }
    argloc_t &l = (*info)[i].argloc;
    l.kind = ALOC_REG;
    l.reg1 = sized_register(order[next_reg++], size);
    on_stack[i] = false;
    --regs_left;
  }
  uint32 off = 0;
  auto place = [&](size_t i) {
    if (!on_stack[i]) return;
    argloc_t &l = (*info)[i].argloc;
    l.kind = ALOC_STACK;
    l.stkoff = sval_t(off);
    off += stack_slot_size(til, f.sub[i + 1]);
  };
  if (cc == CM_CC_PASCAL) {
    // The last argument gets offset 0 here; in the other branch the first stack argument does.
    for (size_t i = n; i-- > 0;) place(i);
  } else {
    for (size_t i = 0; i < n; ++i) place(i);
  }
  info->stkargs = off;
}

}  // namespace

// The comparison is exact, so "EAX" gives -1.
int str2reg(const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < reg_count; ++i)
    if (strcmp(name, reg_names[i]) == 0) return i;
  return -1;
}

const char *get_reg_name(int reg, size_t width) {
  if (reg < 0 || reg >= reg_count) return nullptr;
  if (reg < 8) {
    // Only the first four registers have a low byte in the table: number 1 with width 1 is "cl",
    // but number 6 stays "esi". Numbers from 8 up already name a part and ignore the width.
    if (width == 1 && reg < 4) return reg_names[8 + reg];
    if (width == 2) return reg_names[16 + reg];
  }
  return reg_names[reg];
}

// Returns the number of arguments, so 0 is a success and -1 a failure. A failure leaves *info
// untouched, as it is cleared only once the type has proved to be a function.
int build_funcarg_info(const til_t *til, const type_t *type, const p_list *fields,
                       func_type_info_t *info, int) {
  tnode_t node, f;
  if (info == nullptr || !decode_type(type, fields, &node)) return -1;
  // A prototype is mostly a function type itself, taken over as decoded; only a typedef of
  // one needs resolving (into a copy).
  if (node.kind == tnode_t::REF) {
    if (!resolve_node(til, node, &f)) return -1;
  } else {
    f = std::move(node);
  }
  if (f.kind != tnode_t::FUNC) return -1;
  info->clear();
  info->cc = f.cc;
  info->flags = 0;
  info->stkargs = 0;
  info->rettype.clear();
  qtype scratch;
  encode_type(f.sub[0], &info->rettype, &scratch);
  bool explicit_locs = f.has_locations();
  info->retloc = explicit_locs ? f.locs[0] : default_retloc(til, f.sub[0]);
  for (size_t i = 1; i < f.sub.size(); ++i) {
    funcarg_info_t a;
    a.name = f.names[i - 1];
    encode_type(f.sub[i], &a.type, &a.fields);
    if (explicit_locs) a.argloc = f.locs[i];
    info->push_back(std::move(a));
  }
  if (explicit_locs) {
    // Stored offsets may leave gaps or come in any order, so the size is the furthest slot end,
    // not a sum: 4-byte slots at 8 and 0 give 12.
    uint32 end = 0;
    for (size_t i = 0; i < info->size(); ++i) {
      const argloc_t &l = (*info)[i].argloc;
      if (l.kind == ALOC_STACK)
        end = std::max(end, uint32(l.stkoff) + stack_slot_size(til, f.sub[i + 1]));
    }
    info->stkargs = end;
  } else {
    assign_locations(til, f, info);
  }
  return int(info->size());
}

bool build_func_type(qtype *p_type, qtype *p_fields, const func_type_info_t &fi) {
  if (p_type == nullptr || (fi.cc & CM_CC_MASK) == CM_CC_INVALID) return false;
  tnode_t f;
  f.kind = tnode_t::FUNC;
  f.byte = BT_FUNC;
  f.cc = fi.cc;
  f.sub.emplace_back();
  if (fi.rettype.empty()) {
    f.sub[0] = make_base(BTF_VOID);
  } else if (!decode_type(fi.rettype.c_str(), nullptr, &f.sub[0])) {
    return false;
  }
  bool explicit_locs = f.has_locations();
  bool void_ret = f.sub[0].kind == tnode_t::BASE && f.sub[0].base_byte() == BTF_VOID;
  // A function that returns nothing has nowhere to return it.
  f.locs.push_back(void_ret ? argloc_t{} : fi.retloc);
  uint32 next_off = 0;
  for (const funcarg_info_t &a : fi) {
    tnode_t t;
    if (!decode_type(a.type.c_str(), a.fields.c_str(), &t)) return false;
    argloc_t l = a.argloc;
    if (explicit_locs) {
      // An argument without a location goes right behind the stack argument before it: after a
      // 4-byte slot at 8 it gets 12. Register arguments do not move next_off.
      if (l.kind == ALOC_NONE) {
        l.kind = ALOC_STACK;
        l.stkoff = sval_t(next_off);
      }
      if (l.kind == ALOC_STACK) next_off = uint32(l.stkoff) + stack_slot_size(nullptr, t);
    }
    f.locs.push_back(l);
    f.names.push_back(a.name);
    f.sub.push_back(std::move(t));
  }
  if (!explicit_locs) f.locs.clear();
  // Encoding into locals keeps the caller's strings unchanged when it fails.
  qtype t, fl;
  if (!encode_type(f, &t, &fl)) return false;
  *p_type = t;
  if (p_fields != nullptr) *p_fields = fl;
  return true;
}
