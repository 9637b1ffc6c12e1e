#include "core/dispatch.hpp"

#include "analysis/negative_casts.hpp"
#include "analysis/shape_recognition.hpp"
#include "analysis/zero_conversion.hpp"
#include "builder/builder_view.hpp"
#include "builder/finalize.hpp"
#include "builder/ptr_checker.hpp"
#include "classes/vcall_navigation.hpp"
#include "core/cursor.hpp"
#include "core/host_guard.hpp"
#include "core/recast.hpp"
#include "core/signature_edits.hpp"
#include "core/struct_lookup.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// Conditions on the view's current item.

bool on_expression(vdui_t &vu) { return vu.item.citype == VDI_EXPR; }

bool on_argument(vdui_t &vu) { return argument_under_cursor(vu) != nullptr; }

bool always(vdui_t &) { return true; }

// With false, recast_member is used as a test; the R key and the popup command pass true to apply
// the change.
bool recast_member_possible(vdui_t &vu) { return recast_member(vu, false); }

bool recast_var_possible(vdui_t &vu) { return can_recast_var(vu, nullptr); }

// Without a builder the scan serves as a test, so nothing is collected; scan_into_builder passes
// the shared one.
bool scan_possible(vdui_t &vu) { return scan_variable(vu, nullptr); }

bool scan_into_builder(vdui_t &vu) { return scan_variable(vu, &the_builder()); }

bool open_builder(vdui_t &) { return open_builder_view(&the_builder()); }

bool finalize_builder(vdui_t &vu) { return finalize_structure(vu, the_builder()); }

// ---------------------------------------------------------------------------------------------
// Keys.

int key_remove_argument(vdui_t &vu) { return on_argument(vu) && remove_argument(vu) ? 1 : 0; }

int key_jump(vdui_t &vu) { return jump_to_struct_or_vcall(vu) ? 1 : 0; }

// The test runs first, so the shared builder is not touched when the item cannot be scanned.
int key_scan(vdui_t &vu) { return scan_possible(vu) && scan_into_builder(vu) ? 1 : 0; }

// On an expression the variable recast takes precedence over the member recast, and at most one of
// them runs. The key counts as handled once a recast was possible, whatever the recast itself
// returns.
int key_recast_or_remove_return(vdui_t &vu) {
  if (on_expression(vu)) {
    if (can_recast_var(vu, nullptr)) {
      recast_var(vu);
      return 1;
    }
    if (recast_member(vu, false)) {
      recast_member(vu, true);
      return 1;
    }
    return 0;
  }
  // On the header R also keeps its meaning for the host, so the key is not consumed.
  if (on_function_header(vu)) remove_return_type(vu);
  return 0;
}

// Whatever shape recognition does, the key was the user's request for it.
int key_recognize_shape(vdui_t &vu) {
  recognize_shape(vu);
  return 1;
}

struct key_row_t {
  int key;
  int (*handler)(vdui_t &vu);
};
const key_row_t key_table[] = {
    {'A', key_remove_argument},         {'J', key_jump},
    {'R', key_recast_or_remove_return}, {'S', key_scan},
    {'T', key_recognize_shape},
};

