// Pseudocode views: forms "Pseudocode-A", "Pseudocode-B"... with a custom viewer over the
// printed lines, their current item, refreshes, and the keys, clicks and popups they turn
// into decompiler events.
#include <algorithm>
#include <cstring>
#include <memory>

#include "decompiler/decompiler_host.hpp"
#include "decompiler/user_lvars.hpp"
#include "name.hpp"

namespace {

// A view and the lines its viewer shows (the viewer's user data: it must outlive every
// function the view switches to).
struct view_state {
  // Callers hold the address of this member as their handle and state_of() compares it, so a
  // view_state must not move. The list holds pointers for that reason and may grow freely.
  vdui_t vu;
  strvec_t lines;
};

// Owns the open views; a view goes when its viewer closes, or at exit. Its function frees
// its tree through the node registry, so the registry is built first: it is then destroyed
// after the list.
std::vector<std::unique_ptr<view_state>> &views() {
  // The comma operator runs collect_abandoned_nodes() before the list is constructed, and function
  // statics are destroyed in reverse order of construction.
  static std::vector<std::unique_ptr<view_state>> list =
      (collect_abandoned_nodes(), std::vector<std::unique_ptr<view_state>>());
  return list;
}

// Maps a handle back to its view by address. nullptr means the handle belongs to no open view,
// which the vdui_t methods below treat as a refusal.
view_state *state_of(vdui_t *vu) {
  for (const auto &s : views())
    if (&s->vu == vu) return s.get();
  return nullptr;
}

// Copies the function's printed text into the existing vector, whose address the viewer holds,
// then gives the viewer the new range and redraws it.
void show_lines(view_state *s) {
  s->lines = s->vu.cfunc != nullptr ? s->vu.cfunc->sv : strvec_t();
  // Keeps at least one line: with none, size() - 1 below would wrap round to 0xFFFFFFFF as the
  // last line.
  if (s->lines.empty()) s->lines.push_back(simpleline_t(""));
  if (s->vu.ct == nullptr) return;
  simpleline_place_t first(0), last(uint32(s->lines.size() - 1));
  set_custom_viewer_range(s->vu.ct, &first, &last);
  refresh_custom_viewer(s->vu.ct);
}

// Callbacks are asked first. The built-in keys are tried only when the event's answer is 0, so a
// callback can take over a key.
bool idaapi on_key(TCustomControl *, int key, int shift, void *ud) {
  view_state *s = (view_state *)ud;
  return raise_hexrays_event(hxe_keyboard, &s->vu, key, shift) != 0 ||
         handle_view_key(&s->vu, key, shift);
}

void idaapi on_popup(TCustomControl *cv, void *ud) {
  view_state *s = (view_state *)ud;
  // Emptied before the event, so that the items callbacks add do not pile up from one click to the
  // next.
  set_custom_viewer_popup_menu(cv, nullptr);
  raise_hexrays_event(hxe_right_click, &s->vu);
}

bool idaapi on_dblclick(TCustomControl *, int shift, void *ud) {
  view_state *s = (view_state *)ud;
  return raise_hexrays_event(hxe_double_click, &s->vu, shift) != 0;
}

void idaapi on_curpos(TCustomControl *, void *ud) {
  view_state *s = (view_state *)ud;
  // The current item follows the keyboard cursor, as the decompiler keeps it for the
  // handlers of the next right click.
  s->vu.get_current_item(USE_KEYBOARD);
  // Raised after the update above, so that callbacks read the item under the new position.
  raise_hexrays_event(hxe_curpos, &s->vu);
}

void idaapi on_close(TCustomControl *, void *ud) {
  view_state *s = (view_state *)ud;
  // Must come before the erase: callbacks still receive a live view here.
  raise_hexrays_event(hxe_close_pseudocode, &s->vu);
  // Destroys the view and drops its hold on the function. Neither s nor ud may be used afterwards.
  std::erase_if(views(), [s](const std::unique_ptr<view_state> &v) { return v.get() == s; });
}

// Returns the lowest index no open view has, so the letter of a closed view is used again: with 0
// and 2 open the result is 1.
int free_view_index() {
  for (int i = 0;; ++i) {
    bool used = false;
    for (const auto &s : views()) used = used || s->vu.view_idx == i;
    if (!used) return i;
  }
}

qstring caption_of(int idx) {
  qstring suffix;
  // A, B, ... Z, AA, AB...
  int n = idx;
  do {
    suffix.insert(suffix.begin(), char('A' + n % 26));
    // The - 1 is there because these digits have no zero. Index 25 gives "Z" and stops at -1;
    // index 27 gives 'B', then n = 27 / 26 - 1 = 0 puts 'A' in front, making "AB".
    n = n / 26 - 1;
  } while (n >= 0);
  return "Pseudocode-" + suffix;
}

view_state *create_view(cfuncptr_t f) {
  int idx = free_view_index();
  qstring caption = caption_of(idx);
  HWND hwnd = nullptr;
  TForm *form = create_tform(caption.c_str(), &hwnd);
  if (form == nullptr) return nullptr;
  // Held locally until the viewer exists, so the early return below frees the view without it ever
  // having been listed.
  auto owned = std::make_unique<view_state>();
  view_state *s = owned.get();
  s->vu.form = form;
  s->vu.view_idx = idx;
  s->vu.cfunc = f;
  // A plain pointer into the function that cfunc keeps alive, so the two must be set together.
  s->vu.mba = f->mba;
  s->lines = f->sv;
  if (s->lines.empty()) s->lines.push_back(simpleline_t(""));
  simpleline_place_t first(0), last(uint32(s->lines.size() - 1));
  // The lines have to be filled before this call, since the range is computed from them and the
  // viewer is given their address. The second &first is the starting position.
  s->vu.ct = create_custom_viewer(caption.c_str(), form, &first, &last, &first, 0, &s->lines);
  s->vu.cv = s->vu.ct;
  if (s->vu.ct == nullptr) {
    close_tform(form, 0);
    return nullptr;
  }
  // The handlers get the whole view_state as user data, unlike the viewer itself, which gets the
  // lines. Each handler casts ud back to that type.
  set_custom_viewer_handlers(s->vu.ct, on_key, on_popup, nullptr, nullptr, on_dblclick, on_curpos,
                             on_close, s);
  // Moving the pointer leaves the object in place, so s stays valid. The view is listed before the
  // form opens, so a handler run during opening can find it through state_of().
  views().push_back(std::move(owned));
  open_tform(form, FORM_TAB | FORM_MENU | FORM_RESTORE);
  return s;
}

view_state *view_to_reuse() {
  TForm *current = get_current_tform();
  for (const auto &s : views())
    if (s->vu.form == current) return s.get();
  // New views are appended, so the front one is the oldest still open.
  return views().empty() ? nullptr : views().front().get();
}

}  // namespace

