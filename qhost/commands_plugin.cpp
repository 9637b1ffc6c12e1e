// plugin-call and plugin-state: the loaded plug-in's lifecycle routines called once more, and
// the state it exports for inspection.
#include "session.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

// The stale mark of the plug-in's structure references index.
using int_state_t = int (*)(void);
constexpr const char *references_stale_symbol = "quillon_references_stale";

}  // namespace

void session::cmd_plugin_call(const script_line_t &l) {
  expect_args(l, 1, 1, "plugin-call init|term");
  const qstring &routine = l.args[0].text;
  if (routine == "init") {
    int r = 0;
    if (!plugin_.call_init(&r)) throw script_error("no plug-in is loaded");
    ui::write_entry('#', qformat("plug-in init returned %d", r));
  } else if (routine == "term") {
    if (!plugin_.call_term()) throw script_error("no plug-in is loaded");
    ui::write_entry('#', "plug-in term called");
  } else {
    throw script_error("plugin-call takes init or term");
  }
}

void session::cmd_plugin_state(const script_line_t &l) {
  expect_args(l, 0, 0, "plugin-state");
  if (!plugin_.loaded()) throw script_error("no plug-in is loaded");
  auto stale = reinterpret_cast<int_state_t>(plugin_.symbol(references_stale_symbol));
  if (stale == nullptr) {
    ui::write_entry('=', "the plug-in exports no state");
    return;
  }
  ui::write_entry('=', qstring("references index: ") + (stale() != 0 ? "stale" : "current"));
}

}  // namespace qhost
