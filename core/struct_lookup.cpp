/*
 * Turns a number or a structure id into a list the user picks from: structures of a given size,
 * structures with a member at a given offset, functions that take a given structure as an
 * argument. The number comes from the constant under the keyboard cursor or, for sizes, from an
 * IDC call. Each search first collects its whole result and then shows it in a chooser, whose rows
 * count from 1, so row n stands for element n - 1 and a pick of 0 or less opens nothing. Picking a
 * structure opens the Structures window on it.
 */
#include "core/struct_lookup.hpp"

#include <iterator>

#include "analysis/struc_offsets.hpp"
#include "core/choosers.hpp"
#include "core/cursor.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

namespace {

// The numeric constant under the keyboard cursor; nullptr when the item is anything else.
const cexpr_t *constant_under_cursor(vdui_t &vu) {
  const cexpr_t *e = expr_under_cursor(vu, cot_num);
  return e != nullptr && e->n != nullptr ? e : nullptr;
}

// Keeps the low 32 bits only, so a constant of -1 reads as 0xFFFFFFFF.
uint32 constant_value(const cexpr_t *e) { return uint32(e->n->value(e->type)); }

// "structs with offset": the member starting at the offset in each structure, and its type.
struct struc_offset_chooser_t {
  uval_t offset = 0;
  qvector<tid_t> strucs;
};

uint32 idaapi offset_row_count(void *obj) {
  return uint32(static_cast<struc_offset_chooser_t *>(obj)->strucs.size());
}

void member_type_text(const struc_t *sptr, uval_t offset, char *buf, size_t bufsize) {
  member_t *m = nullptr;
  if (!struc_member_at(sptr, offset, &m) || m == nullptr) return;
  qvector<uchar> type, fields;
  if (!get_member_tinfo(m, &type, &fields) || type.empty()) return;
  // The printing call takes plain zero-terminated strings, and the terminator also gives it a
  // valid pointer when there is no field data.
  type.push_back(0);
  fields.push_back(0);
  if (print_type_to_one_line(buf, bufsize, idati, type.data(), nullptr, nullptr, fields.data()) < 0)
    buf[0] = '\0';
}

// Row 0 is the header. Row 3 reads strucs[2]; a row past the end, or one whose structure no longer
// exists, leaves the cells as the caller cleared them.
void offset_row_cells(const struc_offset_chooser_t &chooser, uint32 n, char *const *cells) {
  if (n == 0) {
    qstrncpy(cells[0], "member", MAXSTR);
    qstrncpy(cells[1], "type", MAXSTR);
    return;
  }
  if (n > chooser.strucs.size()) return;
  const struc_t *sptr = get_struc(chooser.strucs[n - 1]);
  if (sptr == nullptr) return;
  struc_member_path_at(sptr, chooser.offset, cells[0], MAXSTR);
  member_type_text(sptr, chooser.offset, cells[1], MAXSTR);
}

void idaapi offset_row(void *obj, uint32 n, char *const *cells) {
  // Cleared outside the guard, because the early returns below write nothing and an exception may
  // come before the first cell is filled.
  cells[0][0] = cells[1][0] = '\0';
  guarded([&] { offset_row_cells(*static_cast<struc_offset_chooser_t *>(obj), n, cells); });
}

// "Scanning functions" and the ellipsis of the host's code page.
constexpr const char scanning_functions[] = "Scanning functions\x85";
constexpr size_t struc_name_size = 512;

// The function's stored prototype, or a guess the kernel is sure of.
bool function_prototype(func_t *pfn, qtype *type, qtype *fields) {
  if (get_tinfo(pfn->startEA, type, fields)) return true;
  return guess_func_tinfo(pfn, type, fields) == GUESS_FUNC_OK;
}

// How many arguments of the function lead to `goal`.
size_t arguments_taking(func_t *pfn, tid_t goal) {
  qtype type, fields;
  if (!function_prototype(pfn, &type, &fields)) return 0;
  func_type_info_t fi;
  // Covers both a failed expansion (-1) and a prototype without arguments (0).
  if (build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0) <= 0) return 0;
  size_t count = 0;
  for (const funcarg_info_t &arg : fi)
    if (struc_id_of_type(typestring(arg.type, arg.fields)) == goal) ++count;
  return count;
}

}  // namespace

