// The user interface: output window, prompts, choosers, forms, custom viewers and their
// places, popup and main menus, IDC functions, the add-on registry, the wait box, main-thread
// execution, the Structures window and the screen address. Colour tags of text lines too.
//
// Every dialog is answered by the scripted user (answers queued by the session, or the
// terminal when interactive); with nothing to answer it is cancelled. Dialogs, choosers and
// rendered views are written to the transcript (see host/ui/transcript.hpp).
#pragma once
#include "loader.hpp"
#include "pro.hpp"

constexpr size_t MAXSTR = 1024;

// ---------------------------------------------------------------------------------------------
// Output window. The text is formatted with the host's formatter (qvsnprintf: %a, %p, ...);
// no line end is added. Returns the number of characters written.
int msg(const char *format, ...);
int vmsg(const char *format, va_list va);
// A warning box (shown in the transcript; needs no answer).
void warning(const char *format, ...);
void vwarning(const char *format, va_list va);
// An information box.
void info(const char *format, ...);
// A fatal error box: does not return (qhost ends the session with an error status).
[[noreturn]] void error(const char *format, ...);
[[noreturn]] void verror(const char *format, va_list va);
// Internal error of the host with a code: does not return.
[[noreturn]] void interr(int code);
// Out-of-memory report naming what could not be allocated: does not return.
[[noreturn]] void nomem(const char *format, ...);

// ---------------------------------------------------------------------------------------------
// Wait box. wasBreak tells whether the user asked to cancel the running operation (a session
// queues that as `answer break`).
void show_wait_box(const char *format, ...);
void hide_wait_box();
// The text of the wait box shown, replaced (progress of a long operation).
void replace_wait_box(const char *format, ...);
bool wasBreak();

// ---------------------------------------------------------------------------------------------
// Prompts. Each shows its prompt (formatted) and default; the answer comes from the scripted
// user. Cancel: nullptr, false or -1.

// History lists of askstr: the same id shares earlier answers.
constexpr int HIST_SEG = 1, HIST_CMT = 2, HIST_SRCH = 3, HIST_ADDR = 4, HIST_IDENT = 5,
              HIST_NUM = 6, HIST_FILE = 7, HIST_TYPE = 8, HIST_CMD = 9, HIST_DIR = 10;
// A one-line string. Returns a buffer of the host's (valid until the next askstr), nullptr on
// cancel. The answer is remembered in the history list `hist`.
char *askstr(int hist, const char *defval, const char *format, ...);
char *vaskstr(int hist, const char *defval, const char *format, va_list va);
// Yes / no / cancel: 1, 0, -1. `deflt` is the default button (1 yes, 0 no, -1 cancel).
int askyn_c(int deflt, const char *format, ...);
int vaskyn_c(int deflt, const char *format, va_list va);
// An address (a number or a name). *addr holds the default; false on cancel or a bad answer.
bool askaddr(ea_t *addr, const char *format, ...);
// Multi-line text of at most size - 1 characters into `answer` (size bytes). Returns answer,
// nullptr on cancel. A longer answer is cut at size - 1 characters.
char *asktext(size_t size, char *answer, const char *defval, const char *format, ...);
// A file name, for saving (savefile 1) or opening (0). Returns a host buffer or nullptr.
char *askfile_c(int savefile, const char *defval, const char *format, ...);

// Forms from a description. The first line(s) of the text are the form's caption and
// message; each control is "<label:K>":
//   K = C  a check box; consecutive check boxes form a group closed by an extra '>', bound to
//          one ushort* argument (box k is bit k);
//   K = R  a radio button; a group bound to one ushort* argument (the chosen button's index);
//   K = D  a number: an sval_t* argument.
// Arguments follow the order of the groups and fields. Returns 1 on OK (the values are written), 0 on
// cancel (nothing written). The session answers `answer form V1 [V2 ...]`, one value per
// group or field, in order.
int AskUsingForm_c(const char *form, ...);
int AskUsingForm_cv(const char *form, va_list va);

