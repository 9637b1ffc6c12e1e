/*
 * Feeds the host's two modal list windows through plain callback functions. show() passes the
 * chooser object itself as the callbacks' user pointer, so the count and row callbacks cast it
 * back and read its vector while the list is open. The row number the host returns is kept in
 * picked, which is why open_picked() has an effect only after a show() that ended in a pick.
 */
#include "core/choosers.hpp"

#include <iterator>

#include "core/host_guard.hpp"

namespace {

// The host asks for rows by 1-based number; row 0 is the header.
template <class list_t>
bool row_of(const list_t &list, uint32 n, size_t *index) {
  // Refusing row 0 keeps n - 1 from wrapping around, and the upper bound keeps it inside the list:
  // with 3 entries, rows 1 to 3 give indexes 0 to 2.
  if (n == 0 || n > list.size()) return false;
  *index = n - 1;
  return true;
}

uint32 idaapi func_count(void *obj) {
  return uint32(static_cast<func_chooser_t *>(obj)->funcs.size());
}

// Name at ea as the database shows names: demangled when its settings say so.
void display_name(ea_t ea, char *buf, size_t bufsize) {
  buf[0] = '\0';
  // A result of 0 or less means there is no demangled form, and the plain name is used.
  if (inf.demnames != DEMNAM_NONE &&
      get_demangled_name(BADADDR, ea, buf, bufsize, inf.short_demnames, inf.demnames, 0) > 0)
    return;
  if (get_name(BADADDR, ea, buf, bufsize) == nullptr) buf[0] = '\0';
}

void repeatable_comment(ea_t ea, char *buf, size_t bufsize) {
  buf[0] = '\0';
  func_t *pfn = get_func(ea);
  if (pfn == nullptr) return;
  char *cmt = get_func_cmt(pfn, true);
  if (cmt == nullptr) return;
  // The comment text is allocated for the caller, so it is copied into the cell before being
  // freed.
  qstrncpy(buf, cmt, bufsize);
  qfree(cmt);
}

void func_row_cells(const func_chooser_t &chooser, uint32 n, char *const *cells) {
  if (n == 0) {
    qstrncpy(cells[0], "Address", MAXSTR);
    qstrncpy(cells[1], "Function name", MAXSTR);
    qstrncpy(cells[2], "Comment", MAXSTR);
    return;
  }
  size_t i = 0;
  if (!row_of(chooser.funcs, n, &i)) return;
  ea_t ea = chooser.funcs[i];
  qsnprintf(cells[0], MAXSTR, "%08a", ea);
  display_name(ea, cells[1], MAXSTR);
  repeatable_comment(ea, cells[2], MAXSTR);
}

void idaapi func_row(void *obj, uint32 n, char *const *cells) {
  guarded([&] { func_row_cells(*static_cast<func_chooser_t *>(obj), n, cells); });
}

uint32 idaapi struc_count(void *obj) {
  return uint32(static_cast<struc_chooser_t *>(obj)->strucs.size());
}

void struc_row_text(const struc_chooser_t &chooser, uint32 n, char *buf) {
  if (n == 0) {
    qstrncpy(buf, "type", MAXSTR);
    return;
  }
  size_t i = 0;
  if (!row_of(chooser.strucs, n, &i)) return;
  // A structure deleted since the list was made shows as an empty row.
  char name[MAXSTR];
  if (get_struc_name(chooser.strucs[i], name, sizeof(name)) > 0) qsnprintf(buf, MAXSTR, "%s", name);
}

char *idaapi struc_row(void *obj, uint32 n, char *buf) {
  // Emptied first, so a row number out of range still returns a valid, empty string.
  buf[0] = '\0';
  guarded([&] { struc_row_text(*static_cast<struc_chooser_t *>(obj), n, buf); });
  return buf;
}

}  // namespace

int func_chooser_t::show(const char *title) {
  // The number of widths is the number of columns, and must match the three cells func_row_cells
  // fills.
  static const int widths[] = {8 | CHCOL_HEX, 32, 32};
  picked = int(choose2(CH_MODAL, -1, -1, -1, -1, this, int(std::size(widths)), widths, func_count,
                       func_row, title, -1, 0));
  return picked;
}

void func_chooser_t::open_picked() {
  // The list may have changed since the pick, hence the upper bound.
  if (picked <= 0 || size_t(picked) > funcs.size()) return;
  open_pseudocode(funcs[picked - 1], -1);
}

int struc_chooser_t::show(const char *title, int width) {
  picked = int(choose(CH_MODAL, -1, -1, -1, -1, this, width, struc_count, struc_row, title, -1, 0));
  return picked;
}
