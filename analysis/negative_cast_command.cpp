// "Use NEGATIVE_CAST here": the user names the container type of one subtraction; the choice
// is remembered under the subtraction's key and the view rebuilt with it.
#include <cstring>

#include "analysis/negative_casts.hpp"
#include "core/cursor.hpp"
#include "core/helpers.hpp"

namespace {

constexpr size_t type_text_size = 1024;
constexpr char container_of_name[] = "container_of";

bool is_container_of_name(const cexpr_t *e) {
  return e->op == cot_helper && e->helper != nullptr && strcmp(e->helper, container_of_name) == 0;
}

// A pointer to a structure of the database that is no union.
bool points_to_struc(const typestring &vartype) {
  if (!vartype.is_ptr()) return false;
  typestring pointed = vartype.resolve();
  if (!pointed.remove_ptr_or_array()) return false;
  typestring target = pointed.resolve();
  if (!target.is_struct() || target.is_union()) return false;
  tid_t id = struc_id_of_type(pointed);
  return id != BADADDR && !is_union_struc(id);
}

struct cast_key_t {
  typestring vartype;
  int32 offset;
};

// The subtraction's number as the pass sees it: the view scales a typed pointer's arithmetic
// by the size of what it points to, the built ctree counts bytes. A cast to an integer, or to
// a pointer to something of no known size, counts bytes already.
int32 offset_in_bytes(const negative_cast_candidate_t &c) {
  if (c.cast == nullptr || !c.cast->type.is_ptr_or_array()) return c.n;
  typestring element = c.cast->type;
  if (!strip_ptr_or_array(&element)) return c.n;
  size_t size = type_size(element);
  if (size == BADSIZE || size == 0) return c.n;
  return int32(uint32(int64(c.n) * int64(size)));
}

// The key of a container_of call: the variable of its first argument and the number of its
// second, as the rewrite made them.
bool key_of_call(const cexpr_t *call, cast_key_t *key) {
  if (call->a == nullptr || call->a->size() != 2) return false;
  const cexpr_t &var = (*call->a)[0];
  const cexpr_t &number = (*call->a)[1];
  if (var.op != cot_var || var.v.mba == nullptr || number.op != cot_num) return false;
  *key = {var.v.getv().type(), int32(uint32(number.numval()))};
  return true;
}

// The key of the item under the cursor; false where the command has nothing to key. On the
// name of a container_of call the user edits the choice the call was made from.
bool key_under_cursor(vdui_t &vu, cexpr_t *e, cast_key_t *key) {
  if (e->op == cot_helper) {
    if (!is_container_of_name(e)) return false;
    citem_t *parent = parent_in_view(vu, e);
    if (parent != nullptr && parent->op == cot_call) {
      auto *call = static_cast<cexpr_t *>(parent);
      return call->x == e && key_of_call(call, key);
    }
    *key = {typestring(), 0};
    return true;
  }
  negative_cast_candidate_t c;
  if (!negative_cast_candidate(e, &c)) return false;
  *key = {c.vartype, offset_in_bytes(c)};
  return true;
}

// Asks until the answer parses as a type; false on Cancel.
bool ask_container_type(const char *default_text, typestring *type) {
  while (true) {
    const char *answer = askstr(HIST_TYPE, default_text, "Gimme new negative cast type");
    if (answer == nullptr) return false;
    char decl[type_text_size] = {};
    qstrncpy(decl, answer, sizeof(decl));
    size_t len = strlen(decl);
    if ((len == 0 || decl[len - 1] != ';') && len + 1 < sizeof(decl)) decl[len] = ';';
    qstring name;
    qtype parsed, fields;
    if (parse_decl(idati, decl, &name, &parsed, &fields, PT_TYP)) {
      *type = typestring(parsed, fields);
      return true;
    }
  }
}

}  // namespace

bool can_use_negative_cast(vdui_t &vu) {
  cexpr_t *e = expr_under_cursor(vu);
  if (e == nullptr) return false;
  if (e->op == cot_helper) return is_container_of_name(e);
  negative_cast_candidate_t c;
  return negative_cast_candidate(e, &c) && points_to_struc(c.vartype);
}

bool use_negative_cast(vdui_t &vu) {
  vu.get_current_item(USE_KEYBOARD);
  cexpr_t *e = expr_under_cursor(vu);
  cast_key_t key;
  if (e == nullptr || !key_under_cursor(vu, e, &key)) return false;
  negative_cast_t *found = find_negative_cast(key.vartype, key.offset);
  char default_text[type_text_size] = {};
  if (found != nullptr)
    print_type_to_one_line(default_text, sizeof(default_text), found->parent_type);
  typestring chosen;
  if (!ask_container_type(default_text, &chosen)) return false;
  if (found != nullptr) {
    found->parent_type = chosen;
    found->add_delta = false;
  } else {
    negative_casts.push_back({key.vartype, chosen, key.offset, 0, false});
  }
  vu.refresh_view(false);
  return true;
}
