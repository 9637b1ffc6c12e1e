// Type information of addresses: the types of data items and the prototypes of functions
// (a function type stored at a function's start address is its prototype).
#include "kernel/database.hpp"
#include "types/resolve.hpp"

namespace {

bool is_function_type(const type_t *type) {
  tnode_t node, f;
  return decode_type(type, nullptr, &node) && resolve_node(nullptr, node, &f) &&
         f.kind == tnode_t::FUNC;
}

bool stored_prototype(ea_t ea, qtype *type, qtype *fields) {
  auto it = db().tinfo.find(ea);
  if (it == db().tinfo.end() || !is_function_type(it->second.first.c_str())) return false;
  if (type != nullptr) *type = it->second.first;
  if (fields != nullptr) *fields = it->second.second;
  return true;
}

}  // namespace

bool get_tinfo(ea_t ea, qtype *type, qtype *fields) {
  auto it = db().tinfo.find(ea);
  if (it == db().tinfo.end()) return false;
  if (type != nullptr) *type = it->second.first;
  if (fields != nullptr) *fields = it->second.second;
  return true;
}

bool set_tinfo(ea_t ea, const type_t *ti, const p_list *fnames) {
  if (ti == nullptr || *ti == 0) return del_tinfo(ea), true;
  if (ea == BADADDR || !is_valid_type(ti)) return false;
  db().tinfo[ea] = {qtype(ti), qtype(fnames != nullptr ? fnames : (const p_list *)"")};
  return true;
}

bool apply_tinfo(til_t *, ea_t ea, const type_t *type, const p_list *fields, uint32 flags) {
  if (ea == BADADDR || !isEnabled(ea) || !is_valid_type(type)) return false;
  // A guess never overrides what is already known.
  if ((flags & TINFO_DEFINITE) == 0 && db().tinfo.count(ea) != 0) return false;
  return set_tinfo(ea, type, fields);
}

bool del_tinfo(ea_t ea) { return db().tinfo.erase(ea) != 0; }

int guess_func_tinfo(func_t *pfn, qtype *type, qtype *fields) {
  if (pfn == nullptr) return GUESS_FUNC_FAILED;
  if (stored_prototype(pfn->startEA, type, fields)) return GUESS_FUNC_OK;
  // A thunk has the prototype of the function it jumps to.
  ea_t target = BADADDR;
  if ((pfn->flags & FUNC_THUNK) != 0) target = calc_thunk_func_target(pfn, &target);
  if (target != BADADDR && stored_prototype(target, type, fields)) return GUESS_FUNC_OK;
  // Nothing known: a function returning int with unknown arguments.
  qtype t;
  t.push_back(BT_FUNC);
  t.push_back(CM_CC_CDECL);
  t.push_back(BTF_INT);
  append_dt(&t, 0);
  if (type != nullptr) *type = t;
  if (fields != nullptr) fields->clear();
  return GUESS_FUNC_TRIVIAL;
}