vdui_t *open_pseudocode(ea_t ea, int new_window) {
  func_t *pfn = get_func(ea);
  if (pfn == nullptr) {
    msg("%a: not inside a function\n", ea);
    return nullptr;
  }
  hexrays_failure_t hf;
  cfuncptr_t f = decompile(pfn, &hf);
  if (f == nullptr) {
    msg("Decompilation failure: %s\n", hf.str.c_str());
    return nullptr;
  }
  // Just the value 1 forces a new window. With no view open, the other values also end up in
  // create_view().
  view_state *s = new_window == 1 ? nullptr : view_to_reuse();
  if (s != nullptr) {
    s->vu.switch_to(f, true);
    raise_hexrays_event(hxe_switch_pseudocode, &s->vu);
    return &s->vu;
  }
  s = create_view(f);
  if (s == nullptr) return nullptr;
  raise_hexrays_event(hxe_open_pseudocode, &s->vu);
  return &s->vu;
}

bool close_pseudocode(TForm *f) {
  view_state *found = nullptr;
  for (const auto &s : views())
    if (s->vu.form == f) found = s.get();
  // The closing waits until the loop is over, because the close handler erases from the list being
  // walked.
  if (found == nullptr) return false;
  close_tform(f, 0);  // the viewer's close handler releases the view
  return true;
}

vdui_t *get_tform_vdui(TForm *f) {
  for (const auto &s : views())
    if (s->vu.form == f && f != nullptr) return &s->vu;
  return nullptr;
}

bool vdui_t::switch_to(cfuncptr_t f, bool activate) {
  view_state *s = state_of(this);
  if (s == nullptr || f == nullptr) return false;
  // This may release the last hold on the previous function, so from here on the old items may
  // point into a freed tree. They are cleared before show_lines() redraws.
  cfunc = f;
  mba = f->mba;
  item.clear();
  head.clear();
  tail.clear();
  cpos = ctext_position_t();
  show_lines(s);
  if (ct != nullptr) {
    // A line number in the old text means nothing in the new one, so the cursor goes to the top.
    simpleline_place_t first(0);
    jumpto(ct, &first, 0, 0);
  }
  if (activate && form != nullptr) switchto_tform(form, true);
  return true;
}