bool can_lookup_number(vdui_t &vu) {
  const cexpr_t *e = constant_under_cursor(vu);
  return e != nullptr && constant_value(e) <= max_lookup_number;
}

bool show_structs_of_size(uval_t size) {
  struc_chooser_t chooser;
  chooser.strucs = collect_structures(
      [size](const struc_t *sptr) { return get_struc_size(sptr) == asize_t(size); });
  // A cancelled chooser still leads to true: the result says that the command ran, not that
  // something was picked.
  if (chooser.show("structures of this size", 40) > 0 &&
      size_t(chooser.picked) <= chooser.strucs.size())
    open_structs_window(chooser.strucs[chooser.picked - 1], 0);
  return true;
}

bool show_structs_of_this_size(vdui_t &vu) {
  // Makes the item at the keyboard cursor current before the constant is looked up.
  vu.get_current_item(USE_KEYBOARD);
  const cexpr_t *e = constant_under_cursor(vu);
  if (e == nullptr) return false;
  return show_structs_of_size(constant_value(e));
}

bool show_structs_with_offset(vdui_t &vu) {
  vu.get_current_item(USE_KEYBOARD);
  const cexpr_t *e = constant_under_cursor(vu);
  if (e == nullptr) return false;
  struc_offset_chooser_t chooser;
  chooser.offset = constant_value(e);
  // The predicate reads the offset through the reference, so the offset has to be set before this
  // call.
  chooser.strucs = collect_structures(
      [&chooser](const struc_t *sptr) { return struc_member_at(sptr, chooser.offset); });
  static const int widths[] = {40, 32};
  // The chooser object lives on this stack frame and the row callbacks read it through the pointer
  // passed here, so the window has to be modal.
  const uint32 picked = choose2(CH_MODAL, -1, -1, -1, -1, &chooser, int(std::size(widths)), widths,
                                offset_row_count, offset_row, "structs with offset", -1, 0);
  if (picked > 0 && picked <= chooser.strucs.size())
    open_structs_window(chooser.strucs[picked - 1], chooser.offset);
  return true;
}

error_t idaapi structs_of_size_idc(idc_value_t *argv, idc_value_t *res) {
  guarded([argv] {
    print("structs_of_size is called with arg0=%x\n", argv[0].num);
    show_structs_of_size(uval_t(argv[0].num));
  });
  // The script gets 0 and eOk whether or not a structure was picked, even when the body threw.
  if (res != nullptr) res->set_long(0);
  return eOk;
}

qvector<ea_t> functions_taking_struct(tid_t goal) {
  qvector<ea_t> found;
  // Every argument that is no structure leads to BADADDR.
  if (goal == BADADDR) return found;
  show_wait_box("%s", scanning_functions);
  size_t qty = get_func_qty();
  for (size_t i = 0; i < qty; ++i) {
    // Leaves the loop rather than the function, so a cancelled scan still hides the wait box and
    // returns what it found so far.
    if (wasBreak()) break;
    func_t *pfn = getn_func(i);
    if (pfn == nullptr) continue;
    showAddr(pfn->startEA);
    // Adds the address once per matching argument: a function taking the structure twice gets two
    // rows, one with a count of 0 gets none.
    found.insert(found.end(), arguments_taking(pfn, goal), pfn->startEA);
  }
  hide_wait_box();
  return found;
}

void show_function_with_this_struct_tid_as_parameter(tid_t goal) {
  // Tested here as well as in the search, so that a bad id gives a message instead of an empty
  // chooser.
  if (goal == BADADDR) {
    print("show_function_with_this_struct_tid_as_parameter, bad goal tid\n");
    return;
  }
  func_chooser_t chooser;
  chooser.funcs = functions_taking_struct(goal);
  // Zeroed so that the title is an empty string if no name gets written.
  char title[struc_name_size] = {};
  get_struc_name(goal, title, sizeof(title));
  chooser.show(title);
  chooser.open_picked();
}
