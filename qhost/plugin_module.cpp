/*
 * Brings a plug-in module into the process and takes it out again. Loading opens the library,
 * checks its descriptor, records the address range it is mapped at and then calls init; an answer
 * other than ok or keep sends the module straight out. Unloading calls term, removes the
 * registrations that point into the recorded range and closes the library last. The handle and the
 * descriptor are set and cleared together, so the other methods test the handle to learn whether a
 * module is there.
 */
#include "plugin_module.hpp"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <iterator>

#include "ui/idc_functions.hpp"
#include "ui/menus.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

struct range_query {
  const void *inside;
  uintptr_t lo = 0, hi = 0;
};

// The PT_LOAD range of the loaded object that contains `inside`.
int find_range(struct dl_phdr_info *info, size_t, void *data) {
  auto *q = static_cast<range_query *>(data);
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    // Segments merge into one span, gaps included: at base 0x10000, one at 0 of size 0x800 and one
    // at 0x2000 of size 0x400 give 0x10000 to 0x12400, end excluded.
    lo = std::min<uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
    hi = std::max<uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
  }
  auto p = reinterpret_cast<uintptr_t>(q->inside);
  // An object without PT_LOAD segments fails here too, as lo is still the largest address.
  // Returning 0 moves on to the next object, while the 1 below ends the walk.
  if (p < lo || p >= hi) return 0;
  q->lo = lo;
  q->hi = hi;
  return 1;
}

qstring base_name(const qstring &path) {
  size_t slash = path.rfind('/');
  return slash == qstring::npos ? path : path.substr(slash + 1);
}

const char *hook_point_name(hook_type_t point) {
  static const char *const names[] = {"HT_IDP", "HT_UI",   "HT_DBG",    "HT_IDB",
                                      "HT_DEV", "HT_VIEW", "HT_OUTPUT", "HT_GRAPH"};
  return point >= 0 && size_t(point) < std::size(names) ? names[point] : "an unknown point";
}

const char *init_meaning(int r) {
  switch (r) {
    case PLUGIN_SKIP:
      return "skip";
    case PLUGIN_OK:
      return "ok";
    case PLUGIN_KEEP:
      return "keep";
    default:
      return "not a valid answer";
  }
}

}  // namespace

void plugin_module::load(const qstring &path) {
  // Comes before name_ changes, so the note about the old module carries its own name.
  unload();
  name_ = base_name(path);
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char *e = dlerror();
    ui::write_entry('#', "plug-in " + name_ + " cannot be loaded: " + (e ? e : "?"));
    return;
  }
  auto *desc = static_cast<plugin_t *>(dlsym(h, "PLUGIN"));
  if (desc == nullptr || desc->init == nullptr) {
    ui::write_entry('#', "plug-in " + name_ + " has no PLUGIN descriptor: unloaded");
    dlclose(h);
    return;
  }
  if (desc->version != IDP_INTERFACE_VERSION) {
    ui::write_entry('#', qformat("plug-in %s is for interface version %d, not %d: unloaded",
                                 name_.c_str(), desc->version, IDP_INTERFACE_VERSION));
    dlclose(h);
    return;
  }
  // The descriptor lies inside the module, so its address finds the range. It must be known before
  // init runs, because drop_leftovers may be needed right after.
  range_query q{desc};
  dl_iterate_phdr(find_range, &q);
  handle_ = h;
  desc_ = desc;
  lo_ = reinterpret_cast<const void *>(q.lo);
  hi_ = reinterpret_cast<const void *>(q.hi);
  ui::write_entry('#', qformat("plug-in %s loaded: %s, flags 0x%X", name_.c_str(),
                               ui::quoted(desc->wanted_name ? desc->wanted_name : "").c_str(),
                               unsigned(desc->flags)));
  int r = desc->init();
  ui::write_entry('#', qformat("plug-in init returned %d (%s)", r, init_meaning(r)));
  // An unknown answer, say 7, is treated like a skip.
  if (r == PLUGIN_SKIP || (r != PLUGIN_OK && r != PLUGIN_KEEP)) {
    // Skipped: the module goes without term, as it attached to nothing.
    drop_leftovers();
    dlclose(handle_);
    handle_ = nullptr;
    desc_ = nullptr;
    ui::write_entry('#', "plug-in " + name_ + " unloaded");
  }
}

void plugin_module::unload() {
  if (handle_ == nullptr) return;
  if (desc_->term != nullptr) {
    desc_->term();
    ui::write_entry('#', "plug-in term called");
  }
  // After term, which may still unregister things itself, and before dlclose, while the code is
  // still mapped.
  drop_leftovers();
  dlclose(handle_);
  handle_ = nullptr;
  desc_ = nullptr;
  ui::write_entry('#', "plug-in " + name_ + " unloaded");
}

bool plugin_module::run(int arg) {
  if (handle_ == nullptr || desc_->run == nullptr) return false;
  desc_->run(arg);
  return true;
}

// The answer is only handed back: even a skip leaves the module loaded. `result` is untouched when
// this returns false.
bool plugin_module::call_init(int *result) {
  if (handle_ == nullptr) return false;
  *result = desc_->init();
  return true;
}

// The module stays loaded, so a later unload calls term again.
bool plugin_module::call_term() {
  if (handle_ == nullptr || desc_->term == nullptr) return false;
  desc_->term();
  return true;
}

// Registrations whose code is in the module would call into unmapped memory once it is
// closed: the host removes them and says so (a plug-in's term should have).
void plugin_module::drop_leftovers() {
  if (lo_ == nullptr) return;
  for (const qstring &p : ui::drop_menu_items_in(lo_, hi_))
    ui::write_entry('#', "the plug-in left the menu item " + ui::quoted(p) + ": removed");
  for (const qstring &n : ui::drop_idc_functions_in(lo_, hi_))
    ui::write_entry('#', "the plug-in left the IDC function " + n + ": removed");
  for (hook_type_t point : unhook_module_callbacks(lo_, hi_))
    ui::write_entry('#',
                    qstring("the plug-in left a hook on ") + hook_point_name(point) + ": removed");
}

}  // namespace qhost
