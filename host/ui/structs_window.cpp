// The Structures window: a custom viewer of the structure list in index order, each structure
// drawn as "struc" (or "union"), its members and gaps, and "ends".
//
// Places: every member start and gap start of a structure is a place, and so is its size
// (the "ends" line). The header comes with the structure's first place. A union is a single
// place (offset 0) with all its lines.
#include <algorithm>

#include <new>

#include "kernwin.hpp"
#include "struct.hpp"
#include "typeinf.hpp"
#include "ui/ui_state.hpp"

namespace {

// Also the key by which the window is found again, so creation and lookup must share it.
constexpr const char *structures_caption = "Structures";

// next() relies on a null result here to recognise the end of the list.
struc_t *struc_at(uval_t idx) { return get_struc(get_struc_by_idx(idx)); }

uval_t struc_count() { return uval_t(get_struc_qty()); }

// Start of the gap or member that covers `off` (offsets inside a member move to its start).
uval_t canonical_offset(const struc_t *s, uval_t off) {
  if (s->is_union()) return 0;
  uval_t size = get_struc_size(s);
  // The size itself is the place of the "ends" line, and anything beyond falls back to it.
  if (off >= size) return size;
  if (const member_t *m = get_member(s, off)) return m->soff;
  // The offset lies in a gap, which starts where the member before it ends. With members at 0..4
  // and 8..12, offset 6 moves to 4; with no member before it, the gap starts at 0.
  ea_t prev = get_struc_prev_offset(s, off);
  if (prev == BADADDR) return 0;
  const member_t *pm = get_member(s, prev);
  return pm != nullptr ? pm->eoff : 0;
}

uval_t next_place_offset(const struc_t *s, uval_t off) {
  uval_t size = get_struc_size(s);
  // From a member's start the next place is its end, whether a gap or another member begins there.
  // The cap keeps the step from passing the "ends" line.
  if (const member_t *m = get_member(s, off); m != nullptr && m->soff == off)
    return std::min<uval_t>(m->eoff, size);
  // From a gap the next place is the following member or, when there is none, the "ends" line.
  ea_t next = get_struc_next_offset(s, off);
  return next == BADADDR || next > size ? size : next;
}

uval_t prev_place_offset(const struc_t *s, uval_t off) {
  ea_t prev = get_struc_prev_offset(s, off);
  if (prev == BADADDR) return 0;
  const member_t *m = get_member(s, prev);
  // With members at 0..4 and 8..12, going back from 8 finds the first member, whose end 4 is below
  // 8, so the gap at 4 comes first. Going back from 4, the end is not below it, so the result is
  // 0.
  return m != nullptr && m->eoff < off ? m->eoff : prev;
}

// The place after a structure's last one.
uval_t end_offset(const struc_t *s) { return s->is_union() ? 0 : get_struc_size(s); }

qstring data_text(const member_t *m) {
  asize_t nbytes = get_member_size(m);
  flags_t f = m->flag;
  // An element count above one is written with dup: 12 bytes of dd give "dd 3 dup(?)", 4 bytes
  // give "dd ?".
  auto sized = [&](const char *dir, asize_t elsize) {
    asize_t count = nbytes / elsize;
    return qstring(dir) + (count > 1 ? qformat(" %u dup(?)", unsigned(count)) : qstring(" ?"));
  };
  if (isStruct(f)) {
    struc_t *sub = get_sptr(m);
    qstring name = sub != nullptr ? get_struc_name(sub->id) : qstring("?");
    asize_t elsize = sub != nullptr ? get_struc_size(sub) : 0;
    // An unknown or empty structure has size 0; it is shown as one element to avoid dividing by
    // zero.
    asize_t count = elsize != 0 ? nbytes / elsize : 1;
    return name + (count > 1 ? qformat(" %u dup(?)", unsigned(count)) : qstring(" ?"));
  }
  if (isASCII(f)) return qformat("db %u dup(?)", unsigned(nbytes));
  if (isWord(f)) return sized("dw", 2);
  if (isDwrd(f)) return sized("dd", 4);
  if (isQwrd(f)) return sized("dq", 8);
  // Every other type is shown by its size in bytes.
  return sized("db", 1);
}

// An offset counted from a structure names it.
qstring offset_note(const member_t *m) {
  opinfo_t oi;
  // The order matters: oi is filled in by the first call and must not be read if that call fails.
  if (retrieve_member_info(m, &oi) && get_struc(oi.ri.base) != nullptr)
    return "offset based on " + get_struc_name(oi.ri.base);
  return "offset";
}

// "OFFSET NAME DIRECTIVE ; offset comments [type]": the member's type information last.
qstring member_line(const member_t *m) {
  qstring name = get_member_name(m->id);
  qstring line =
      qformat("%08X %-15s %s", unsigned(m->get_soff()), name.c_str(), data_text(m).c_str());
  qvector<qstring> notes;
  if (isOff0(m->flag)) notes.push_back(offset_note(m));
  char cmt[MAXSTR];
  // The regular comment comes before the repeatable one.
  for (bool rpt : {false, true})
    if (get_member_cmt(m->id, rpt, cmt, sizeof(cmt)) > 0) notes.push_back(cmt);
  qvector<uchar> type, fields;
  if (get_member_tinfo(m, &type, &fields) && !type.empty()) {
    // The printer reads zero-terminated strings. The added zero also gives it a valid empty string
    // when there are no field names.
    type.push_back(0);
    fields.push_back(0);
    char buf[MAXSTR];
    if (print_type_to_one_line(buf, sizeof(buf), idati, type.data(), nullptr, nullptr,
                               fields.data()) >= 0)
      notes.push_back(qstring("[") + buf + "]");
  }
  if (notes.empty()) return line;
  // Aligns the notes of short lines. A dd member with a name of up to 15 characters makes 29
  // characters, so 19 spaces are added; a line of 48 or more is not padded.
  if (line.size() < 48) line += qstring(48 - line.size(), ' ');
  line += " ;";
  for (const qstring &n : notes) line += " " + n;
  return line;
}

// Collects generated lines up to the caller's limit and silently drops the rest, so the drawing
// code need not check for space. The strings are qstrdup copies that pass to the caller.
class line_sink {
 public:
  line_sink(char **lines, int maxsize) : lines_(lines), max_(maxsize) {}
  void add(const qstring &text) {
    if (n_ < max_) lines_[n_++] = qstrdup(text.c_str());
  }
  int count() const { return n_; }

