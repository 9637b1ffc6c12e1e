// A small plug-in that exercises the host's user interface from the plug-in side, for qhost's
// own sessions: prompts, choosers, a custom viewer with a place class of its own, the
// Structures window's popup, a graph viewer, menu items, IDC functions and the add-on record.
#include <auto.hpp>
#include <graph.hpp>
#include <kernwin.hpp>
#include <loader.hpp>
#include <netnode.hpp>
#include <struct.hpp>

#include "core/numbered_place.hpp"

namespace {

// ---- the "Numbers" view: numbers 0..count-1, each drawn on lines_per lines -----------------

struct numbers_t {
  uint32 count = 5;
  int lines_per = 1;
};
// The viewer keeps the address of this object as its user data, so the place methods get it back
// as ud. numbers_key and number_lines change it in place and then refresh the viewer, so it must
// outlive any open view.
numbers_t numbers;

// print is the virtual override. line_count and show are found by name, because the base gets this
// class as its template argument, so their signatures must keep matching what the base expects.
class number_place_t : public numbered_place_t<number_place_t> {
 public:
  using numbered_place_t::numbered_place_t;
  void idaapi print(void *, char *buf, size_t bufsize) const override {
    qsnprintf(buf, bufsize, "#%u", n);
  }
  // ud must point to a numbers_t. The count is read on each call rather than cached, so a change
  // made through the A key is seen at once.
  uint32 line_count(void *ud) const { return static_cast<const numbers_t *>(ud)->count; }
  // Writes at most maxsize line pointers and returns how many it wrote: with lines_per 3 and
  // maxsize 2 it returns 2, and with lines_per 0 it returns 0. Each line is a qstrdup copy,
  // because text dies at the end of its loop pass; the caller takes over the copies. Even numbers
  // get a light green background, odd ones the default.
  int show(void *ud, char *lines[], int maxsize, int *default_lnnum, color_t *,
           bgcolor_t *bg_color) const {
    const numbers_t *d = static_cast<const numbers_t *>(ud);
    int k = 0;
    for (; k < d->lines_per && k < maxsize; ++k) {
      char num[32];
      qsnprintf(num, sizeof(num), "%u", n);
      qstring text = "number " + colored(COLOR_NUMBER, num) + qformat(" line %d", k);
      lines[k] = qstrdup(text.c_str());
    }
    *default_lnnum = 0;
    *bg_color = n % 2 == 0 ? 0xC0FFC0 : DEFCOLOR;
    return k;
  }
};

// Both pointers are set by open_numbers and go back to null in numbers_ui_hook when the form
// disappears. A null numbers_viewer therefore means that no view is open, which number_lines
// relies on.
TForm *numbers_form = nullptr;
TCustomControl *numbers_viewer = nullptr;

// With mouse set, the place under the mouse pointer is taken, otherwise the one at the cursor.
// Having no place gives 0, which a caller cannot tell from the real number 0.
uint32 current_number(bool mouse) {
  place_t *p = get_custom_viewer_place(numbers_viewer, mouse, nullptr, nullptr);
  return p != nullptr ? static_cast<number_place_t *>(p)->n : 0;
}

bool idaapi print_place(void *) {
  int x = 0, y = 0;
  place_t *p = get_custom_viewer_place(numbers_viewer, false, &x, &y);
  char buf[64];
  // The place writes itself as "#n", so number 3 is reported as "place #3". The static casts below
  // hold because this viewer is created with number_place_t places only.
  p->print(&numbers, buf, sizeof(buf));
  msg("place %s line %d column %d\n", buf, p->lnnum, x);
  twinpos_t b, e;
  if (readsel2(numbers_viewer, &b, &e))
    msg("selection from #%u to #%u\n", static_cast<number_place_t *>(b.at)->n,
        static_cast<number_place_t *>(e.at)->n);
  return true;
}

bool idaapi rename_number(void *) {
  // The format arguments fill in the prompt, and "n" is the proposed answer. Cancelling gives null
  // and ends the action with false; an accepted name is only logged and stored nowhere.
  char *name = askstr(HIST_IDENT, "n", "New name of number %u", current_number(false));
  if (name == nullptr) return false;
  msg("number %u is now called %s\n", current_number(false), name);
  return true;
}

// True means the key was used up here; false leaves it to the host. Shift changes the message for
// Enter, while Shift+A is passed on untouched.
bool idaapi numbers_key(TCustomControl *, int key, int shift, void *) {
  switch (key) {
    case VK_RETURN:
      msg("enter on %u%s\n", current_number(false), shift ? " with shift" : "");
      return true;
    case VK_ESCAPE:
      // The global pointers are not cleared here: closing makes the form invisible, and
      // numbers_ui_hook clears them on that notification.
      close_tform(numbers_form, FORM_SAVE);
      return true;
    case 'A':
      if (shift != 0) return false;
      // The viewer does not watch numbers, so without the refresh the added number would not be
      // drawn.
      ++numbers.count;
      refresh_custom_viewer(numbers_viewer);
      return true;
    default:
      return false;
  }
}

void idaapi numbers_popup(TCustomControl *cv, void *) {
  // The menu is emptied first because this handler fills it anew for each popup; otherwise the two
  // items would pile up.
  set_custom_viewer_popup_menu(cv, nullptr);
  add_custom_viewer_popup_item(cv, "Print place", "P", print_place, nullptr);
  add_custom_viewer_popup_item(cv, "Rename number", "", rename_number, nullptr);
}

bool idaapi numbers_dblclick(TCustomControl *, int shift, void *) {
  // Asks for the place under the mouse, unlike the key handler, which works at the cursor.
  msg("double click on %u, shift %d\n", current_number(true), shift);
  return true;
}

int idaapi numbers_ui_hook(void *, int code, va_list va) {
  if (code == ui_get_custom_viewer_hint) {
    // The arguments must be fetched in exactly the order and with the types the notification
    // passes them, since va_arg cannot check either.
    TCustomControl *v = va_arg(va, TCustomControl *);
    place_t *p = va_arg(va, place_t *);
    int *important = va_arg(va, int *);
    qstring *hint = va_arg(va, qstring *);
    // The hook hears of every custom viewer, so hints for others are declined with 0. This test
    // also has to come before the cast, which is valid only for places of the numbers view.
    if (v != numbers_viewer || p == nullptr) return 0;
    *hint = qformat("Hint for number %u", static_cast<number_place_t *>(p)->n);
    *important = 1;
    return 1;
  }
  if (code == ui_tform_invisible) {
    TForm *f = va_arg(va, TForm *);
    if (f != numbers_form) return 0;
    msg("numbers view closed\n");
    numbers_form = nullptr;
    numbers_viewer = nullptr;
    // open_numbers installs the hook again for each new view, so it is taken off here to keep a
    // reopened view from having its events handled twice.
    unhook_from_notification_point(HT_UI, numbers_ui_hook, nullptr);
  }
  return 0;
}

bool idaapi open_numbers(void *) {
  // At most one view exists: if the form is found it is brought to the front, and the globals and
  // the hook stay as they are.
  if (TForm *f = find_tform("Numbers")) {
    switchto_tform(f, true);
    return true;
  }
  HWND hwnd = nullptr;
  numbers_form = create_tform("Numbers", &hwnd);
  // With the initial count of 5 the view spans places 0 to 4. The subtraction needs a count of at
  // least 1; the count starts at 5 and is only incremented.
  number_place_t first(0), last(numbers.count - 1);
  numbers_viewer = create_custom_viewer("", numbers_form, &first, &last, &first, 0, &numbers);
  set_custom_viewer_handlers(numbers_viewer, numbers_key, numbers_popup, nullptr, nullptr,
                             numbers_dblclick, nullptr, nullptr, nullptr);
  hook_to_notification_point(HT_UI, numbers_ui_hook, nullptr);
  open_tform(numbers_form, FORM_TAB | FORM_MENU | FORM_RESTORE);
  return true;
}

// ---- the Structures window's popup -----------------------------------------------------

bool structures_popup_done = false;

bool idaapi show_struct_position(void *) {
  TCustomControl *v = get_current_viewer();
  if (v == nullptr) return false;
  place_t *p = get_custom_viewer_place(v, false, nullptr, nullptr);
  if (p == nullptr) return false;
  // The cast to structplace_t is sound only in the Structures window, which is why ui_hook
  // attaches this action to that window's viewer alone.
  structplace_t *sp = static_cast<structplace_t *>(p);
  msg("structure %u offset 0x%X\n", unsigned(sp->idx), unsigned(sp->offset));
  return true;
}

bool idaapi show_struct_selection(void *) {
  twinpos_t b, e;
  TCustomControl *v = get_current_viewer();
  if (v == nullptr || !readsel2(v, &b, &e)) return false;
  structplace_t *sb = static_cast<structplace_t *>(b.at);
  structplace_t *se = static_cast<structplace_t *>(e.at);
  msg("%d, %d\n", int(sb->offset), int(se->offset));
  // Both offsets are printed in any case, but the action reports success only if the selection
  // begins and ends in the same structure.
  return sb->idx == se->idx;
}

int idaapi ui_hook(void *, int code, va_list va) {
  if (code != ui_tform_visible) return 0;
  TForm *form = va_arg(va, TForm *);
  // Each form that becomes visible arrives here, so the form is compared with the one titled
  // "Structures" before the current viewer is taken to be its viewer.
  if (form != find_tform("Structures")) return 0;
  TCustomControl *v = get_current_viewer();
  if (structures_popup_done || v == nullptr) return 0;
  add_custom_viewer_popup_item(v, "Show position", "", show_struct_position, nullptr);
  add_custom_viewer_popup_item(v, "Show selection", "", show_struct_selection, nullptr);
  // Only the low byte of the result counts. While it is nonzero the flag stays false, and the next
  // time the window becomes visible the items are added again.
  if ((ui_broadcast_call(0x23967034, 0xAAEE67C0, nullptr, nullptr) & 0xFF) == 0)
    structures_popup_done = true;
  return 0;
}

// ---- a graph ----------------------------------------------------------------------------

ushort graph_bits = 3;  // bit 0: edges from node 0, bit 1: the other edges
// Indexed by node number and refilled by grcode_user_gentext. grcode_user_text hands out pointers
// into these strings, so they must stay unchanged until the next refill.
qvector<qstring> graph_texts;

// Each case reads its own argument list. A va_arg whose value is dropped still matters: it steps
// over an argument to reach the next one.
int idaapi graph_callback(void *, int code, va_list va) {
  switch (code) {
    case grcode_calculating_layout:
      msg("layout\n");
      return 0;
    case grcode_changed_current: {
      va_arg(va, graph_viewer_t *);
      msg("current node %d\n", va_arg(va, int));
      return 0;
    }
    case grcode_clicked: {
      va_arg(va, graph_viewer_t *);
      va_arg(va, selection_item_t *);
      graph_item_t *item = va_arg(va, graph_item_t *);
      // The item's type tells which of its fields is meaningful, so each message reads only the
      // field that belongs to its type.
      if (item->type == git_edge) msg("edge (%d, %d)\n", item->e.src, item->e.dst);
      if (item->type == git_text) msg("text (x,y)=(%d,%d)\n", item->p.x, item->p.y);
      if (item->type == git_elp)
        msg("edge layout point (%d, %d) #%d\n", item->elp.e.src, item->elp.e.dst, item->elp.pidx);
      return 0;
    }
    case grcode_dblclicked: {
      va_arg(va, graph_viewer_t *);
      selection_item_t *s = va_arg(va, selection_item_t *);
      // A null selection item stands for a double click on empty background, so it must be tested
      // before is_node is read.
      if (s == nullptr)
        msg("background\n");
      else if (s->is_node)
        msg("node %d\n", s->node);
      else
        msg("edge (%d, %d) layout point #%d\n", s->elp.e.src, s->elp.e.dst, s->elp.pidx);
      return 0;
    }
    case grcode_creating_group: {
      va_arg(va, mutable_graph_t *);
      qvector<int> *nodes = va_arg(va, qvector<int> *);
      msg("creating a group of %d nodes\n", int(nodes->size()));
      return nodes->size() < 2 ? 1 : 0;  // a group of one node is refused
    }
    case grcode_deleting_group: {
      va_arg(va, mutable_graph_t *);
      msg("deleting group %d\n", va_arg(va, int));
      return 0;
    }
    case grcode_group_visibility: {
      va_arg(va, mutable_graph_t *);
      int group = va_arg(va, int);
      // Passed as an int, because a bool is promoted when it goes through a variable argument
      // list.
      bool expand = va_arg(va, int) != 0;
      msg("%scollapsing group %d\n", expand ? "un" : "", group);
      return 0;
    }
    case grcode_gotfocus:
    case grcode_lostfocus:
      msg(code == grcode_gotfocus ? "got the focus\n" : "lost the focus\n");
      return 0;
    case grcode_user_refresh: {
      mutable_graph_t *g = va_arg(va, mutable_graph_t *);
      msg("%p: refresh\n", g);  // a scripted session gives the graph the same address each run
      // Shrinking to 0 first discards the former nodes and edges, so that a refresh after a change
      // of graph_bits starts from five unconnected nodes.
      g->resize(0);
      g->resize(5);
      // Each row is source, target and the bit of graph_bits that enables the edge. With 3 all
      // four edges appear and only node 4 is left without one; with 1 only 0-1 and 0-2 remain.
      // Nodes without edges are then deleted before the layout is computed.
      const int edges[][3] = {{0, 1, 1}, {0, 2, 1}, {1, 2, 2}, {2, 3, 2}};
      for (const auto &e : edges)
        if (graph_bits & e[2]) g->add_edge(e[0], e[1], nullptr);
      for (int n = 0; n < g->size(); ++n)
        if (g->nsucc(n) == 0 && g->npred(n) == 0) g->del_node(n);
      g->redo_layout();
      return 1;
    }
    case grcode_user_gentext: {
      mutable_graph_t *g = va_arg(va, mutable_graph_t *);
      // Sized by size() and filled by node number, so a text is always found at its node's own
      // index: node 0 gets "box A" and node 3 "box D".
      graph_texts.assign(g->size(), qstring());
      for (int n : *g) graph_texts[n] = qformat("box %c", 'A' + n);
      return 1;
    }
    case grcode_user_text: {
      va_arg(va, mutable_graph_t *);
      int node = va_arg(va, int);
      const char **text = va_arg(va, const char **);
      bgcolor_t *bg = va_arg(va, bgcolor_t *);
      // Guards against a node that has no generated text yet; 0 then tells the host that no text
      // was supplied.
      if (node < 0 || size_t(node) >= graph_texts.size()) return 0;
      *text = graph_texts[node].c_str();
      if (bg != nullptr) *bg = DEFCOLOR;
      return 1;
    }
    case grcode_user_hint: {
      va_arg(va, mutable_graph_t *);
      int node = va_arg(va, int), src = va_arg(va, int), dst = va_arg(va, int);
      char **hint = va_arg(va, char **);
      // A node of -1 means that the hint is for an edge, and src and dst count instead: edge 0 to
      // 2 gives "box A  -> box C". The result is a qstrdup copy because h is local, and the caller
      // takes it over.
      qstring h = node != -1 ? graph_texts[node] : graph_texts[src] + "  -> " + graph_texts[dst];
      *hint = qstrdup(h.c_str());
      return 1;
    }
  }
  return 0;
}

bool idaapi graph_choose_bits(void *ud) {
  // The form edits a copy, so cancelling leaves graph_bits as it was. The two checkboxes map to
  // bits 0 and 1 in form order. The refresh then makes graph_callback rebuild the edges.
  ushort bits = graph_bits;
  if (AskUsingForm_c("Which edges:\n<from node 0:C>\n<the others:C>>\n", &bits) == 0) return false;
  graph_bits = bits;
  refresh_viewer(static_cast<graph_viewer_t *>(ud));
  return true;
}

bool idaapi graph_save(void *ud) {
  // The first argument of 1 asks for a file to save to; 0, as in test_prompts, asks for one to
  // open.
  char *file = askfile_c(1, "*.gdl", "Save the graph to");
  if (file == nullptr) return false;
  gen_gdl(get_viewer_graph(static_cast<graph_viewer_t *>(ud)), file);
  return true;
}

bool idaapi open_graph(void *) {
  HWND hwnd = nullptr;
  TForm *form = create_tform("Test graph", &hwnd);
  // A null window handle means that a form with this title already exists and was returned instead
  // of a new one. Choosing the menu item again thus closes the graph.
  if (hwnd == nullptr) {
    close_tform(form, 0);
    return true;
  }
  netnode id;
  // Creates a new unnamed netnode at each opening, so that every viewer gets an id of its own.
  id.create();
  graph_viewer_t *gv = create_graph_viewer(form, id, graph_callback, nullptr, 0);
  open_tform(form, FORM_TAB | FORM_MENU | FORM_QWIDGET);
  viewer_fit_window(gv);
  // The viewer itself is passed as user data, which graph_choose_bits and graph_save cast back to
  // graph_viewer_t.
  viewer_add_menu_item(gv, "Choose edges", graph_choose_bits, gv, nullptr, 0);
  viewer_add_menu_item(gv, "Save to file", graph_save, gv, nullptr, 0);
  return true;
}

// ---- dialogs, choosers, structures (IDC functions) ------------------------------------

error_t idaapi test_prompts(idc_value_t *argv, idc_value_t *res) {
  // The prompts run in a fixed order and each answer is logged before the next one. Cancelled
  // string prompts return null, printed as "(null)" instead of being passed to %s.
  char *s = askstr(HIST_CMT, "default text", "Say something (%d)", argv[0].num);
  msg("askstr: %s\n", s != nullptr ? s : "(null)");
  msg("askyn: %d\n", askyn_c(1, "Proceed with %s?", "the test"));
  ea_t ea = 0x1000;
  bool ok = askaddr(&ea, "Where to?");
  msg("askaddr: %d %a\n", ok, ea);
  // Room for seven characters and the terminator; the size passed to asktext keeps a longer answer
  // from overrunning it.
  char text[8];
  char *t = asktext(sizeof(text), text, "old", "Short text");
  msg("asktext: %s\n", t != nullptr ? t : "(null)");
  char *f = askfile_c(0, "*.txt", "Pick a file");
  msg("askfile: %s\n", f != nullptr ? f : "(null)");
  // 5 is binary 101, so the first and third checkboxes start ticked; radio 1 preselects the second
  // button, green. The form writes back through the pointers, which must follow the field order
  // and have these widths.
  ushort checks = 5, radio = 1;
  sval_t number = 42;
  int r = AskUsingForm_c(
      "Options\n<one:C>\n<two:C>\n<three:C>>\n<red:R>\n<green:R>>\n<Count:D:8:8::>\n", &checks,
      &radio, &number);
  msg("form: %d checks %d radio %d number %d\n", r, checks, radio, number);
  res->set_long(7);
  return eOk;
}

struct rows_t {
  uint32 count;
};

uint32 idaapi rows_size(void *obj) { return static_cast<rows_t *>(obj)->count; }

void idaapi rows_line(void *obj, uint32 n, char *const *cells) {
  if (n == 0) {
    qstrncpy(cells[0], "Address", MAXSTR);
    qstrncpy(cells[1], "Name", MAXSTR);
    qstrncpy(cells[2], "Size", MAXSTR);
    return;
  }
  // Row 2 becomes address 0x401020, name item_2 and size 8. Every cell buffer is taken to hold
  // MAXSTR bytes.
  qsnprintf(cells[0], MAXSTR, "%08a", ea_t(0x401000 + 0x10 * n));
  qsnprintf(cells[1], MAXSTR, "item_%u", n);
  qsnprintf(cells[2], MAXSTR, "%u", n * 4);
}

char *idaapi single_line(void *obj, uint32 n, char *buf) {
  qsnprintf(buf, MAXSTR, n == 0 ? "type" : "struct_%u", n);
  return buf;
}

error_t idaapi test_chooser(idc_value_t *argv, idc_value_t *res) {
  rows_t rows{uint32(argv[0].num)};
  // One entry per column, a width in characters combined with a flag for the kind of content. The
  // number of entries must agree with the 3 passed to choose2 and the three cells rows_line fills.
  static const int widths[] = {8 | CHCOL_HEX, 16, 6 | CHCOL_DEC};
  uint32 pick = choose2(0, -1, -1, -1, -1, &rows, 3, widths, rows_size, rows_line, "Items");
  msg("choose2 picked %u\n", pick);
  pick = choose(0, -1, -1, -1, -1, &rows, 40, rows_size, single_line, "Types");
  msg("choose picked %u\n", pick);
  return eOk;
}

error_t idaapi make_structs(idc_value_t *, idc_value_t *) {
  // point is created before node because the member "where" refers to it by id, through the
  // opinfo_t.
  tid_t point = add_struc(BADADDR, "point");
  struc_t *p = get_struc(point);
  add_struc_member(p, "x", 0, dwrdflag(), nullptr, 4);
  add_struc_member(p, "y", 4, dwrdflag(), nullptr, 4);
  tid_t node = add_struc(BADADDR, "node");
  struc_t *n = get_struc(node);
  add_struc_member(n, "next", 0, dwrdflag() | FF_0OFF, nullptr, 4);
  opinfo_t mt;
  mt.tid = point;
  add_struc_member(n, "where", 4, struflag(), &mt, 8);
  // "where" covers bytes 4 to 11, so placing tag at 16 leaves a gap of four bytes at 12.
  add_struc_member(n, "tag", 16, byteflag(), nullptr, 1);
  set_struc_cmt(node, "a list node", false);
  tid_t u = add_struc(BADADDR, "number_u", true);
  struc_t *us = get_struc(u);
  // Both members start at 0, as members of a union share their storage.
  add_struc_member(us, "i", 0, dwrdflag(), nullptr, 4);
  add_struc_member(us, "b", 0, byteflag(), nullptr, 1);
  msg("%u structures\n", unsigned(get_struc_qty()));
  return eOk;
}

// Each number drawn on argv[0] lines: places of several lines.
error_t idaapi number_lines(idc_value_t *argv, idc_value_t *) {
  // The value is kept even with no view open and then applies to the next one.
  numbers.lines_per = argv[0].num;
  if (numbers_viewer != nullptr) refresh_custom_viewer(numbers_viewer);
  return eOk;
}

bool idaapi left_behind(void *) { return true; }

// Registers a menu item that term does not remove, to show that the host does.
error_t idaapi leak_menu_item(idc_value_t *, idc_value_t *) {
  add_menu_item("View/Graphs/Flow Chart", "Forgotten", "", SETMENU_APP, left_behind, nullptr);
  return eOk;
}

// Points the call at argv[0] to argv[1] (0: back to its own target) through the processor
// module's alternate-call netnode and queues the instruction for reanalysis, leaving the
// queue to the host's idle time as a plug-in does.
error_t idaapi alt_call(idc_value_t *argv, idc_value_t *) {
  ea_t from = ea_t(argv[0].num), to = ea_t(argv[1].num);
  netnode vmm("$ vmm functions", 0, true);
  // The target is stored plus one, so 0x401000 is kept as 0x401001. A target of 0 deletes the
  // entry instead.
  if (to != 0)
    vmm.altset(from, to + 1);
  else
    vmm.altdel(from);
  auto_mark_range(from, from + 1, AU_USED);
  return eOk;
}

// Hooks that term does not remove, to show that the host does when it unloads the module.
int idaapi forgotten_idb_hook(void *, int code, va_list) {
  if (code == idb_event::struc_created) msg("forgotten hook: structure created\n");
  return 0;
}

int idaapi forgotten_ui_hook(void *, int, va_list) { return 0; }

error_t idaapi leak_hooks(idc_value_t *, idc_value_t *) {
  hook_to_notification_point(HT_IDB, forgotten_idb_hook, nullptr);
  hook_to_notification_point(HT_UI, forgotten_ui_hook, nullptr);
  return eOk;
}

// Argument type lists for set_idc_func_ex, ended by 0. Functions that ignore their arguments, such
// as make_structs, are still registered with one long and must be called with one.
const char long_arg[] = {VT_LONG, 0};
const char two_longs[] = {VT_LONG, VT_LONG, 0};

// Menu paths name an existing neighbour, and SETMENU_APP or SETMENU_INS puts the new item after or
// before it. PLUGIN_KEEP keeps the module loaded, which the registered callbacks need because they
// point into it.
int idaapi init() {
  hook_to_notification_point(HT_UI, ui_hook, nullptr);
  add_menu_item("View/Open subviews/Problems", "Numbers", "", SETMENU_APP, open_numbers, nullptr);
  add_menu_item("View/Graphs/Flow Chart", "Test graph", "", SETMENU_INS, open_graph, nullptr);
  set_idc_func_ex("test_prompts", test_prompts, long_arg, 0);
  set_idc_func_ex("test_chooser", test_chooser, long_arg, 0);
  set_idc_func_ex("make_structs", make_structs, long_arg, 0);
  set_idc_func_ex("leak_menu_item", leak_menu_item, long_arg, 0);
  set_idc_func_ex("number_lines", number_lines, long_arg, 0);
  set_idc_func_ex("alt_call", alt_call, two_longs, 0);
  set_idc_func_ex("leak_hooks", leak_hooks, long_arg, 0);
  addon_info_t addon;
  addon.id = "qhost.test";
  addon.name = "qhost test plug-in";
  addon.producer = "qhost";
  addon.version = "1";
  addon.url = "none";
  register_addon(&addon);
  msg("test plug-in ready\n");
  return PLUGIN_KEEP;
}

void idaapi term() {
  // Deletion takes the item's own path, made of the neighbour's menu and the item's title, not the
  // path given to add_menu_item.
  del_menu_item("View/Open subviews/Numbers");
  del_menu_item("View/Graphs/Test graph");
  // Registering a null function under a name removes it. The list must match the names registered
  // in init, or a function would still point into the unloaded module.
  for (const char *f : {"test_prompts", "test_chooser", "make_structs", "leak_menu_item",
                        "number_lines", "alt_call", "leak_hooks"})
    set_idc_func_ex(f, nullptr, nullptr, 0);
  unhook_from_notification_point(HT_UI, ui_hook, nullptr);
  msg("test plug-in done\n");
}

void idaapi run(int arg) { msg("run %d\n", arg); }

}  // namespace

// Declared with C linkage and outside the unnamed namespace, so that the symbol is exported under
// its plain name for the host to look up.
extern "C" plugin_t PLUGIN;
plugin_t PLUGIN = {
    IDP_INTERFACE_VERSION, PLUGIN_HIDE, init, term, run, "host user interface test", "",
    "qhost test plug-in",  ""};
