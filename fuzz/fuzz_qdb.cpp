// Fuzz target of the database file reader: any bytes either fail with a message naming the
// bad place (bad JSON, or a load error with its path) or load into a fresh database, which
// then saves and loads again into the same database (the file written again is the same).
// Nothing crashes, leaks or overruns; any other exception is a message the user could not act
// on, so it counts as a fault too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/database.hpp"
#include "loader/qdb_format.hpp"

namespace {

// Side files are looked up beside the database; no directory of that name exists.
const char *const fuzz_dir = "/nonexistent/fuzz-dir";

bool load(const std::string &text) {
  qdb::tree doc;
  try {
    std::istringstream in(text);
    doc = qdb::parse_document(in);
  } catch (const nlohmann::json::parse_error &) {
    return false;
  }
  swap_database(std::make_unique<database>());
  db().silent = true;
  try {
    qdb::read_database(doc, fuzz_dir);
  } catch (const qdb::load_error &e) {
    if (e.what.empty()) abort();  // a failure without a reason
    return false;
  }
  return true;
}

std::string saved() {
  std::string text;
  if (!qdb::write_database([&text](const std::string &piece) {
        text += piece;
        return true;
      }))
    abort();
  return text;
}

// Loads, saves and loads again what the input loads.
void round_trip(const std::string &text) {
  if (!load(text)) return;
  std::string first = saved();
  if (!load(first)) abort();  // what the host wrote it cannot read back
  // Nor may a database change by a save and a load: the file written again is the same.
  if (saved() != first) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  round_trip(std::string(reinterpret_cast<const char *>(data), size));
  // The database the input made goes with its run: the next input starts from an empty one,
  // and a run that frees all it allocates spares the fuzzer a second run to tell a leak from
  // state kept on purpose.
  swap_database(std::make_unique<database>());
  return 0;
}
