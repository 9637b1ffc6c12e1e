// plugin-call: the loaded plug-in's lifecycle routines called once more, as a host that calls
// them twice would.
#include "session.hpp"
#include "ui/transcript.hpp"

namespace qhost {

void session::cmd_plugin_call(const script_line_t &l) {
  const qstring &routine = l.args[0].text;
  if (routine == "init") {
    int r = 0;
    if (!plugin_.call_init(&r)) throw script_error("no plug-in is loaded");
    ui::write_entry('#', qformat("plug-in init returned %d", r));
  } else if (routine == "term") {
    if (!plugin_.call_term()) throw script_error("no plug-in is loaded");
    ui::write_entry('#', "plug-in term called");
  } else {
    throw usage_error("unknown routine '" + routine + "'");
  }
}

}  // namespace qhost