// ---------------------------------------------------------------------------------------------
// Modal choosers. Rows are 1-based; row 0 asked from getl gives the column headers. The result
// is the picked row, 0 on cancel.
constexpr int CH_MODAL = 0x01, CH_MULTI = 0x02, CH_MULTI_EDIT = 0x04, CH_NOBTNS = 0x08,
              CH_ATTRS = 0x10, CH_NOIDB = 0x20;
// Column kinds in the high bits of a column width.
constexpr int CHCOL_PLAIN = 0x00000000, CHCOL_PATH = 0x00010000, CHCOL_HEX = 0x00020000,
              CHCOL_DEC = 0x00030000, CHCOL_FORMAT = 0x00070000;
constexpr int CHCOL_WIDTH_MASK = 0x0000FFFF;

typedef uint32 idaapi chooser_sizer_t(void *obj);
typedef char *idaapi chooser_getl_t(void *obj, uint32 n, char *buf);            // buf: MAXSTR bytes
typedef void idaapi chooser_getl2_t(void *obj, uint32 n, char *const *arrptr);  // MAXSTR each
typedef void idaapi chooser_cb_t(void *obj, uint32 n);
typedef void idaapi chooser_ins_t(void *obj);
typedef void idaapi chooser_destroy_t(void *obj);
typedef int idaapi chooser_get_icon_t(void *obj, uint32 n);

// One column of `width` characters.
uint32 choose(int flags, int x0, int y0, int x1, int y1, void *obj, int width,
              chooser_sizer_t *sizer, chooser_getl_t *getl, const char *title, int icon = -1,
              uint32 deflt = 1, chooser_cb_t *del = nullptr, chooser_ins_t *ins = nullptr,
              chooser_cb_t *update = nullptr, chooser_cb_t *edit = nullptr,
              chooser_cb_t *enter = nullptr, chooser_destroy_t *destroy = nullptr,
              const char *const *popup_names = nullptr, chooser_get_icon_t *get_icon = nullptr);
// `ncol` columns with `widths` (width | CHCOL_* kind).
uint32 choose2(int flags, int x0, int y0, int x1, int y1, void *obj, int ncol, const int *widths,
               chooser_sizer_t *sizer, chooser_getl2_t *getl, const char *title, int icon = -1,
               uint32 deflt = 1, chooser_cb_t *del = nullptr, chooser_ins_t *ins = nullptr,
               chooser_cb_t *update = nullptr, chooser_cb_t *edit = nullptr,
               chooser_cb_t *enter = nullptr, chooser_destroy_t *destroy = nullptr,
               const char *const *popup_names = nullptr, chooser_get_icon_t *get_icon = nullptr);

// ---------------------------------------------------------------------------------------------
// Forms (windows) by caption.
struct TForm;
typedef TForm TWinControl;  // a form is the parent control of the viewers inside it
struct TCustomControl;      // a custom viewer (or graph viewer) inside a form
struct TPopupMenu;
typedef void *HWND;

constexpr int FORM_MDI = 0x01, FORM_TAB = 0x02, FORM_RESTORE = 0x04, FORM_ONTOP = 0x08,
              FORM_MENU = 0x10, FORM_CENTERED = 0x20, FORM_PERSIST = 0x40, FORM_QWIDGET = 0x80;
// close_tform options.
constexpr int FORM_SAVE = 0x1, FORM_NO_CONTEXT = 0x2, FORM_DONT_SAVE_SIZE = 0x4,
              FORM_CLOSE_LATER = 0x8;

// A new form captioned `caption`; *hwnd receives its window. When a form with that caption
// exists already, returns it and sets *hwnd to nullptr (that is how an existing caption is
// reported).
TForm *create_tform(const char *caption, HWND *hwnd);
// Shows the form (ui_tform_visible is sent, the form gets the focus).
void open_tform(TForm *form, int options);
// Closes the form (ui_tform_invisible is sent; its viewers are destroyed).
void close_tform(TForm *form, int options);
TForm *find_tform(const char *caption);  // nullptr when absent
void switchto_tform(TForm *form, bool take_focus);
bool get_tform_title(const TForm *form, char *buf, size_t bufsize);
TForm *get_current_tform();

