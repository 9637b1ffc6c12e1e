// Fuzz target of the ELF32 importer: any bytes either fail validation with a message or
// import into a fresh database; either way nothing crashes, leaks or overruns.
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/database.hpp"
#include "loader/elf32_build.hpp"
#include "loader/elf32_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  elf32::image img;
  std::string error;
  if (!elf32::parse_image(std::vector<uint8_t>(data, data + size), &img, &error)) return 0;
  // The path only names the file in messages; no side file exists beside it.
  swap_database(std::make_unique<database>());
  elf32::import_image(img, "/nonexistent/fuzz-input", &error);
  // The database goes with its run: a run that frees all it allocates spares the fuzzer a
  // second run to tell a leak from state kept on purpose.
  swap_database(std::make_unique<database>());
  return 0;
}
