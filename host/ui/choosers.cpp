// Modal choosers. The table goes to the transcript with the columns (width and kind), the
// header row the plug-in gives for row 0, the rows, and the pick.
#include <algorithm>
#include <memory>

#include "kernwin.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace {

// More rows than this are counted, not listed.
constexpr uint32 max_listed_rows = 10000;

// Both parts come from one packed integer, split by choose and choose2 with CHCOL_WIDTH_MASK and
// CHCOL_FORMAT.
struct column {
  int width;
  int kind;
};

const char *kind_name(int kind) {
  switch (kind) {
    case CHCOL_HEX:
      return ", hex";
    case CHCOL_DEC:
      return ", dec";
    case CHCOL_PATH:
      return ", path";
    default:
      return "";
  }
}

using row_t = qvector<qstring>;
using row_source_t = std::function<row_t(uint32 n)>;

// Writes the row count, the column specification, the header line and the listed rows. total may
// exceed rows.size(); the difference is reported as a closing count.
void log_table(const char *title, const qvector<column> &cols, const row_t &headers,
               const qvector<row_t> &rows, uint32 total) {
  ui::write_entry('?', "choose " + ui::quoted(title) + " " + std::to_string(total) +
                           (total == 1 ? " row" : " rows"));
  qstring spec = "  columns:";
  for (size_t i = 0; i < cols.size(); ++i)
    spec += qstring(i ? " |" : "") + " " + (i < headers.size() ? headers[i] : qstring()) + " (" +
            std::to_string(cols[i].width) + kind_name(cols[i].kind) + ")";
  ui::write_entry('?', spec);
  // Padding follows the longest cell actually seen, in bytes, not the width the plug-in asked for,
  // which appears only in the specification line.
  qvector<size_t> widths(cols.size(), 0);
  auto measure = [&](const row_t &r) {
    for (size_t i = 0; i < cols.size() && i < r.size(); ++i)
      widths[i] = std::max(widths[i], r[i].size());
  };
  measure(headers);
  for (const row_t &r : rows) measure(r);
  // Row numbers are right-aligned to the digits of the total: with 120 rows, "7" gets two spaces
  // in front.
  size_t number_width = std::to_string(total).size();
  auto line = [&](const qstring &number, const row_t &r) {
    // The min keeps the unsigned subtraction from wrapping should a number be longer than the
    // field.
    qstring s = "  " + qstring(number_width - std::min(number_width, number.size()), ' ') + number;
    for (size_t i = 0; i < cols.size(); ++i) {
      qstring cell = i < r.size() ? r[i] : qstring();
      s += " | " + cell;
      if (i + 1 < cols.size()) s += qstring(widths[i] - cell.size(), ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    ui::write_entry('?', s);
  };
  line("#", headers);
  for (size_t i = 0; i < rows.size(); ++i) line(std::to_string(i + 1), rows[i]);
  // With 10005 rows, 10000 are listed and this line reports 5 more.
  if (rows.size() < total)
    ui::write_entry('?', "  ... " + std::to_string(total - rows.size()) + " more rows");
}

// Shared by choose and choose2, which differ only in how a row is fetched. Rows count from 1
// because row 0 is the header, and this leaves 0 free to mean that nothing was picked.
uint32 run_chooser(const char *title, const qvector<column> &cols, uint32 total,
                   const row_source_t &row) {
  // The callbacks run in a fixed order: the header first, then rows 1 to listed, all before the
  // answer is taken.
  row_t headers = row(0);
  qvector<row_t> rows;
  uint32 listed = std::min(total, max_listed_rows);
  rows.reserve(listed);
  for (uint32 n = 1; n <= listed; ++n) rows.push_back(row(n));
  log_table(title != nullptr ? title : "", cols, headers, rows, total);
  std::optional<ui::answer_t> a = ui::take_answer(ui::dialog_kind::chooser, title);
  if (!a || a->kind == ui::answer_kind::cancel) {
    ui::write_entry('?', a                      ? "-> cancel"
                         : ui::is_interactive() ? "-> cancelled"
                                                : "-> cancelled (no answer queued)");
    return 0;
  }
  int64_t pick = a->values[0];
  // The limit is the full total, not the listed part, so row 10001 of 10005 can be picked although
  // it was not shown.
  if (pick < 1 || pick > int64_t(total)) {
    ui::set_pending_session_error("pick " + std::to_string(pick) + " is not a row of the chooser " +
                                  ui::quoted(title != nullptr ? title : ""));
    ui::write_entry('?', "-> cancelled (no such row)");
    return 0;
  }
  ui::write_entry('?', "-> pick " + std::to_string(pick));
  return uint32(pick);
}

// A row of the plug-in's one-column getl: it writes into buf (MAXSTR) and returns the text.
row_t single_column_row(void *obj, chooser_getl_t *getl, uint32 n) {
  char buf[MAXSTR];
  // A callback that returns buf without writing to it then yields an empty cell.
  buf[0] = '\0';
  char *text = getl(obj, n, buf);
  // Ends the text even if the callback filled the whole buffer. The returned qstring is a copy, so
  // nothing refers to buf after the return.
  buf[MAXSTR - 1] = '\0';
  return {qstring(text != nullptr ? (text == buf ? buf : text) : "")};
}

// All cells share one zeroed block, each owning MAXSTR bytes: cell 2 starts at 2 * MAXSTR. A cell
// the callback leaves alone therefore reads as empty.
row_t multi_column_row(void *obj, int ncol, chooser_getl2_t *getl, uint32 n) {
  std::unique_ptr<char[]> storage(new char[size_t(ncol) * MAXSTR]());
  qvector<char *> cells(ncol);
  for (int i = 0; i < ncol; ++i) cells[i] = storage.get() + size_t(i) * MAXSTR;
  getl(obj, n, cells.data());
  row_t r;
  for (int i = 0; i < ncol; ++i) {
    // Stops an unterminated cell from running on into its neighbour.
    cells[i][MAXSTR - 1] = '\0';
    r.push_back(cells[i]);
  }
  return r;
}

}  // namespace

uint32 choose(int flags, int x0, int y0, int x1, int y1, void *obj, int width,
              chooser_sizer_t *sizer, chooser_getl_t *getl, const char *title, int icon,
              uint32 deflt, chooser_cb_t *del, chooser_ins_t *ins, chooser_cb_t *update,
              chooser_cb_t *edit, chooser_cb_t *enter, chooser_destroy_t *destroy,
              const char *const *popup_names, chooser_get_icon_t *get_icon) {
  // Without both callbacks there is no table to show; this exit comes before destroy, which is
  // then not called.
  if (sizer == nullptr || getl == nullptr) return 0;
  qvector<column> cols = {{width & CHCOL_WIDTH_MASK, width & CHCOL_FORMAT}};
  uint32 pick = run_chooser(title, cols, sizer(obj),
                            [&](uint32 n) { return single_column_row(obj, getl, n); });
  // Must come last, as sizer and getl have been using obj until now. It runs for a pick and for a
  // cancel alike.
  if (destroy != nullptr) destroy(obj);
  return pick;
}

uint32 choose2(int flags, int x0, int y0, int x1, int y1, void *obj, int ncol, const int *widths,
               chooser_sizer_t *sizer, chooser_getl2_t *getl, const char *title, int icon,
               uint32 deflt, chooser_cb_t *del, chooser_ins_t *ins, chooser_cb_t *update,
               chooser_cb_t *edit, chooser_cb_t *enter, chooser_destroy_t *destroy,
               const char *const *popup_names, chooser_get_icon_t *get_icon) {
  // The bound on ncol also limits the block multi_column_row allocates for each row, to 64 *
  // MAXSTR bytes.
  if (sizer == nullptr || getl == nullptr || ncol <= 0 || ncol > 64) return 0;
  qvector<column> cols;
  for (int i = 0; i < ncol; ++i) {
    // Without a width table each column counts as 16 wide.
    int w = widths != nullptr ? widths[i] : 16;
    cols.push_back({w & CHCOL_WIDTH_MASK, w & CHCOL_FORMAT});
  }
  uint32 pick = run_chooser(title, cols, sizer(obj),
                            [&](uint32 n) { return multi_column_row(obj, ncol, getl, n); });
  if (destroy != nullptr) destroy(obj);
  return pick;
}