int on_key(vdui_t &vu, int key, int shift) {
  // With a modifier held the key stays with the host, so Ctrl+S does not start a scan.
  if (shift != 0) return 0;
  for (const key_row_t &row : key_table) {
    if (row.key != key) continue;
    // The refresh comes after the key has matched, so other keys leave the current item alone, and
    // before the handler, which would otherwise act on a stale item.
    vu.get_current_item(USE_KEYBOARD);
    return row.handler(vu);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Popup items: the user data is the view.

template <bool (*command)(vdui_t &)>
bool idaapi view_command(void *ud) {
  // ud is the &vu that on_right_click registered. The command is a template argument because the
  // callback receives just this one pointer, so each command gets a plain function of its own.
  return guarded(false, [ud] { return ud != nullptr && command(*static_cast<vdui_t *>(ud)); });
}

bool apply_recast_member(vdui_t &vu) { return recast_member(vu, true); }

// In the order the user sees them.
struct popup_row_t {
  // Called for every row on each right click, before the user has chosen anything, so it must only
  // test and change nothing.
  bool (*offered)(vdui_t &vu);
  const char *label;
  const char *hotkey;
  menu_item_callback_t *handler;
};
// The two "recast item" rows differ in condition and command: one is for variables, the other for
// members.
const popup_row_t popup_table[] = {
    {scan_possible, "scan variable", "S", view_command<scan_into_builder>},
    {scan_possible, "open structure builder", "", view_command<open_builder>},
    {scan_possible, "finalize structure", "", view_command<finalize_builder>},
    {on_function_header, "Convert to __usercall", "", view_command<convert_to_usercall>},
    {on_function_header, "Remove return type", "R", view_command<remove_return_type>},
    {on_argument, "Remove this argument", "A", view_command<remove_argument>},
    {always, "recognize shape", "T", view_command<recognize_shape>},
    {always, "Jump to struct or virtual call", "J", view_command<popup_jump_to_struct_or_vcall>},
    {is_vcall, "Add virtual call cref", "", view_command<add_vcall_cref>},
    {is_vcall, "Show VT", "", view_command<show_vt_of_vcall>},
    {can_use_negative_cast, "Use NEGATIVE_CAST here", "D", view_command<use_negative_cast>},
    {recast_var_possible, "recast item", "R", view_command<recast_var>},
    {recast_member_possible, "recast item", "R", view_command<apply_recast_member>},
    {can_lookup_number, "Which structs have this offset?", "",
     view_command<show_structs_with_offset>},
    {can_lookup_number, "Which structs have this size?", "",
     view_command<show_structs_of_this_size>},
};

// The item is not refreshed here, so the conditions see what the click selected. The menu keeps a
// pointer to vu, which must still be valid when an entry is picked.
void on_right_click(vdui_t &vu) {
  for (const popup_row_t &row : popup_table)
    if (row.offered(vu))
      add_custom_viewer_popup_item(vu.ct, row.label, row.hotkey, row.handler, &vu);
}

int on_double_click(vdui_t &vu) {
  // Takes the item at the mouse position, which need not be where the keyboard cursor stands.
  vu.get_current_item(USE_MOUSE);
  return jump_to_struct_or_vcall(vu) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The passes.
void on_maturity(cfunc_t *func, ctree_maturity_t maturity) {
  if (func == nullptr) return;
  // A function passes through the maturity levels in order, so the casts are converted on the
  // newly built tree and the zeroes on the finished one; at other levels nothing is changed.
  if (maturity == CMAT_BUILT) convert_negative_offset_casts(func);
  if (maturity == CMAT_FINAL) convert_zeroes(func);
}

// The argument list carries no types, so each case must read exactly what its event passes, in
// that order; a wrong type or a swapped read would spoil the values after it.
int dispatch(hexrays_event_t event, va_list va) {
  switch (event) {
    case hxe_maturity: {
      cfunc_t *func = va_arg(va, cfunc_t *);
      // Read as int and then converted, as an enumeration passed through variable arguments
      // arrives promoted.
      auto maturity = ctree_maturity_t(va_arg(va, int));
      on_maturity(func, maturity);
      return 0;
    }
    case hxe_keyboard: {
      vdui_t *vu = va_arg(va, vdui_t *);
      int key = va_arg(va, int);
      int shift = va_arg(va, int);
      return vu != nullptr ? on_key(*vu, key, shift) : 0;
    }
    case hxe_right_click: {
      vdui_t *vu = va_arg(va, vdui_t *);
      if (vu != nullptr) on_right_click(*vu);
      return 0;
    }
    case hxe_double_click: {
      vdui_t *vu = va_arg(va, vdui_t *);
      return vu != nullptr ? on_double_click(*vu) : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

int idaapi decompiler_event_callback(void *, hexrays_event_t event, va_list va) {
  // A failing command must not take the decompiler down with it: it simply did nothing.
  return guarded(0, [&] { return dispatch(event, va); });
}
