// The plug-in module as a host loads it: dlopen, PLUGIN read and checked, init; at unload
// term, whatever the module left registered dropped, dlclose.
#pragma once
#include "loader.hpp"
#include "pro.hpp"

namespace qhost {

class plugin_module {
 public:
  ~plugin_module() { unload(); }
  // Loads and inits the module at `path`. Problems are host notes, not script errors: the
  // database stays open without the plug-in.
  void load(const qstring &path);
  // term (when init kept it) and dlclose.
  void unload();
  bool loaded() const { return handle_ != nullptr; }
  // run(arg); false when no plug-in is loaded.
  bool run(int arg);
  // The descriptor's init or term called once more on the loaded module, as a host that
  // calls them twice would; false when no plug-in is loaded.
  bool call_init(int *result);
  bool call_term();

 private:
  void drop_leftovers();
  void *handle_ = nullptr;
  plugin_t *desc_ = nullptr;
  qstring name_;
  const void *lo_ = nullptr;  // the module's mapped range
  const void *hi_ = nullptr;
};

}  // namespace qhost