 private:
  char **lines_;
  int max_;
  int n_ = 0;
};

void header_lines(const struc_t *s, line_sink *out) {
  char cmt[MAXSTR];
  for (bool rpt : {false, true})
    if (get_struc_cmt(s->id, rpt, cmt, sizeof(cmt)) > 0) {
      qstring text = cmt;
      size_t start = 0;
      // Every line of a comment gets its own "; " prefix; the part after the last newline is added
      // below the loop.
      for (size_t nl; (nl = text.find('\n', start)) != qstring::npos; start = nl + 1)
        out->add("; " + text.substr(start, nl - start));
      out->add("; " + text.substr(start));
    }
  qstring name = get_struc_name(s->id);
  out->add(qformat("%08X %-15s %s ; (sizeof=0x%X)", 0u, name.c_str(),
                   s->is_union() ? "union" : "struc", unsigned(get_struc_size(s))));
}

void ends_lines(const struc_t *s, line_sink *out) {
  qstring name = get_struc_name(s->id);
  out->add(qformat("%08X %-15s ends", unsigned(get_struc_size(s)), name.c_str()));
  // The blank line separates this structure from the next and belongs to the same place as "ends".
  out->add("");
}

TCustomControl *structures_viewer() { return ui::form_viewer(find_tform(structures_caption)); }

}  // namespace

void structplace_t::print(void *, char *buf, size_t bufsize) const {
  qsnprintf(buf, bufsize, "%u:%X", unsigned(idx), unsigned(offset));
}

// Only the index survives: makeplace with this value returns to the structure's first place, not
// to the same offset.
uval_t structplace_t::touval(void *) const { return idx; }

place_t *structplace_t::clone() const {
  void *memory = qalloc(sizeof(structplace_t));
  if (memory == nullptr) nomem("structplace_t");
  return new (memory) structplace_t(*this);
}

void structplace_t::copyfrom(const place_t *from) {
  const structplace_t *s = static_cast<const structplace_t *>(from);
  idx = s->idx;
  offset = s->offset;
  lnnum = s->lnnum;
}

place_t *structplace_t::makeplace(void *, uval_t x, short ln) const {
  // Shared by all calls and overwritten by the next one.
  static structplace_t p;
  p.idx = x;
  p.offset = 0;
  p.lnnum = ln;
  return &p;
}

// Orders by structure first and by offset within it; lnnum is ignored.
int structplace_t::compare(const place_t *t2) const {
  const structplace_t *s = static_cast<const structplace_t *>(t2);
  if (idx != s->idx) return idx > s->idx ? 1 : -1;
  if (offset != s->offset) return offset > s->offset ? 1 : -1;
  return 0;
}

void structplace_t::adjust(void *) {
  uval_t qty = struc_count();
  if (qty == 0) {
    idx = 0;
    offset = 0;
    return;
  }
  if (idx >= qty) idx = qty - 1;
  // The offset may come from anywhere, for example the middle of a member, while moving and
  // drawing expect the start of a place.
  offset = canonical_offset(struc_at(idx), offset);
}

