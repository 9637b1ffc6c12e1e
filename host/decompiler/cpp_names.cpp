// Addresses of C++ names by the short demangled form the pseudocode shows.
//
// The index is built from the database's names when a lookup misses and kept while its
// entries still hold: a hit is checked against the address's current name, so a rename
// never answers with a stale address, and a name added since is found by the rebuild that
// its first miss makes. Decompiling function after function thus reads the names once.
#include "decompiler/cpp_names.hpp"

#include <unordered_map>

#include "kernel/database.hpp"
#include "name.hpp"

namespace {

struct shown_name_index {
  const void *database = nullptr;
  std::unordered_map<qstring, ea_t> by_shown;

  void rebuild() {
    database = &db();
    by_shown.clear();
    for (const auto &[ea, name] : db().names) {
      qstring shown = short_demangled_name(name.c_str());
      if (!shown.empty()) by_shown.emplace(shown, ea);  // names are in address order
    }
  }

  bool still_holds(ea_t ea, const qstring &shown) const {
    auto it = db().names.find(ea);
    return it != db().names.end() && short_demangled_name(it->second.c_str()) == shown;
  }

  ea_t find(const qstring &shown) {
    if (database == &db()) {
      auto it = by_shown.find(shown);
      if (it != by_shown.end() && still_holds(it->second, shown)) return it->second;
    }
    rebuild();
    auto it = by_shown.find(shown);
    return it != by_shown.end() ? it->second : BADADDR;
  }
};

}  // namespace

ea_t find_by_shown_name(const qstring &shown) {
  static shown_name_index index;
  return index.find(shown);
}