// ---------------------------------------------------------------------------------------------
// User-interface notifications (HT_UI). Arguments of each code in its comment.
enum ui_notification_t {
  ui_null = 0,
  ui_broadcast = 1,                // uint32 code_lo, uint32 code_hi, void *a, void *b
  ui_database_inited = 2,          // (none): a database was opened
  ui_term = 3,                     // (none): the database is being closed
  ui_populating_tform_popup = 4,   // TForm *form, TPopupMenu *popup
  ui_tform_visible = 77,           // TForm *form, HWND hwnd
  ui_tform_invisible = 78,         // TForm *form, HWND hwnd
  ui_get_custom_viewer_hint = 91,  // TCustomControl *viewer, place_t *place,
                                   // int *important_lines, qstring *hint; 1 = handled
};
// Sends the broadcast with a 64-bit code given as two halves; the first non-zero answer of
// the HT_UI handlers is returned (0 when nobody answers).
int ui_broadcast_call(uint32 code_lo, uint32 code_hi, void *a, void *b);

// ---------------------------------------------------------------------------------------------
// Colour tags inside text lines: COLOR_ON c ... COLOR_OFF c around text of colour c;
// COLOR_ON COLOR_ADDR followed by COLOR_ADDR_SIZE hex digits is an invisible item anchor.
typedef uchar color_t;
typedef uint32 bgcolor_t;  // 0xBBGGRR
constexpr bgcolor_t DEFCOLOR = 0xFFFFFFFF;
constexpr char COLOR_ON = '\1', COLOR_OFF = '\2', COLOR_ESC = '\3', COLOR_INV = '\4';
constexpr color_t COLOR_DEFAULT = 0x01, COLOR_REGCMT = 0x02, COLOR_RPTCMT = 0x03,
                  COLOR_AUTOCMT = 0x04, COLOR_INSN = 0x05, COLOR_DATNAME = 0x06, COLOR_DNAME = 0x07,
                  COLOR_DEMNAME = 0x08, COLOR_SYMBOL = 0x09, COLOR_CHAR = 0x0A, COLOR_STRING = 0x0B,
                  COLOR_NUMBER = 0x0C, COLOR_VOIDOP = 0x0D, COLOR_CREF = 0x0E, COLOR_DREF = 0x0F,
                  COLOR_CREFTAIL = 0x10, COLOR_DREFTAIL = 0x11, COLOR_ERROR = 0x12,
                  COLOR_PREFIX = 0x13, COLOR_BINPREF = 0x14, COLOR_EXTRA = 0x15, COLOR_ALTOP = 0x16,
                  COLOR_HIDNAME = 0x17, COLOR_LIBNAME = 0x18, COLOR_LOCNAME = 0x19,
                  COLOR_CODNAME = 0x1A, COLOR_ASMDIR = 0x1B, COLOR_MACRO = 0x1C, COLOR_DSTR = 0x1D,
                  COLOR_DCHAR = 0x1E, COLOR_DNUM = 0x1F, COLOR_KEYWORD = 0x20, COLOR_REG = 0x21,
                  COLOR_IMPNAME = 0x22, COLOR_SEGNAME = 0x23, COLOR_UNKNAME = 0x24,
                  COLOR_CNAME = 0x25, COLOR_UNAME = 0x26, COLOR_COLLAPSED = 0x27, COLOR_ADDR = 0x28;
constexpr int COLOR_ADDR_SIZE = 8;
// Text without its tags (and without anchors).
qstring tag_remove(const char *line);
ssize_t tag_remove(const char *line, char *buf, size_t bufsize);
// Number of visible characters of a tagged line.
ssize_t tag_strlen(const char *line);
// Pointer to the position after `cnt` visible characters (tags in between skipped).
const char *tag_advance(const char *line, int cnt);
// Byte offset in `line` of visible column `x` (the line's length when beyond its end).
size_t tag_column_offset(const char *line, int x);
// Wraps text in the tags of colour c.
qstring colored(color_t color, const char *text);

