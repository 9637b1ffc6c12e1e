// Prototype edits: every command rewrites the function's type with explicit argument locations,
// because only then does dropping an argument or the return value leave the remaining
// locations where the compiled code really has them.
#include "core/signature_edits.hpp"

#include "core/cursor.hpp"
#include "core/helpers.hpp"

bool convert_cc_to_usercall(func_type_info_t &fi) {
  const uchar cc = fi.cc;
  if (cc >= CM_CC_CDECL) {
    switch (cc & CM_CC_MASK) {
      case CM_CC_CDECL:
        fi.cc = CM_CC_SPECIAL;
        return true;
      case CM_CC_SPECIALE:
      case CM_CC_SPECIALP:
      case CM_CC_SPECIAL:
        return true;
      case CM_CC_ELLIPSIS:
        fi.cc = CM_CC_SPECIALE;
        return true;
      case CM_CC_STDCALL:
      case CM_CC_PASCAL:
      case CM_CC_FASTCALL:
      case CM_CC_THISCALL:
        fi.cc = CM_CC_SPECIALP;
        return true;
      default:
        break;
    }
  }
  print("convert to __usercall: Unhandled function cc, %x", cc & CM_CC_MASK);
  return false;
}

namespace {

// The view's function with a known entry, or nullptr.
cfunc_t *function_of(vdui_t &vu) {
  cfunc_t *func = vu.cfunc.get();
  if (func == nullptr || func->entry_ea == BADADDR) return nullptr;
  return func;
}

// The function's prototype expanded into per-argument information, already switched to an
// explicit-location convention.
bool explicit_argument_info(cfunc_t *func, func_type_info_t *fi) {
  qtype type, fields;
  if (!get_func_type(func, &type, &fields)) return false;
  if (build_funcarg_info(idati, type.c_str(), fields.c_str(), fi, 0) == -1) return false;
  return convert_cc_to_usercall(*fi);
}

// Rebuilds the prototype, applies it as the user's own (definite) type, and decompiles again
// so that the view shows the new signature.
bool apply_and_redecompile(vdui_t &vu, ea_t entry_ea, const func_type_info_t &fi) {
  qtype type, fields;
  if (!build_func_type(&type, &fields, fi)) return false;
  if (!apply_tinfo(idati, entry_ea, type.c_str(), fields.c_str(), TINFO_DEFINITE)) return false;
  vu.refresh_view(true);
  return true;
}

void remove_first_argument_named(func_type_info_t *fi, const qstring &name) {
  for (auto arg = fi->begin(); arg != fi->end(); ++arg) {
    if (!arg->name.empty() && arg->name == name) {
      fi->erase(arg);
      return;
    }
  }
}

}  // namespace

bool remove_argument(vdui_t &vu) {
  const lvar_t *var = argument_under_cursor(vu);
  if (var == nullptr) return false;
  // The refresh replaces the variables; keep the name.
  const qstring name = var->name;
  cfunc_t *func = function_of(vu);
  func_type_info_t fi;
  if (func == nullptr || !explicit_argument_info(func, &fi)) return false;
  remove_first_argument_named(&fi, name);
  return apply_and_redecompile(vu, func->entry_ea, fi);
}

bool remove_return_type(vdui_t &vu) {
  if (!on_function_header(vu)) return false;
  cfunc_t *func = function_of(vu);
  func_type_info_t fi;
  if (func == nullptr || !explicit_argument_info(func, &fi)) return false;
  fi.rettype.clear();
  return apply_and_redecompile(vu, func->entry_ea, fi);
}

bool convert_to_usercall(vdui_t &vu) {
  cfunc_t *func = function_of(vu);
  func_type_info_t fi;
  if (func == nullptr || !explicit_argument_info(func, &fi)) return false;
  return apply_and_redecompile(vu, func->entry_ea, fi);
}
