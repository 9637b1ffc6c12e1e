/*
 * Walks the user through functions recorded in the builder as receiving the structure pointer.
 * Both commands start from unvisited_functions, which subtracts the visited set from
 * function_offsets, and both add the function they handle to that set, so the list shrinks with
 * use. The chooser lets the user pick, while the jump takes the front entry, opens its pseudocode,
 * reports the argument recorded for it and looks for a use of a scanned global.
 */
#include "builder/function_list.hpp"

#include <algorithm>
#include <cstring>

#include "core/choosers.hpp"
#include "core/helpers.hpp"

namespace {

// Computed afresh on each call, in the iteration order of function_offsets, whose first remaining
// entry is the next jump target.
std::vector<ea_t> unvisited_functions(const new_struc_t &builder) {
  std::vector<ea_t> list;
  for (const auto &[ea, offset] : builder.function_offsets)
    if (builder.visited.count(ea) == 0) list.push_back(ea);
  return list;
}

// The number of arguments the decompiled function has, -1 when its type is not known; the
// name of the argument at `position` is printed when there is one.
int report_argument_name(cfunc_t &func, int position) {
  qtype type, fields;
  if (!func.get_func_type(&type, &fields)) return -1;
  func_type_info_t fi;
  // A negative count is a failure and becomes -1; zero is a valid answer for a function without
  // arguments.
  const int count = build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0);
  if (count < 0) return -1;
  if (position >= 0 && position < count) print("%s\n", fi[position].name.c_str());
  return count;
}

void report_argument(cfunc_t &func, ea_t ea, const argument_t &arg) {
  // The position was recorded along with an argument count. If the function now has another count,
  // the position may no longer mean the same argument, so the mismatch is reported instead.
  if (report_argument_name(func, arg.position) == arg.count)
    print("function @ %08X argument nr %d\n", ea, arg.position);
  else
    print("function @ %08X has different arguments count\n", ea);
}

// Puts the view's cursor on the first character of the item: the text after its anchor.
void put_cursor_on_item(vdui_t &w, const citem_t *item) {
  // The anchor takes 2 control characters, 8 hex digits and a null, 11 bytes in all.
  char anchor[16];
  qsnprintf(anchor, sizeof(anchor), "%c%c%08X", COLOR_ON, COLOR_ADDR,
            uint32(ANCHOR_CITEM | (uint32(item->index) & ANCHOR_INDEX)));
  const strvec_t &lines = w.cfunc->get_pseudocode();
  for (size_t i = 0; i < lines.size(); ++i) {
    const char *raw = lines[i].line.c_str();
    const char *at = strstr(raw, anchor);
    if (at == nullptr) continue;
    const qstring before(raw, size_t(at - raw));
    // The column is counted in visible characters: tag_strlen leaves out the colour tags before
    // the anchor, which a raw byte offset would include.
    jump_to_line(w.ct, int(i), int(tag_strlen(before.c_str())), 0);
  }
}

void locate_global_use(vdui_t &w, new_struc_t &builder) {
  (void)w.cfunc->get_pseudocode();  // item indices are those of the printed text
  // apply_to returns the visitor's nonzero result when a use was found; an item with a negative
  // index has no anchor to search for.
  glob_vars_locator_t locator(&builder);
  if (locator.apply_to(&w.cfunc->body, nullptr) != 0 && locator.found != nullptr &&
      locator.found->index >= 0)
    put_cursor_on_item(w, locator.found);
}

}  // namespace

int idaapi glob_vars_locator_t::visit_expr(cexpr_t *e) {
  if (e->op != cot_obj) return 0;
  const auto &globals = builder->globals;
  if (std::find(globals.begin(), globals.end(), e->obj_ea) == globals.end()) return 0;
  found = e;
  // A nonzero result ends the traversal, so found keeps the first match.
  return 1;
}

bool has_detected_functions(const new_struc_t &builder) {
  return !builder.function_offsets.empty();
}

bool has_unvisited_functions(const new_struc_t &builder) {
  // Comparing sizes is enough as long as visited holds only functions from function_offsets; the
  // two commands here insert nothing else.
  return builder.function_offsets.size() != builder.visited.size();
}

bool show_function_list(struc_view_t *view) {
  if (view == nullptr || view->builder == nullptr) return false;
  func_chooser_t chooser;
  for (ea_t ea : unvisited_functions(*view->builder)) chooser.funcs.push_back(ea);
  if (chooser.funcs.empty()) return true;
  // picked counts from 1, so pick 1 is funcs[0]; zero or less means no choice and marks nothing.
  if (chooser.show("Detected functions") > 0 && size_t(chooser.picked) <= chooser.funcs.size())
    view->builder->visited.insert(chooser.funcs[chooser.picked - 1]);
  chooser.open_picked();
  return true;
}

bool jump_to_next_function(struc_view_t *view) {
  if (view == nullptr || view->builder == nullptr) return false;
  new_struc_t &builder = *view->builder;
  const std::vector<ea_t> list = unvisited_functions(builder);
  if (list.empty() || !isEnabled(list.front())) return false;
  const ea_t ea = list.front();
  vdui_t *w = open_pseudocode(ea, 1);
  // Marked as visited only after the pseudocode has opened, so a function that fails to open stays
  // in the list.
  if (w == nullptr || w->cfunc == nullptr) return true;
  builder.visited.insert(ea);
  if (auto arg = builder.arguments.find(ea); arg != builder.arguments.end())
    report_argument(*w->cfunc, ea, arg->second);
  if (!builder.globals.empty()) locate_global_use(*w, builder);
  return true;
}
