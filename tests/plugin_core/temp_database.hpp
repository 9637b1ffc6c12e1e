// A database file a test writes from its text and opens, under a name of its own.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/sdk.hpp"
#include "support/unique_temp_path.hpp"

class temp_database_file {
 public:
  temp_database_file() : path_(unique_temp_path("database.qdb")) {}
  ~temp_database_file() { std::remove(path_.c_str()); }
  temp_database_file(const temp_database_file &) = delete;
  temp_database_file &operator=(const temp_database_file &) = delete;

  // Writes the text and opens it as the current database.
  bool open(const char *qdb_text, qstring *error) {
    std::ofstream(path_) << qdb_text;
    return open_database(path_.c_str(), error);
  }

 private:
  std::string path_;
};
