// The decompiler from the session: whether it is present for the next plug-in load, and its
// pseudocode views (which are custom viewers like any other, so cursor, key, popup and the
// rest drive them).
#include "funcs.hpp"
#include "hexrays.hpp"
#include "name.hpp"
#include "session.hpp"
#include "ui/transcript.hpp"
#include "ui/viewer_render.hpp"

// The decompiler is a piece of the host that may be missing from a build: its entry points
// are looked up weakly, and the commands say so when it is not there.
vdui_t *open_pseudocode(ea_t ea, int new_window) __attribute__((weak));
vdui_t *get_tform_vdui(TForm *f) __attribute__((weak));
// The decompiler's own presence switch: it hooked the broadcast when the host library loaded,
// before any session could, so declining in the session's hook alone comes too late.
void set_decompiler_present(bool present) __attribute__((weak));
// Whether the decompiler reads a function from its instructions rather than its source.
void set_lifted_decompilation(ea_t ea, bool lifted) __attribute__((weak));
cfuncptr_t decompile(func_t *pfn, hexrays_failure_t *hf) __attribute__((weak));

namespace qhost {
namespace {

bool decompiler_built() {
  return &open_pseudocode != nullptr && &get_tform_vdui != nullptr && &decompile != nullptr;
}

}  // namespace

// With the decompiler off the host declines its attach broadcast before the decompiler
// hears it, so a plug-in's attach fails as it does without Hex-Rays.
bool session::decline_decompiler_attach(uint32 lo, uint32 hi) const {
  return !decompiler_on_ && lo == HEXRAYS_API_MAGIC_LO && hi == HEXRAYS_API_MAGIC_HI;
}

void session::cmd_decompiler(const script_line_t &l) {
  const qstring &v = l.args[0].text;
  if (v != "on" && v != "off") throw usage_error("unknown option '" + v + "'");
  if (v == "on" && !decompiler_built()) throw script_error("this host has no decompiler");
  decompiler_on_ = v == "on";
  if (&set_decompiler_present != nullptr) set_decompiler_present(decompiler_on_);
}

void session::cmd_decompile(const script_line_t &l) {
  require_database();
  if (!decompiler_built()) throw script_error("this host has no decompiler");
  if (!decompiler_on_) throw script_error("the decompiler is off");
  const qstring option = l.args.size() == 2 ? l.args[1].text : qstring();
  if (!option.empty() && option != "new" && option != "lifted")
    throw usage_error("unknown option '" + option + "'");
  bool new_window = option == "new";
  ea_t ea = address_arg(l.args[0]);
  if (&set_lifted_decompilation != nullptr) set_lifted_decompilation(ea, option == "lifted");
  vdui_t *vu = open_pseudocode(ea, new_window ? 1 : -1);
  if (vu == nullptr || vu->form == nullptr) {
    ui::write_entry('#', "decompile " + l.args[0].text + ": failed");
    return;
  }
  ui::write_form(vu->form, text_style());
}

// Every function decompiled in address order, as producing a C file of the database does: the
// plug-in's passes run on each, and each gives one line, its size or why it failed.
void session::cmd_decompile_all(const script_line_t &) {
  require_database();
  if (!decompiler_built()) throw script_error("this host has no decompiler");
  if (!decompiler_on_) throw script_error("the decompiler is off");
  size_t n = get_func_qty();
  if (n == 0) ui::write_entry('=', "no functions");
  for (size_t i = 0; i < n; ++i) {
    func_t *f = getn_func(i);
    ea_t ea = f->startEA;
    qstring name = get_name_str(ea);
    hexrays_failure_t hf;
    cfuncptr_t c = decompile(f, &hf);
    if (c == nullptr)
      ui::write_entry('=', qformat("%08a %s: failed: ", ea, name.c_str()) + hf.desc());
    else
      ui::write_entry(
          '=', qformat("%08a %s: %d lines", ea, name.c_str(), int(c->get_pseudocode().size())));
  }
}

void session::cmd_pseudocode(const script_line_t &l) {
  // Plain text by default, as the user reads it; the colour tags only when asked for.
  const qstring style = l.args.empty() ? qstring("plain") : l.args[0].text;
  if (style != "plain" && style != "tags") throw usage_error("unknown option '" + style + "'");
  TForm *f = get_current_tform();
  if (!decompiler_built() || f == nullptr || get_tform_vdui(f) == nullptr)
    throw script_error("the focused window is no pseudocode view");
  ui::write_form(f, style == "tags" ? ui::line_style::tags : text_style());
}

}  // namespace qhost
