// The structure builder's scanner: walks the current function's ctree and turns every use of
// a variable (and of its copies) of the form "variable plus constant, possibly cast, possibly
// dereferenced" into a candidate type at an offset of the structure being built. It also notes
// the callees that receive the pointer and the virtual tables stored into the object.
//
// The same walk answers, without recording anything, whether a variable can be scanned at
// all (check mode): that decides whether the scan key and the builder's popup items apply.
#pragma once
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "builder/new_struc.hpp"
#include "core/sdk.hpp"

struct ptr_checker_t : public ctree_parentee_t {
  bool collect;
  new_struc_t *builder;                  // nullptr in check mode
  std::vector<int32_t> tracked;          // the target (index or address) and the followed
                                         // copies, sorted
  std::map<int32_t, int32_t> var_delta;  // structure offset each followed copy points at

  ptr_checker_t(int32_t varidx, bool collect, new_struc_t *builder);
  int idaapi visit_expr(cexpr_t *e) override;
  // Hands the followed local variables to the builder and reports them; false without a
  // function.
  bool save_locals(cfunc_t *func);

 private:
  // A scan follows a handful of variables: a sorted vector answers faster than a tree, and
  // the question is asked of every variable node.
  bool is_tracked(int32_t idx) const {
    return std::binary_search(tracked.begin(), tracked.end(), idx);
  }
  void track(int32_t idx);
  // A use of the followed variable or object `idx`.
  int visit_use(cexpr_t *e, int32_t idx);
  // Where a use of a followed variable points, and how far up the parents that reading went.
  struct use_offset_t {
    uint64 delta = 0;
    bool ok = true;           // the offset is a constant
    bool two_adds = false;    // v + x + n: an indexed access
    size_t pi = 0;            // the parent above the additions
    typestring element_cast;  // (T *)v + n: the cast whose elements n counts
  };
  use_offset_t offset_of_use(const cexpr_t *e);
  static void add_constant(const cexpr_t *add, const citem_t *operand, use_offset_t *use);
  bool access_type(size_t *pi, const typestring &element_cast, typestring *type);

  // A cast type with what reading through it gives: the pointed-to or element type (the type
  // itself when it is neither), the candidate an access records and whether it is a pointer.
  struct cast_target_t {
    typestring cast;
    typestring target;
    typestring candidate;  // what an access through the cast records: char for void
    bool is_ptr = false;
  };
  // A function casts its variables to few distinct types, and reading a type's bytes again at
  // every access was most of what an access cost: the answers are kept for the scan, at most
  // `cast_targets_kept` of them, and forgotten when the scan adds a type to the database.
  static constexpr size_t cast_targets_kept = 16;
  std::vector<cast_target_t> cast_targets;
  size_t next_replaced = 0;
  const cast_target_t &cast_target(const typestring &cast);
  // The fields this scan reached last, by offset: a function comes back to the same members
  // again and again, and every access used to look its field up in the builder's ordered map.
  // The map keeps its elements where they are while the scan only adds to it.
  struct recent_field_t {
    uint32_t offset = 0;
    scan_info_v2_t *field = nullptr;
  };
  static constexpr int recent_field_bits = 8;
  static constexpr size_t recent_fields_kept = size_t(1) << recent_field_bits;
  std::array<recent_field_t, recent_fields_kept> recent_fields{};
  scan_info_v2_t &field_at(uint32_t offset);
  // The candidates of untyped uses, made once a scan.
  typestring byte_type, char_type;
  int32_t get_delta(int32_t idx) const;
  void follow_copy(cexpr_t *asg);
  bool check_vtable_store(size_t pi, uint64 delta, typestring *type);
  void add_access(bool is_ptr, uint64 delta, size_t pi, const typestring &type, cexpr_t *e,
                  bool two_adds, int32_t idx);
  void note_callee(cexpr_t *call, citem_t *arg, uint32_t offset);
};

// What a scan of the view's current item is about: a local variable (its index) or a global
// object (its address). False when the item is neither, or names a function being called.
bool get_scan_target(vdui_t &vu, int32_t *varidx, bool *is_global);

// With no builder: whether the view's current item can be scanned. With one: the collecting
// scan, true when the builder has fields afterwards.
bool scan_variable(vdui_t &vu, new_struc_t *builder);