// ---------------------------------------------------------------------------------------------
// Places: positions in custom viewers. The host draws a viewer from its current place: it
// steps back with prev() until beginning() holds, then generates the lines of each place,
// moving on with next() until it returns false or ending() holds. adjust() brings a place the
// host jumps or returns to back into range; touval() is a place's scroll-bar position and
// makeplace() the place at a scroll-bar position. `ud` is the viewer's user data.
//
// clone() returns a copy in memory from qalloc (constructed there with placement new): the
// host keeps the copies it asks for and disposes of each by destroying it and releasing its
// memory with qfree. makeplace() returns a place of static storage that the host only copies.
class place_t {
 public:
  short lnnum = 0;  // line number within the lines the place generates
  place_t() = default;
  explicit place_t(short ln) : lnnum(ln) {}
  virtual ~place_t() = default;
  virtual void idaapi print(void *ud, char *buf, size_t bufsize) const = 0;
  virtual uval_t idaapi touval(void *ud) const = 0;
  virtual place_t *idaapi clone() const = 0;
  virtual void idaapi copyfrom(const place_t *from) = 0;
  virtual place_t *idaapi makeplace(void *ud, uval_t x, short lnnum) const = 0;
  virtual int idaapi compare(const place_t *t2) const = 0;
  virtual void idaapi adjust(void *ud) = 0;
  virtual bool idaapi prev(void *ud) = 0;
  virtual bool idaapi next(void *ud) = 0;
  virtual bool idaapi beginning(void *ud) const = 0;
  virtual bool idaapi ending(void *ud) const = 0;
  // Writes at most maxsize lines (each allocated with qstrdup, freed by the host) and
  // returns their number. *default_lnnum: the line to show when moving to the place;
  // *prefix_color and *bg_color apply to all of its lines.
  virtual int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                              color_t *prefix_color, bgcolor_t *bg_color) const = 0;
  // The database address the place stands for, BADADDR when none.
  virtual ea_t idaapi toea() const { return BADADDR; }
};

// A line of text of a line-based viewer, and the place of a line in a vector of them (the
// viewer's user data is then a strvec_t *).
struct simpleline_t {
  qstring line;
  color_t color = 1;
  bgcolor_t bgcolor = DEFCOLOR;
  simpleline_t() = default;
  simpleline_t(const char *text) : line(text) {}
  simpleline_t(const qstring &text) : line(text) {}
};
typedef qvector<simpleline_t> strvec_t;

class simpleline_place_t : public place_t {
 public:
  uint32 n = 0;  // line index in the strvec_t
  simpleline_place_t() = default;
  explicit simpleline_place_t(uint32 line, short ln = 0) : place_t(ln), n(line) {}
  void idaapi print(void *ud, char *buf, size_t bufsize) const override;
  uval_t idaapi touval(void *ud) const override;
  place_t *idaapi clone() const override;
  void idaapi copyfrom(const place_t *from) override;
  place_t *idaapi makeplace(void *ud, uval_t x, short lnnum) const override;
  int idaapi compare(const place_t *t2) const override;
  void idaapi adjust(void *ud) override;
  bool idaapi prev(void *ud) override;
  bool idaapi next(void *ud) override;
  bool idaapi beginning(void *ud) const override;
  bool idaapi ending(void *ud) const override;
  int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                      color_t *prefix_color, bgcolor_t *bg_color) const override;
};

// A position in the Structures window: the structure's index in the list and an offset in it.
// Each member start is a place; the structure's header shows before its first member and
// "ends" at the offset of its size. A union is one place (offset 0) of all its lines.
class structplace_t : public place_t {
 public:
  uval_t idx = 0;
  uval_t offset = 0;
  structplace_t() = default;
  structplace_t(uval_t i, uval_t off, short ln = 0) : place_t(ln), idx(i), offset(off) {}
  void idaapi print(void *ud, char *buf, size_t bufsize) const override;
  uval_t idaapi touval(void *ud) const override;
  place_t *idaapi clone() const override;
  void idaapi copyfrom(const place_t *from) override;
  place_t *idaapi makeplace(void *ud, uval_t x, short lnnum) const override;
  int idaapi compare(const place_t *t2) const override;
  void idaapi adjust(void *ud) override;
  bool idaapi prev(void *ud) override;
  bool idaapi next(void *ud) override;
  bool idaapi beginning(void *ud) const override;
  bool idaapi ending(void *ud) const override;
  int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                      color_t *prefix_color, bgcolor_t *bg_color) const override;
  ea_t idaapi toea() const override;  // the structure id
};