bool vdui_t::refresh_view(bool redo_mba) {
  view_state *s = state_of(this);
  if (s == nullptr || cfunc == nullptr) return false;
  // Cleared before the rebuild, which replaces the tree nodes and variables these items point to.
  item.clear();
  head.clear();
  tail.clear();
  func_t *pfn = get_func(cfunc->entry_ea);
  hexrays_failure_t hf;
  // Both kinds rebuild from the source: the source is this decompiler's microcode.
  bool ok = build_cfunc(pfn, cfunc.get(), &hf);
  // A failure does not end the refresh: the text is still shown and the event still raised, and
  // the caller learns of it from the result.
  if (!ok) {
    msg("Decompilation failure: %s\n", hf.str.c_str());
    last_code = hf.code;
  }
  // Must precede get_current_item(), which looks the cursor up in s->lines.
  show_lines(s);
  // The cursor stays where it was; the item under it is the one of the new text.
  get_current_item(USE_KEYBOARD);
  raise_hexrays_event(hxe_refresh_pseudocode, this);
  return ok;
}

// Prints the existing tree again without rebuilding it, so the current item is left alone, unlike
// in refresh_view().
void vdui_t::refresh_ctext(bool activate) {
  view_state *s = state_of(this);
  if (s == nullptr || cfunc == nullptr) return;
  print_cfunc(cfunc.get());
  show_lines(s);
  if (activate && form != nullptr) switchto_tform(form, true);
}

bool vdui_t::get_current_item(input_device_t idv) {
  // Clearing comes first, so every false return leaves the items at VDI_NONE.
  item.clear();
  head.clear();
  tail.clear();
  view_state *s = state_of(this);
  if (s == nullptr || ct == nullptr || cfunc == nullptr) return false;
  int x = 0, y = 0;
  place_t *p = get_custom_viewer_place(ct, idv == USE_MOUSE, &x, &y);
  auto *sp = dynamic_cast<simpleline_place_t *>(p);
  // The cast gives nullptr for a null place or one of another kind. The range check covers a
  // position past the end of the current lines.
  if (sp == nullptr || sp->n >= s->lines.size()) {
    cpos = ctext_position_t();
    return false;
  }
  // Set before the anchor lookup, so cpos names the line even when the cursor is on no item.
  cpos.lnnum = int(sp->n);
  cpos.x = x;
  cpos.y = y;
  uint32 anchor;
  if (!get_anchor_at(s->lines[sp->n].line.c_str(), x, &anchor)) return false;
  // The top two bits give the kind and the rest the index: 0x40000003 is ANCHOR_LVAR with index 3.
  uint32 idx = anchor & ANCHOR_INDEX;
  switch (anchor & ANCHOR_MASK) {
    case ANCHOR_CITEM: {
      citem_t *it = cfunc->find_item_by_index(int(idx));
      if (it == nullptr) return false;
      item.citype = VDI_EXPR;
      item.it = it;
      break;
    }
    case ANCHOR_LVAR:
      if (idx >= cfunc->mba->vars.size()) return false;
      item.citype = VDI_LVAR;
      // Points into the variable list, so it holds only until the next rebuild.
      item.l = &cfunc->mba->vars[idx];
      break;
    case ANCHOR_FUNC:
      item.citype = VDI_FUNC;
      item.f = cfunc.get();
      break;
    default:
      return false;
  }
  head = item;
  return true;
}

namespace {

// A variable of the view's function, and the setting it is kept under.
bool change_setting(vdui_t *vu, lvar_t *v, void (*edit)(user_lvar_setting &, const void *),
                    const void *arg) {
  if (vu->cfunc == nullptr || v == nullptr) return false;
  lvars_t &vars = vu->cfunc->mba->vars;
  // Accepts just pointers into this function's own list, which turns away a variable of another
  // function.
  if (v < vars.data() || v >= vars.data() + vars.size()) return false;
  ea_t ea = vu->cfunc->entry_ea;
  user_lvar_settings settings = load_user_lvars(ea);
  // Keyed by the source name, not the shown one, so the entry is found again after a rename. The
  // lookup creates the entry when there is none.
  edit(settings[v->srcname], arg);
  save_user_lvars(ea, settings);
  // Runs after the save, because the rebuild is what applies the stored settings. The caller's v
  // is invalid afterwards.
  vu->refresh_view(false);
  return true;
}

// An argument's type is part of the function's prototype: the decompiler writes it there,
// where the database and every caller see it, and keeps no setting of its own for it.
bool set_argument_type(vdui_t *vu, lvar_t *v, const typestring &type) {
  cfunc_t *f = vu->cfunc.get();
  func_type_info_t fi;
  // Splits the prototype into its arguments so that one can be replaced. A function without a
  // usable prototype, or a position outside it, is refused before anything is written.
  if (build_funcarg_info(idati, f->functype.c_str(), f->funcfields.c_str(), &fi, 0) < 0 ||
      v->argidx < 0 || size_t(v->argidx) >= fi.size())
    return false;
  fi[v->argidx].type = type.type();
  fi[v->argidx].fields = type.fields();
  qtype ft, ff;
  if (!build_func_type(&ft, &ff, fi) || !set_tinfo(f->entry_ea, ft.c_str(), ff.c_str()))
    return false;
  user_lvar_settings settings = load_user_lvars(f->entry_ea);
  auto it = settings.find(v->srcname);
  // Drops an earlier type setting now that the prototype holds the type. The entry's name and
  // comment stay, and nothing is saved when there was no type to drop.
  if (it != settings.end() && !it->second.type.empty()) {
    it->second.type.clear();
    save_user_lvars(f->entry_ea, settings);
  }
  vu->refresh_view(false);
  return true;
}

}  // namespace

