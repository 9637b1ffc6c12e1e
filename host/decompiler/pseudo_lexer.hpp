// Tokens of pseudocode source: the C a decompiler prints.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "pro.hpp"

enum class tok_kind { end, ident, number, fnumber, string, charlit, punct };

struct pseudo_token {
  tok_kind kind = tok_kind::end;
  qstring text;        // identifier, punctuator, or the literal as written
  qstring value;       // string / char literal contents with escapes decoded
  uint64 number = 0;   // numbers and char literals
  double fnumber = 0;  // floating constants
  int radix = 10;      // 10, 16 or 8
  // The type C gives the literal: its suffixes, and the value (a hex literal above INT_MAX is
  // unsigned, a decimal one is long long). Floating constants: 8 (double) or 4 (the f suffix).
  bool is_unsigned = false;
  int nbytes = 4;
  bool wide = false;      // L"..." and L'x'
  int line = 0, col = 0;  // 1-based
  size_t offset = 0;      // byte offset in the source
};

struct pseudo_lexer_result {
  std::vector<pseudo_token> tokens;      // ends with a tok_kind::end token
  std::map<int, qstring> line_comments;  // line -> text of its // comment (trimmed)
  qstring error;                         // "line L, column C: what" when the text does not tokenize
};

// False (with the error) on an unterminated literal or comment, a bad number or a character
// that is no C token.
bool tokenize_pseudocode(const qstring &text, pseudo_lexer_result *out);
// The same check and the comments, keeping no tokens.
bool scan_pseudocode(const qstring &text, pseudo_lexer_result *out);

// The tokens of a text one at a time, for a reader that keeps only those it still needs.
// The text must outlive the stream.
class pseudo_token_stream {
 public:
  explicit pseudo_token_stream(const qstring &text);
  ~pseudo_token_stream();
  // The next token (tok_kind::end at the end of the text, and after it); false with the error
  // where the text does not tokenize.
  bool next(pseudo_token *t);
  const qstring &error() const;

 private:
  struct state;
  std::unique_ptr<state> st_;
};
