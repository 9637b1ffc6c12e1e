// The keys a pseudocode view handles itself when no decompiler callback took them: Y asks
// for a type declaration and types the local variable under the cursor or, on the function
// header, gives the function its prototype; N renames the local variable under the cursor.
// Both go through the user settings the decompiler keeps per function, so they persist, and
// decompile the function again.
#include "decompiler/decompiler_host.hpp"
#include "kernwin.hpp"
#include "name.hpp"

namespace {

constexpr int key_type = 'Y';
constexpr int key_name = 'N';

// The declaration the user typed, with or without the declared name: a variable's type may
// be entered alone ("five *"), it is read as declaring the variable.
bool parse_typed_declaration(const char *text, const char *var_name, typestring *out) {
  qstring name;
  qtype type, fields;
  if (parse_decl(idati, text, &name, &type, &fields, PT_VAR | PT_SIL)) {
    *out = typestring(type, fields);
    return true;
  }
  qstring first_error = parse_decl_error();
  if (var_name != nullptr) {
    qstring named = qstring(text) + " " + var_name;
    if (parse_decl(idati, named.c_str(), &name, &type, &fields, PT_VAR | PT_SIL)) {
      *out = typestring(type, fields);
      return true;
    }
  }
  msg("Bad declaration: %s\n", first_error.c_str());
  return false;
}

bool ask_declaration(const qstring &current, const char *var_name, typestring *out) {
  const char *answer = askstr(HIST_TYPE, current.c_str(), "Please enter the type declaration");
  return answer != nullptr && parse_typed_declaration(qstring(answer).c_str(), var_name, out);
}

bool type_variable(vdui_t *vu, lvar_t *lv) {
  typestring type;
  if (!ask_declaration(lv->tif.print(lv->name.c_str()), lv->name.c_str(), &type))
    return true;  // the key was the view's even when the user gave up
  if (!lv->accepts_type(type)) {
    msg("The type %s does not fit the variable %s\n", type.print().c_str(), lv->name.c_str());
    return true;
  }
  vu->set_lvar_type(lv, type);
  return true;
}

bool type_function(vdui_t *vu) {
  ea_t ea = vu->cfunc->entry_ea;
  typestring current;
  vu->cfunc->get_func_type(&current);
  qstring name = get_name_str(ea);
  typestring type;
  if (!ask_declaration(current.print(name.c_str()), nullptr, &type)) return true;
  if (!type.is_func()) {
    msg("%s is no function prototype\n", type.print().c_str());
    return true;
  }
  if (!apply_tinfo(idati, ea, type.u_str(), type.f_str(), TINFO_DEFINITE)) {
    msg("%a: the prototype cannot be applied\n", ea);
    return true;
  }
  vu->refresh_view(true);
  return true;
}

bool rename_variable(vdui_t *vu, lvar_t *lv) {
  const char *asked = askstr(HIST_IDENT, lv->name.c_str(), "Please enter a new name");
  if (asked == nullptr || lv->name == asked) return true;
  qstring answer = asked;
  if (!isident(answer.c_str())) {
    msg("Bad name: %s\n", answer.c_str());
    return true;
  }
  if (!vu->rename_lvar(lv, answer.c_str(), true))
    msg("The name %s is taken by another variable\n", answer.c_str());
  return true;
}

}  // namespace

bool handle_view_key(vdui_t *vu, int key, int shift) {
  if (vu == nullptr || vu->cfunc == nullptr || shift != 0 || (key != key_type && key != key_name))
    return false;
  vu->get_current_item(USE_KEYBOARD);
  lvar_t *lv = vu->item.get_lvar();
  if (key == key_name) return lv != nullptr && rename_variable(vu, lv);
  if (lv != nullptr) return type_variable(vu, lv);
  if (vu->item.citype == VDI_FUNC) return type_function(vu);
  return false;
}
