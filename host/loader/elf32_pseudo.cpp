// The pseudocode side file of an executable: sections that start with a line "@@ NAME" (a
// function's symbol name) and hold that function's source up to the next such line.
#include "loader/elf32_pseudo.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "name.hpp"

namespace elf32 {
namespace {

bool file_exists(const std::string &path) { return std::ifstream(path).good(); }

struct pseudo_section {
  std::string name;
  std::string source;
  int line = 0;  // of the "@@" line
};

// Splits the side file into its sections; text before the first section is an error, since
// it would belong to no function.
bool split_sections(const std::string &path, std::vector<pseudo_section> *out,
                    std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.compare(0, 2, "@@") == 0) {
      std::string name = line.substr(2);
      name.erase(0, name.find_first_not_of(" \t"));
      name.erase(name.find_last_not_of(" \t\r") + 1);
      if (name.empty()) {
        *error = path + ":" + std::to_string(number) + ": section without a function name";
        return false;
      }
      out->push_back({name, "", number});
    } else if (!out->empty()) {
      out->back().source += line + "\n";
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      *error = path + ":" + std::to_string(number) + ": text before the first \"@@\" section";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string pseudocode_side_file(const std::string &binary_path) {
  size_t slash = binary_path.find_last_of('/');
  size_t dot = binary_path.find_last_of('.');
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
  if (path.empty()) return true;
  std::vector<pseudo_section> sections;
  if (!split_sections(path, &sections, error)) return false;
  std::map<ea_t, qstring> attached;
  for (const pseudo_section &s : sections) {
    auto known = symbol_addresses.find(s.name);
    ea_t ea = known != symbol_addresses.end() ? known->second : get_name_ea(BADADDR, s.name.c_str());
    func_t *f = ea == BADADDR ? nullptr : get_func(ea);
    if (!f || f->startEA != ea) {
      *error = path + ":" + std::to_string(s.line) + ": no function named " + s.name;
      return false;
    }
    if (!attached.emplace(ea, s.source).second) {
      *error = path + ":" + std::to_string(s.line) + ": second section for " + s.name;
      return false;
    }
  }
  for (auto &[ea, source] : attached) db().pseudocode[ea] = std::move(source);
  return true;
}

}  // namespace elf32
