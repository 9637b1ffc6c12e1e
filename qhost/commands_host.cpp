// The host's registries as a user reaches them: main menu, IDC functions, screen address,
// add-ons.
#include "kernwin.hpp"
#include "session.hpp"
#include "ui/addons.hpp"
#include "ui/idc_functions.hpp"
#include "ui/menus.hpp"
#include "ui/transcript.hpp"

namespace qhost {

// The item's own result is only reported, so "false" in the transcript is a normal outcome. A
// script error is raised just when run_menu_item itself returns false, with the text it left in
// `error`.
void session::cmd_menu(const script_line_t &l) {
  bool result = false;
  qstring error;
  if (!ui::run_menu_item(l.args[0].text.c_str(), &result, &error)) throw script_error(error);
  ui::write_entry('#', "menu " + ui::quoted(l.args[0].text) + ": " + (result ? "true" : "false"));
}

void session::cmd_menus(const script_line_t &l) {
  for (const ui::menu_item_t &m : ui::menu_items()) {
    qstring s = ui::quoted(m.path);
    if (!m.hotkey.empty()) s += " [" + m.hotkey + "]";
    // A callback takes precedence and gets no suffix. Without one, a host_action decides between
    // "(host)" and "(host, inactive)".
    s += m.callback != nullptr ? "" : m.host_action != nullptr ? " (host)" : " (host, inactive)";
    ui::write_entry('=', s);
  }
}

// The declared argument kinds of the registered function drive the conversion of the script's
// words. All checks and conversions come before the call, so a wrong count or a bad argument ends
// the command without running the function.
void session::cmd_idc(const script_line_t &l) {
  const qstring &name = l.args[0].text;
  const ui::idc_function_t *f = nullptr;
  // The search runs to the end of the registry, so of two entries with one name the last is used.
  for (const ui::idc_function_t &g : ui::idc_functions())
    if (g.name == name) f = &g;
  if (f == nullptr) throw script_error("no IDC function " + name + " is registered");
  // args[0] is the function's name, hence the minus one: a line with a name and two values has
  // three args and fits a function of two parameters.
  if (l.args.size() - 1 != f->args.size())
    throw script_error(qformat("%s takes %u argument%s", name.c_str(), unsigned(f->args.size()),
                               f->args.size() == 1 ? "" : "s"));
  qvector<idc_value_t> argv(f->args.size());
  qstring shown;
  for (size_t i = 0; i < f->args.size(); ++i) {
    const token_t &t = l.args[i + 1];
    if (f->args[i] == VT_LONG) {
      // A long is 32 bits: written signed or as its unsigned pattern (0xFFFFFFFF is -1).
      argv[i].set_long(int32(uint32(number_arg(t, "a long argument", INT32_MIN, UINT32_MAX))));
      shown += (i ? ", " : "") + std::to_string(argv[i].num);
    } else if (f->args[i] == VT_STR || f->args[i] == VT_STR2) {
      // The declared kind is copied instead of using one fixed string kind, so the function
      // receives VT_STR or VT_STR2 just as it registered.
      argv[i].vtype = f->args[i];
      argv[i].str = t.text;
      shown += (i ? ", " : "") + ui::quoted(t.text);
    } else {
      throw script_error(qformat("%s takes an argument of a kind qhost cannot pass", name.c_str()));
    }
  }
  idc_value_t result;
  // The status is printed, not turned into a script error, so a script can also record calls that
  // fail.
  error_t status = eOk;
  call_idc_func(name.c_str(), argv.data(), argv.size(), &result, &status);
  // Only longs and strings have a text form here; a result of another kind shows as "?".
  qstring value = result.vtype == VT_LONG                             ? std::to_string(result.num)
                  : result.vtype == VT_STR || result.vtype == VT_STR2 ? ui::quoted(result.str)
                                                                      : qstring("?");
  ui::write_entry(
      '#',
      qformat("idc %s(%s): status %d, value ", name.c_str(), shown.c_str(), int(status)) + value);
}

void session::cmd_goto(const script_line_t &l) {
  require_database();
  jumpto(address_arg(l.args[0]));
}

// An empty registry still gets a line, so the transcript tells "none" from a command that printed
// nothing. `freeform` may be null and then shows as none, and custom data is given by its size
// alone.
void session::cmd_addons(const script_line_t &l) {
  qvector<qstring> ids = ui::addon_ids();
  if (ids.empty()) ui::write_entry('=', "no add-ons");
  for (const qstring &id : ids) {
    addon_info_t a;
    addons_get_info(id.c_str(), &a);
    ui::write_entry('=', ui::quoted(a.id) + " name " + ui::quoted(a.name) + " producer " +
                             ui::quoted(a.producer) + " version " + ui::quoted(a.version) +
                             " url " + ui::quoted(a.url) + " freeform " +
                             (a.freeform != nullptr ? ui::quoted(a.freeform) : qstring("none")) +
                             qformat(" custom data %u bytes", unsigned(a.custom_size)));
  }
}

}  // namespace qhost