// A position with its column, as a selection end.
struct twinpos_t {
  place_t *at = nullptr;
  int x = 0;
  twinpos_t() = default;
  twinpos_t(place_t *t, int x0 = 0) : at(t), x(x0) {}
};

// ---------------------------------------------------------------------------------------------
// Custom viewers.
typedef bool idaapi menu_item_callback_t(void *ud);

// Shift states of keys and clicks.
constexpr int VES_SHIFT = 0x01, VES_ALT = 0x02, VES_CTRL = 0x04, VES_MOUSE_LEFT = 0x08,
              VES_MOUSE_RIGHT = 0x10;
// Virtual key codes the host sends besides upper-case letters and digits.
constexpr int VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_UP = 0x26, VK_DOWN = 0x28, VK_DELETE = 0x2E,
              VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_MULTIPLY = 0x6A, VK_PLUS_SIGN = 0x2B,
              VK_MINUS_SIGN = 0x2D;

typedef bool idaapi custom_viewer_keydown_t(TCustomControl *cv, int vk_key, int shift, void *ud);
typedef void idaapi custom_viewer_popup_t(TCustomControl *cv, void *ud);
typedef void idaapi custom_viewer_mouse_moved_t(TCustomControl *cv, int shift, void *ud);
typedef bool idaapi custom_viewer_click_t(TCustomControl *cv, int shift, void *ud);
typedef bool idaapi custom_viewer_dblclick_t(TCustomControl *cv, int shift, void *ud);
typedef void idaapi custom_viewer_curpos_t(TCustomControl *cv, void *ud);
typedef void idaapi custom_viewer_close_t(TCustomControl *cv, void *ud);

// A viewer over the places from minplace to maxplace (copied), showing curplace at screen
// row y. `ud` is handed to every place operation. The viewer lives inside `parent`.
TCustomControl *create_custom_viewer(const char *title, TWinControl *parent,
                                     const place_t *minplace, const place_t *maxplace,
                                     const place_t *curplace, int y, void *ud);
void destroy_custom_viewer(TCustomControl *custom_viewer);
// Handlers (any may be nullptr) with their own user data.
void set_custom_viewer_handlers(TCustomControl *custom_viewer, custom_viewer_keydown_t *keyboard,
                                custom_viewer_popup_t *popup,
                                custom_viewer_mouse_moved_t *mouse_moved,
                                custom_viewer_click_t *click, custom_viewer_dblclick_t *dblclick,
                                custom_viewer_curpos_t *curpos, custom_viewer_close_t *close,
                                void *ud);
// Replaces the viewer's popup menu; nullptr clears it (the usual first step of a popup
// handler).
bool set_custom_viewer_popup_menu(TCustomControl *custom_viewer, TPopupMenu *menu);
void add_custom_viewer_popup_item(TCustomControl *custom_viewer, const char *title,
                                  const char *hotkey, menu_item_callback_t *cb, void *ud);
// The keyboard (mouse false) or mouse position: the place (owned by the viewer, valid until
// it moves), the column *x and the screen row *y. nullptr when the viewer has no position.
place_t *get_custom_viewer_place(TCustomControl *custom_viewer, bool mouse, int *x, int *y);
// The text of the line under the keyboard or mouse position (tags kept); nullptr when none.
const char *get_custom_viewer_curline(TCustomControl *custom_viewer, bool mouse);
// Moves the keyboard position to a copy of `place` (adjusted) at column x, screen row y.
bool jumpto(TCustomControl *custom_viewer, place_t *place, int x, int y);
// Redraws the viewer: its lines are generated again.
void refresh_custom_viewer(TCustomControl *custom_viewer);
// Sets the viewer's places range again (e.g. after its content grew).
void set_custom_viewer_range(TCustomControl *custom_viewer, const place_t *minplace,
                             const place_t *maxplace);
