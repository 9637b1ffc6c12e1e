/*
 * Builds the test programs with the system's g++ and reads what binutils says about them, as the
 * reference for the importer's results. Each source and flag set yields a program with symbols and
 * a stripped twin, kept in the build folder and reused by later runs. The readers run readelf,
 * objdump or nm through command_output and pick addresses out of the text line by line, passing
 * over lines of another shape.
 */
#include "elf_programs.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

std::string source_dir() { return std::string(QUILLON_SOURCE_DIR) + "/tests/loader/programs/"; }
std::string output_dir() { return std::string(QUILLON_BINARY_DIR) + "/elf_programs/"; }

// A missing file gives -1, older than any real file of today, so an output not yet built gets
// built.
long mtime(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_mtime) : -1;
}

// Builds `out` from `source` unless it is newer; ctest runs tests in parallel, so the file
// is written under a name of this process and renamed into place.
bool build(const std::string &source, const std::string &flags, const std::string &out,
           bool strip) {
  if (mtime(out) >= mtime(source)) return true;
  std::string scratch = out + "." + std::to_string(getpid());
  // The steps are joined by &&, so a failed compile or strip leaves the old output alone and makes
  // the whole command fail. The compiler's messages are dropped; the caller gives its own reason.
  std::string command = "g++ -m32 -O2 " + flags + " -o " + scratch + " " + source + " 2>/dev/null";
  if (strip) command += " && strip " + scratch;
  command += " && mv -f " + scratch + " " + out;
  return std::system(command.c_str()) == 0;
}

}  // namespace

std::vector<elf_program> elf_programs(std::string *why) {
  // Only file times decide on a rebuild, so after changing flags here delete the old outputs.
  const struct {
    const char *name, *source, *flags;
  } builds[] = {
      {"zoo", "zoo.cpp", "-no-pie"},
      {"zoo_pie", "zoo.cpp", "-pie -fPIE"},
      {"zoo_now", "zoo.cpp", "-pie -fPIE -Wl,-z,now"},
      // Landing marks for indirect branches: the PLT's jumps move to .plt.sec.
      {"zoo_ibt", "zoo.cpp", "-pie -fPIE -fcf-protection -Wl,-z,ibtplt"},
      {"libpets.so", "pets.cpp", "-shared -fPIC"},
  };
  // The result is ignored because the folder is usually there already; if it cannot be made, the
  // builds fail and say so.
  mkdir(output_dir().c_str(), 0755);
  std::vector<elf_program> programs;
  for (const auto &b : builds) {
    std::string source = source_dir() + b.source, out = output_dir() + b.name;
    std::string stripped = output_dir() + b.name + ".stripped";
    // All or nothing: one failed build returns an empty list with the reason in why, and the tests
    // skip.
    if (!build(source, b.flags, out, false) || !build(source, b.flags, stripped, true)) {
      *why = "g++ -m32 cannot build " + std::string(b.source) + " (is g++-multilib installed?)";
      return {};
    }
    programs.push_back({b.name, out, out, false});
    // The third field names the twin with symbols, where the tests look up names and addresses
    // that the stripped file lacks. This relies on both builds having the same code layout.
    programs.push_back({std::string(b.name) + ".stripped", stripped, out, true});
  }
  return programs;
}

// The exit status is not looked at: a tool that is missing or fails gives empty or partial text,
// which callers notice by finding too few entries.
std::string command_output(const std::string &command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) text.append(buf.data(), n);
  return text;
}

std::set<uint32_t> readelf_frame_starts(const std::string &path) {
  std::set<uint32_t> starts;
  std::istringstream in(command_output("readelf --debug-dump=frames " + path + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    size_t pc = line.find(" FDE ");
    // Takes the start from a line such as "... FDE cie=00000000 pc=08049000..0804902f": stoul
    // stops at the first dot. CIE lines have no FDE mark and are passed over.
    if (pc == std::string::npos || (pc = line.find("pc=", pc)) == std::string::npos) continue;
    starts.insert(uint32_t(std::stoul(line.substr(pc + 3), nullptr, 16)));
  }
  return starts;
}

std::map<uint32_t, uint32_t> objdump_direct_calls(const std::string &path) {
  std::map<uint32_t, uint32_t> calls;
  std::istringstream in(command_output("objdump -d --no-show-raw-insn " + path));
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(":\t"), call = line.find("\tcall   ");
    if (colon == std::string::npos || call == std::string::npos) continue;
    // The searched text is 8 characters long, a tab, "call" and three spaces. In "8049050 <f>" the
    // number ends at the space, so the symbol is ignored.
    std::string operand = line.substr(call + 8);
    if (operand.empty() || operand[0] == '*') continue;  // indirect
    calls[uint32_t(std::stoul(line.substr(0, colon), nullptr, 16))] =
        uint32_t(std::stoul(operand, nullptr, 16));
  }
  return calls;
}

std::map<uint32_t, std::string> objdump_plt_entries(const std::string &path) {
  std::map<uint32_t, std::string> entries;
  std::istringstream in(command_output("objdump -d " + path));
  for (std::string line; std::getline(in, line);) {
    // Matches only the label that opens an entry, as in "08049030 <puts@plt>:", which gives
    // 0x08049030 and "puts". Calls to the entry also show <puts@plt> but without the colon.
    size_t open = line.find(" <"), plt = line.rfind("@plt>:");
    if (open == std::string::npos || plt == std::string::npos || plt < open) continue;
    entries[uint32_t(std::stoul(line.substr(0, open), nullptr, 16))] =
        line.substr(open + 2, plt - open - 2);
  }
  return entries;
}

std::vector<nm_symbol> nm_symbols(const std::string &path) {
  std::vector<nm_symbol> symbols;
  std::istringstream in(command_output("nm -S " + path + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string value, size, kind, name;
    // Undefined symbols and those without a size print fewer columns, so the fourth read fails and
    // they are left out.
    if (!(fields >> value >> size >> kind >> name) || kind.size() != 1) continue;
    symbols.push_back({uint32_t(std::stoul(value, nullptr, 16)),
                       uint32_t(std::stoul(size, nullptr, 16)), kind[0], name});
  }
  return symbols;
}
