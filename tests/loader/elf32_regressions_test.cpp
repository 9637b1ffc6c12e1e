// ELF files the fuzzer found faults with, kept with the fault they showed. Each must import.
#include <gtest/gtest.h>

#include <string>

#include "funcs.hpp"
#include "loader.hpp"

namespace {

struct regression_t {
  const char *file;   // in tests/loader/regressions
  const char *fault;  // what the importer did with it before
};

const regression_t regressions[] = {
    // A function's tail placed after the function's own end: the walk over the code's
    // references took the function's end as the tail's and never moved on.
    {"tail_after_its_function.elf", "the import never ended"},
    // An unused section header (type 0) named .eh_frame whose offset lies past the end of
    // the file: the frame reader took it for the frames and read outside the file.
    {"unused_header_named_eh_frame.elf", "read past the end of the file (a crash)"},
};

TEST(ElfRegressions, EachFileImports) {
  for (const regression_t &r : regressions) {
    const std::string path =
        std::string(QUILLON_SOURCE_DIR) + "/tests/loader/regressions/" + r.file;
    qstring error;
    EXPECT_TRUE(open_database(path.c_str(), &error)) << r.file << " (" << r.fault << "): " << error;
    EXPECT_GT(get_func_qty(), 0u) << r.file;
    close_database();
  }
}

}  // namespace
