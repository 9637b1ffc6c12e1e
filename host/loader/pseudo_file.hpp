// Pseudocode side files: the pseudocode source of several functions in one text file.
//
//   @@ NAME          a function's symbol name (mangled names allowed)
//   C text ...       its pseudocode, up to the next "@@" line or the end of the file
//
// Blank lines before the first section are allowed; trailing blank lines of a section are
// not part of its text.
#pragma once
#include <vector>

#include "pro.hpp"

struct pseudo_section {
  qstring name;
  qstring text;  // ends with a line end unless empty
  int line = 0;  // 1-based line of the "@@" line
};

// Parses side-file text. false with "line N: what" in *error when it is malformed (text
// before the first section, a section without a name, the same name twice).
bool parse_pseudo_text(const qstring &text, std::vector<pseudo_section> *sections, qstring *error);
// Reads and parses a side file; the error names the file.
bool read_pseudo_file(const char *path, std::vector<pseudo_section> *sections, qstring *error);