bool structplace_t::prev(void *) {
  struc_t *s = struc_at(idx);
  if (s == nullptr) return false;
  // A union has no inner places, so it always steps to the structure before it.
  if (offset > 0 && !s->is_union()) {
    offset = prev_place_offset(s, offset);
    return true;
  }
  if (idx == 0) return false;
  struc_t *before = struc_at(idx - 1);
  if (before == nullptr) return false;
  --idx;
  // Going backwards enters a structure at its last place, the "ends" line, or offset 0 for a
  // union.
  offset = end_offset(before);
  return true;
}

bool structplace_t::next(void *) {
  struc_t *s = struc_at(idx);
  if (s == nullptr) return false;
  // For a union end_offset is 0, so this fails at once and the move goes to the next structure.
  if (offset < end_offset(s)) {
    offset = next_place_offset(s, offset);
    return true;
  }
  if (struc_at(idx + 1) == nullptr) return false;
  ++idx;
  offset = 0;
  return true;
}

bool structplace_t::beginning(void *) const { return idx == 0 && offset == 0; }

bool structplace_t::ending(void *) const {
  struc_t *s = struc_at(idx);
  // Being in the last structure is not enough: the place must also be its "ends" line. An index
  // with no structure counts as the end too.
  return s == nullptr || (idx + 1 >= struc_count() && offset >= end_offset(s));
}

int structplace_t::generate(void *, char *lines[], int maxsize, int *default_lnnum,
                            color_t *prefix_color, bgcolor_t *bg_color) const {
  struc_t *s = struc_at(idx);
  if (s == nullptr || maxsize <= 0) return 0;
  line_sink out(lines, maxsize);
  int member_line_index = 0;
  // An empty structure has size 0, so its single place gets both the header and the "ends" line.
  if (offset == 0) {
    header_lines(s, &out);
    member_line_index = out.count();
  }
  if (s->is_union()) {
    for (size_t i = 0; i < s->memqty; ++i) out.add(member_line(&s->members[i]));
    ends_lines(s, &out);
  } else if (offset < get_struc_size(s)) {
    // The place must be exactly a member's start; any other offset is drawn as a gap running to
    // the next place.
    if (const member_t *m = get_member(s, offset); m != nullptr && m->soff == offset) {
      out.add(member_line(m));
    } else {
      uval_t end = next_place_offset(s, offset);
      out.add(qformat("%08X %-15s db %u dup(?) ; undefined", unsigned(offset), "",
                      unsigned(end - offset)));
    }
  } else {
    ends_lines(s, &out);
  }
  // The default line is the one after the header. If maxsize cut the output off there, as with 3
  // header lines and room for 3, the index 3 is brought back to 2.
  if (default_lnnum != nullptr) *default_lnnum = std::min(member_line_index, out.count() - 1);
  if (prefix_color != nullptr) *prefix_color = COLOR_DEFAULT;
  if (bg_color != nullptr) *bg_color = DEFCOLOR;
  return out.count();
}

// The address of a place is the id of its structure, not an address in the program.
ea_t structplace_t::toea() const { return get_struc_by_idx(idx); }

void ui::sync_structs_range(TCustomControl *cv) {
  if (cv == nullptr || cv->kind != control_kind_t::structs) return;
  // The check for zero keeps the unsigned subtraction from wrapping when there are no structures.
  structplace_t first(0, 0), last(struc_count() > 0 ? struc_count() - 1 : 0, 0);
  set_custom_viewer_range(cv, &first, &last);
}

TForm *open_structs_window(tid_t id, uval_t offset) {
  TForm *form = find_tform(structures_caption);
  if (form == nullptr) {
    HWND hwnd = nullptr;
    form = create_tform(structures_caption, &hwnd);
    // The viewer starts with a range of this one place; the sync below widens it before any jump.
    structplace_t first(0, 0);
    TCustomControl *cv = create_custom_viewer("", form, &first, &first, &first, 0, nullptr);
    // Must be set before the sync, which ignores viewers of any other kind.
    cv->kind = control_kind_t::structs;
  }
  ui::sync_structs_range(structures_viewer());
  if (id != BADADDR) {
    uval_t idx = get_struc_idx(id);
    // An id that is not in the list leaves the position alone; the window still opens.
    if (idx != BADADDR) {
      structplace_t at(idx, offset);
      jumpto(structures_viewer(), &at, 0, 0);
    }
  }
  open_tform(form, FORM_TAB | FORM_MENU | FORM_RESTORE);
  return form;
}