bool vdui_t::set_lvar_type(lvar_t *v, const typestring &type) {
  if (v == nullptr || type.empty() || !is_valid_type(type.u_str())) return false;
  // An argument of this function goes to the prototype. Other variables go to change_setting(),
  // which repeats the range check.
  if (cfunc != nullptr && v->is_arg_var() && v >= cfunc->mba->vars.data() &&
      v < cfunc->mba->vars.data() + cfunc->mba->vars.size())
    return set_argument_type(this, v, type);
  return change_setting(
      this, v, [](user_lvar_setting &s, const void *a) { s.type = *(const typestring *)a; }, &type);
}

bool vdui_t::rename_lvar(lvar_t *v, const char *name, bool) {
  if (v == nullptr || name == nullptr || *name == '\0' || strlen(name) >= MAXNAMELEN) return false;
  lvars_t *vars = cfunc != nullptr ? cfunc->get_lvars() : nullptr;
  if (vars != nullptr) {
    int other = vars->find_by_name(name);
    // Giving a variable the name it already has is allowed, as the match is then v itself.
    if (other >= 0 && &(*vars)[other] != v) return false;  // two variables may not share a name
  }
  qstring n = name;
  return change_setting(
      this, v, [](user_lvar_setting &s, const void *a) { s.name = *(const qstring *)a; }, &n);
}

bool vdui_t::set_lvar_cmt(lvar_t *v, const char *cmt) {
  // A null comment is stored like an empty one. has_cmt is set in both cases, so the entry records
  // that a comment was set even if it is blank.
  qstring c = cmt != nullptr ? cmt : "";
  return change_setting(
      this, v,
      [](user_lvar_setting &s, const void *a) {
        s.cmt = *(const qstring *)a;
        s.has_cmt = true;
      },
      &c);
}

// ---------------------------------------------------------------------------------------------
lvar_t *ctree_item_t::get_lvar() const {
  if (citype == VDI_LVAR) return l;
  // The order matters: e may be read as an expression only after is_expr(), and idx is cast to
  // size_t only once it is known not to be negative.
  if (citype == VDI_EXPR && it != nullptr && it->is_expr() && e->op == cot_var &&
      e->v.mba != nullptr && e->v.idx >= 0 && size_t(e->v.idx) < e->v.mba->vars.size())
    return &e->v.mba->vars[e->v.idx];
  return nullptr;
}

member_t *ctree_item_t::get_memptr(struc_t **p_sptr) const {
  if (citype != VDI_EXPR || it == nullptr || !it->is_expr()) return nullptr;
  if ((e->op != cot_memptr && e->op != cot_memref) || e->x == nullptr) return nullptr;
  typestring s = e->x->type;
  // For x->m the operand is a pointer, so one level is stripped to reach the structure; for x.m
  // the type is the structure already.
  if (e->op == cot_memptr && !s.remove_ptr_or_array()) return nullptr;
  qstring name;
  if (!s.get_udt_name(&name)) return nullptr;
  tid_t id = get_struc_id(name.c_str());
  // A structure the database does not have yet is imported from the type library, so this query
  // can add to the database.
  if (id == BADADDR) id = import_type(idati, -1, name.c_str(), 0);
  struc_t *sptr = get_struc(id);
  if (sptr == nullptr) return nullptr;
  // A union member access carries the member's number, which is what get_member takes.
  member_t *m = get_member(sptr, e->m);
  if (m == nullptr) return nullptr;
  if (p_sptr != nullptr) *p_sptr = sptr;
  return m;
}

ea_t ctree_item_t::get_ea() const {
  // citype tells which union member is valid, so each case reads only its own. A variable answers
  // with the address where it is first defined.
  switch (citype) {
    case VDI_EXPR:
      return it != nullptr ? it->ea : BADADDR;
    case VDI_LVAR:
      return l != nullptr ? l->defea : BADADDR;
    case VDI_FUNC:
      return f != nullptr ? f->entry_ea : BADADDR;
    default:
      return BADADDR;
  }
}