// The selection as its two ends: p1->at and p2->at point to places owned by the viewer (valid
// until the selection changes). false when nothing is selected.
bool readsel2(TCustomControl *custom_viewer, twinpos_t *p1, twinpos_t *p2);
// The viewer that has the focus (the focused form's), nullptr when none.
TCustomControl *get_current_viewer();
void *get_viewer_user_data(TCustomControl *custom_viewer);
TForm *get_viewer_parent_form(TCustomControl *custom_viewer);
bool is_refresh_requested(TCustomControl *custom_viewer);

// ---------------------------------------------------------------------------------------------
// The Structures window and the disassembly position.
// Opens (or activates) the form "Structures" at the structure `id` and offset.
TForm *open_structs_window(tid_t id = BADADDR, uval_t offset = 0);
constexpr int UIJMP_ACTIVATE = 0x0001, UIJMP_DONTPUSH = 0x0002, UIJMP_IDAVIEW = 0x0004;
// Moves the disassembly position to ea (opnum: the operand, -1 none).
bool jumpto(ea_t ea, int opnum = -1, int uijmp_flags = UIJMP_ACTIVATE);
ea_t get_screen_ea();

// ---------------------------------------------------------------------------------------------
// Main menu. An item is added before (SETMENU_INS) or after (SETMENU_APP) the item named by
// `menupath` ("View/Open subviews/Problems"); its own path is the parent menu plus `name`
// ("View/Open subviews/Classes"), which del_menu_item takes.
constexpr int SETMENU_POSMASK = 0x1, SETMENU_INS = 0x0, SETMENU_APP = 0x1;
bool add_menu_item(const char *menupath, const char *name, const char *hotkey, int flags,
                   menu_item_callback_t *callback, void *ud);
bool del_menu_item(const char *menupath);

// ---------------------------------------------------------------------------------------------
// IDC: script values and functions implemented in C++.
typedef int error_t;
constexpr error_t eOk = 0;
constexpr char VT_STR = 1, VT_LONG = 2, VT_FLOAT = 3, VT_WILD = 4, VT_OBJ = 5, VT_FUNC = 6,
               VT_STR2 = 7, VT_PVOID = 8, VT_INT64 = 9, VT_REF = 10;
struct idc_value_t {
  char vtype = VT_LONG;
  int32 num = 0;  // VT_LONG: the 32-bit long of the script language
  int64 i64 = 0;
  qstring str;
  void *pvoid = nullptr;
  void set_long(int32 v) {
    vtype = VT_LONG;
    num = v;
  }
  void set_string(const char *s) {
    vtype = VT_STR2;
    str = s;
  }
};
typedef error_t idaapi idc_func_t(idc_value_t *argv, idc_value_t *res);
constexpr int EXTFUN_BASE = 0x0001;
// Registers `name` with its argument types (`args`: zero-terminated VT_* codes). fp nullptr
// removes the function.
bool set_idc_func_ex(const char *name, idc_func_t *fp, const char *args, int extfunc_flags);
// Runs a registered function (what a script call does); the status is its error_t.
bool call_idc_func(const char *name, const idc_value_t *args, size_t nargs, idc_value_t *result,
                   error_t *status);

// ---------------------------------------------------------------------------------------------
// Add-on registry: what the host lists in its about box. The record is copied.
struct addon_info_t {
  int cb = sizeof(addon_info_t);  // the record's size
  const char *id = nullptr;
  const char *name = nullptr;
  const char *producer = nullptr;
  const char *version = nullptr;
  const char *url = nullptr;
  const char *freeform = nullptr;
  const void *custom_data = nullptr;
  size_t custom_size = 0;
};
// The record's size on a 32-bit host (nine 4-byte fields), accepted as well.
constexpr int ADDON_INFO_SIZE32 = 36;
bool register_addon(const addon_info_t *info);
int addons_get_count();
bool addons_get_info(const char *id, addon_info_t *info);  // strings owned by the host

// ---------------------------------------------------------------------------------------------
// Main-thread execution. Everything runs on one thread, so the request runs at once.
constexpr int MFF_FAST = 0x0000, MFF_READ = 0x0001, MFF_WRITE = 0x0002, MFF_NOWAIT = 0x0004;
struct exec_request_t {
  virtual int idaapi execute() = 0;
  virtual ~exec_request_t() = default;
};
int execute_sync(exec_request_t &req, int reqf);
