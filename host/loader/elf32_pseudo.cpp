// The pseudocode side file of an executable, attached to the functions it names.
#include "loader/elf32_pseudo.hpp"

#include <fstream>
#include <map>
#include <vector>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader/pseudo_file.hpp"
#include "name.hpp"

namespace elf32 {
namespace {

// An existing file that cannot be opened for reading counts as absent.
bool file_exists(const std::string &path) { return std::ifstream(path).good(); }

}  // namespace

std::string pseudocode_side_file(const std::string &binary_path) {
  size_t slash = binary_path.find_last_of('/');
  size_t dot = binary_path.find_last_of('.');
  // A dot counts only within the last path component: "/a.d/prog" has its dot before the slash, so
  // only "/a.d/prog.pseudo" is tried.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string replaced = binary_path.substr(0, dot) + ".pseudo";
    if (file_exists(replaced)) return replaced;
  }
  std::string appended = binary_path + ".pseudo";
  return file_exists(appended) ? appended : "";
}

bool attach_pseudocode(const char *binary_path,
                       const std::unordered_map<std::string, ea_t> &symbol_addresses,
                       std::string *error) {
  std::string path = pseudocode_side_file(binary_path);
  // Having no side file is a success, and *error stays untouched.
  if (path.empty()) return true;
  std::vector<pseudo_section> sections;
  qstring why;
  if (!read_pseudo_file(path.c_str(), &sections, &why)) {
    *error = why;
    return false;
  }
  // Sources gather here, keyed by address, and reach the database only after every section
  // resolves, so a failure attaches nothing.
  std::map<ea_t, qstring> attached;
  for (const pseudo_section &s : sections) {
    auto known = symbol_addresses.find(s.name);
    // The caller's map wins; the database's names are searched only for a name the map lacks.
    ea_t ea =
        known != symbol_addresses.end() ? known->second : get_name_ea(BADADDR, s.name.c_str());
    func_t *f = ea == BADADDR ? nullptr : get_func(ea);
    std::string where = path + ": line " + std::to_string(s.line) + ": ";
    // get_func also finds a function from an address inside it, so a label in mid-function is
    // refused here.
    if (!f || f->startEA != ea) {
      *error = where + "no function named " + s.name;
      return false;
    }
    // Two aliases of one function (C1 and C2 names) cannot both give its source.
    if (!attached.emplace(ea, s.text).second) {
      *error = where + "second section for " + s.name;
      return false;
    }
  }
  // Replaces any pseudocode already stored at these addresses; other entries stay.
  for (auto &[ea, source] : attached) db().pseudocode[ea] = std::move(source);
  return true;
}

}  // namespace elf32
