// Tokens of C declarations, with the line and column each starts at (both from 1).
#pragma once
#include <vector>

#include "pro.hpp"

struct decl_token_t {
  enum kind_t : uchar { END, IDENT, NUMBER, PUNCT, DIRECTIVE } kind = END;
  qstring text;      // identifier, punctuation ("...", "*"), directive name without '#'
  uint64 value = 0;  // NUMBER
  int line = 1;
  int col = 1;
};

struct decl_lex_error_t {
  int line;
  int col;
  qstring what;
};

// Splits text into tokens; comments and white space are dropped. "#N" (a numbered type name)
// is an identifier, '#' before a word a directive. False with *error on a bad character, an
// unterminated comment, a number that does not fit 32 bits or an over-long name.
bool lex_declarations(const char *text, std::vector<decl_token_t> *tokens, decl_lex_error_t *error);
