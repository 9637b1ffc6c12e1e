// The tokenizer of the declaration parser.
#include "types/decl_lexer.hpp"

#include <cstring>

namespace {

// Longest identifier accepted, in characters, counting the '#' of a numbered name.
constexpr size_t max_identifier = 1024;

bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct cursor_t {
  const char *p;
  int line = 1;
  int col = 1;
  // Consume characters only through this, so that line and column stay right. A tab counts as one
  // column.
  void advance() {
    if (*p == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
    ++p;
  }
};

// 99 is larger than any base used here, so one comparison with the base rejects both a foreign
// digit and a character that is no digit.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

bool lex_declarations(const char *text, std::vector<decl_token_t> *tokens,
                      decl_lex_error_t *error) {
  cursor_t c{text != nullptr ? text : ""};
  auto fail = [&](int line, int col, qstring what) {
    *error = decl_lex_error_t{line, col, std::move(what)};
    return false;
  };
  for (;;) {
    char ch = *c.p;
    if (ch == '\0') break;
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') {
      c.advance();
      continue;
    }
    if (ch == '/' && c.p[1] == '/') {
      while (*c.p != '\0' && *c.p != '\n') c.advance();
      continue;
    }
    if (ch == '/' && c.p[1] == '*') {
      int line = c.line, col = c.col;
      c.advance();
      c.advance();
      while (*c.p != '\0' && !(c.p[0] == '*' && c.p[1] == '/')) c.advance();
      if (*c.p == '\0') return fail(line, col, "unterminated comment");
      c.advance();
      c.advance();
      continue;
    }
    decl_token_t tok;
    tok.line = c.line;
    tok.col = c.col;
    if (is_ident_start(ch) || (ch == '#' && is_digit(c.p[1]))) {
      tok.kind = decl_token_t::IDENT;
      tok.text.push_back(ch);
      c.advance();
      while (is_ident_char(*c.p)) {
        tok.text.push_back(*c.p);
        c.advance();
      }
      if (tok.text.size() > max_identifier) return fail(tok.line, tok.col, "name too long");
    } else if (ch == '#') {
      tok.kind = decl_token_t::DIRECTIVE;
      c.advance();
      while (*c.p == ' ' || *c.p == '\t') c.advance();
      while (is_ident_char(*c.p)) {
        tok.text.push_back(*c.p);
        c.advance();
      }
      if (tok.text.empty()) return fail(tok.line, tok.col, "expected a directive after '#'");
    } else if (is_digit(ch)) {
      tok.kind = decl_token_t::NUMBER;
      int base = 10;
      if (ch == '0' && (c.p[1] == 'x' || c.p[1] == 'X')) {
        base = 16;
        c.advance();
        c.advance();
        // "0x" must be followed by at least one hexadecimal digit.
        if (digit_value(*c.p) >= 16) return fail(tok.line, tok.col, "bad number");
      } else if (ch == '0') {
        // A lone "0" comes through here too and gives 0.
        base = 8;
      }
      uint64 v = 0;
      while (is_ident_char(*c.p) && digit_value(*c.p) < base) {
        v = v * uint64(base) + uint64(digit_value(*c.p));
        // Checked after each digit: v stays within 32 bits before the next multiplication, so the
        // 64-bit arithmetic cannot overflow.
        if (v > 0xFFFFFFFFull) return fail(tok.line, tok.col, "number too large");
        c.advance();
      }
      while (*c.p == 'u' || *c.p == 'U' || *c.p == 'l' || *c.p == 'L') c.advance();
      // Catches digits that do not fit the base and stray letters: in "08" the loop stops at the
      // 8, which is still an identifier character.
      if (is_ident_char(*c.p)) return fail(tok.line, tok.col, "bad number");
      tok.value = v;
    } else if (ch == '.' && c.p[1] == '.' && c.p[2] == '.') {
      tok.kind = decl_token_t::PUNCT;
      tok.text = "...";
      c.advance();
      c.advance();
      c.advance();
    } else if (strchr(";,*()[]{}@<>:=^-+&", ch) != nullptr) {
      tok.kind = decl_token_t::PUNCT;
      tok.text.push_back(ch);
      c.advance();
    } else {
      if ((unsigned char)ch >= 0x20 && (unsigned char)ch < 0x7F)
        return fail(tok.line, tok.col, qformat("unexpected character '%c'", ch));
      return fail(tok.line, tok.col, qformat("unexpected character 0x%02X", (unsigned char)ch));
    }
    tokens->push_back(std::move(tok));
  }
  // The list always ends with an END token at the position where the text stops; the parser relies
  // on it for lookahead and for placing errors at the end.
  decl_token_t end;
  end.line = c.line;
  end.col = c.col;
  tokens->push_back(end);
  return true;
}
