// Tokenizer of pseudocode source.
#include "decompiler/pseudo_lexer.hpp"

#include <cctype>
#include <cstring>

namespace {

// Reads tokens from s one at a time: one() skips blanks and comments, stamps the position on the
// token and picks quoted, number, punct or the identifier loop by the first character. pos, line
// and line_start are the shared state; a method consumes input by moving pos and leaves it just
// past what it took. Errors go through fail, whose false is handed straight up, so lexing stops at
// the first one. s and out are references and must outlive the lexer.
struct lexer {
  const qstring &s;
  pseudo_lexer_result &out;
  size_t pos = 0;
  int line = 1;
  // Offset of the first byte of the current line. col subtracts it, so a token at that offset is
  // in column 1; a tab counts as one column.
  size_t line_start = 0;

  int col() const { return int(pos - line_start) + 1; }
  // Gives '\0' beyond the end, so looking ahead needs no bounds test.
  char peek(size_t k = 0) const { return pos + k < s.size() ? s[pos + k] : '\0'; }

  bool fail(int l, int c, const qstring &what) {
    out.error = qformat("line %d, column %d: %s", l, c, what.c_str());
    return false;
  }

  // To be called once pos is past the '\n', since the new line is taken to start at pos.
  void newline() {
    ++line;
    line_start = pos;
  }

  bool skip_space_and_comments() {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '\n') {
        ++pos;
        newline();
      } else if (isspace((unsigned char)c)) {
        ++pos;
      } else if (c == '/' && peek(1) == '/') {
        size_t start = pos + 2;
        size_t end = s.find('\n', start);
        if (end == qstring::npos) end = s.size();
        qstring text = s.substr(start, end - start);
        size_t b = text.find_first_not_of(" \t");
        size_t e = text.find_last_not_of(" \t\r");
        // The comment runs to the end of its line, so a line has at most one entry. A blank
        // comment still gets an entry, with an empty string. '\r' is trimmed at the end for texts
        // with CRLF line ends.
        out.line_comments[line] = b == qstring::npos ? qstring() : text.substr(b, e - b + 1);
        // The '\n' itself is left for the next round of the loop, which counts the line.
        pos = end;
      } else if (c == '/' && peek(1) == '*') {
        // The opening position is kept because line and column have moved to the end of the text
        // by the time a missing end is noticed.
        int l = line, cc = col();
        // Both opening characters are skipped at once, so their star cannot also serve as the star
        // of the closing pair.
        pos += 2;
        while (pos < s.size() && !(s[pos] == '*' && peek(1) == '/')) {
          if (s[pos] == '\n') {
            ++pos;
            newline();
          } else {
            ++pos;
          }
        }
        if (pos >= s.size()) return fail(l, cc, "unterminated comment");
        pos += 2;
      } else {
        break;
      }
    }
    return true;
  }

  // One escape sequence after the backslash.
  bool escape(qstring *value, int l, int c) {
    char e = peek();
    ++pos;
    switch (e) {
      case 'n':
        value->push_back('\n');
        return true;
      case 't':
        value->push_back('\t');
        return true;
      case 'r':
        value->push_back('\r');
        return true;
      case '0':
        value->push_back('\0');
        return true;
      case 'a':
        value->push_back('\a');
        return true;
      case 'b':
        value->push_back('\b');
        return true;
      case 'f':
        value->push_back('\f');
        return true;
      case 'v':
        value->push_back('\v');
        return true;
      case '\\':
        value->push_back('\\');
        return true;
      case '\'':
        value->push_back('\'');
        return true;
      case '"':
        value->push_back('"');
        return true;
      case '?':
        value->push_back('?');
        return true;
      case 'x': {
        int v = 0, digits = 0;
        // Takes at most two digits: in "\x414" the escape gives 0x41 and the last 4 is an ordinary
        // character.
        while (isxdigit((unsigned char)peek()) && digits < 2) {
          char d = peek();
          v = v * 16 + (isdigit((unsigned char)d) ? d - '0' : (tolower(d) - 'a' + 10));
          ++pos;
          ++digits;
        }
        if (digits == 0) return fail(l, c, "bad escape sequence");
        value->push_back(char(v));
        return true;
      }
      default:
        return fail(l, c, "bad escape sequence");
    }
  }

  // Expects pos on the opening quote and appends to t.value, which must be empty on entry. t.text
  // is cut from t.offset, so the L of a wide literal is part of it.
  bool quoted(char quote, pseudo_token &t) {
    ++pos;
    while (true) {
      // A '\0' from peek may be a byte of the text or its end, hence the separate test of pos.
      char c = peek();
      if (pos >= s.size() || c == '\n')
        return fail(t.line, t.col, quote == '"' ? "unterminated string" : "unterminated character");
      ++pos;
      if (c == quote) break;
      if (c == '\\') {
        if (!escape(&t.value, t.line, t.col)) return false;
      } else {
        t.value.push_back(c);
      }
    }
    t.text = s.substr(t.offset, pos - t.offset);
    if (quote == '\'') {
      // Counts decoded bytes: '\n' is one and passes, while '' and 'ab' fail.
      if (t.value.size() != 1) return fail(t.line, t.col, "bad character literal");
      t.kind = tok_kind::charlit;
      // Goes through unsigned char so that '\xFF' gives 255 and not a sign-extended value.
      t.number = (unsigned char)t.value[0];
    } else {
      t.kind = tok_kind::string;
    }
    return true;
  }

  // Whether a decimal constant goes on as a floating one (1.5, 1e10, .5).
  bool floating_ahead() const {
    size_t k = pos;
    while (k < s.size() && isdigit((unsigned char)s[k])) ++k;
    return k < s.size() && (s[k] == '.' || s[k] == 'e' || s[k] == 'E');
  }

  bool floating(pseudo_token &t) {
    // strtod decides how far the constant reaches. In "1e+" it stops after the 1, and the e left
    // behind is refused by the check further down.
    const char *start = s.c_str() + pos;
    char *end = nullptr;
    double v = strtod(start, &end);
    if (end == start) return fail(t.line, t.col, "bad number");
    pos += size_t(end - start);
    t.nbytes = 8;
    if (peek() == 'f' || peek() == 'F') {
      t.nbytes = 4;
      ++pos;
    }
    if (isalnum((unsigned char)peek()) || peek() == '_' || peek() == '.')
      return fail(t.line, t.col, "bad number");
    t.kind = tok_kind::fnumber;
    t.fnumber = v;
    t.text = s.substr(t.offset, pos - t.offset);
    return true;
  }

  // The type C gives an integer constant of that value, radix and suffixes.
  static void c_type(pseudo_token &t, bool explicit_unsigned, bool explicit_long) {
    // The size is settled before the sign. 2147483647 stays 4 bytes signed and 2147483648 becomes
    // 8 bytes signed, but 0x80000000 is 4 bytes unsigned and 0x100000000 is 8 bytes signed. Above
    // INT64_MAX the result is unsigned in every radix.
    uint64 v = t.number;
    bool decimal = t.radix == 10;
    t.is_unsigned = explicit_unsigned;
    t.nbytes = explicit_long ? 8 : 4;
    if (t.nbytes == 4 && v > (explicit_unsigned || !decimal ? 0xFFFFFFFFull : 0x7FFFFFFFull))
      t.nbytes = 8;
    if (t.nbytes == 4 && !decimal && v > 0x7FFFFFFFull) t.is_unsigned = true;
    if (t.nbytes == 8 && v > uint64(INT64_MAX)) t.is_unsigned = true;
  }

  // Hands a constant with a point or exponent to floating; otherwise collects digits by radix,
  // then suffixes, and refuses a letter, digit or underscore stuck to the end, as in 12ab. A lone
  // 0 is read as decimal, since octal needs a second digit.
  bool number(pseudo_token &t) {
    if (peek() == '.' || (peek() != '0' || (peek(1) != 'x' && peek(1) != 'X')) && floating_ahead())
      return floating(t);
    uint64 v = 0;
    bool overflow = false;
    if (peek() == '0' && isdigit((unsigned char)peek(1))) {
      t.radix = 8;
      while (isdigit((unsigned char)peek())) {
        int d = peek() - '0';
        if (d > 7) return fail(t.line, t.col, "bad number");
        // Tested before multiplying by 8, which would push any of the top three bits out of v.
        if (v >> 61) overflow = true;
        v = v * 8 + uint64(d);
        ++pos;
      }
    } else if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      pos += 2;
      t.radix = 16;
      size_t digits = 0;
      while (isxdigit((unsigned char)peek())) {
        char d = peek();
        uint64 dv = isdigit((unsigned char)d) ? d - '0' : (tolower(d) - 'a' + 10);
        if (v >> 60) overflow = true;
        v = v * 16 + dv;
        ++pos;
        ++digits;
      }
      if (digits == 0) return fail(t.line, t.col, "bad number");
    } else {
      while (isdigit((unsigned char)peek())) {
        uint64 d = uint64(peek() - '0');
        // Checks that v * 10 + d still fits. With v = 1844674407370955161 the digit 5 gives
        // exactly UINT64_MAX and passes, while 6 makes the limit 1844674407370955160 and
        // overflows.
        if (v > (UINT64_MAX - d) / 10) overflow = true;
        v = v * 10 + d;
        ++pos;
      }
    }
    if (overflow) return fail(t.line, t.col, "number too large");
    // Suffixes: u, U, l, L, ll, LL, i64, ui64 in any of the usual combinations.
    bool explicit_unsigned = false, explicit_long = false;
    while (true) {
      char c = peek();
      if (c == 'u' || c == 'U') {
        explicit_unsigned = true;
        ++pos;
      } else if (c == 'l' || c == 'L') {
        // A single l changes nothing, as long has 4 bytes here; it takes ll or i64 to ask for 8.
        ++pos;
        if (peek() == 'l' || peek() == 'L') {
          ++pos;
          explicit_long = true;
        }
      } else if (c == 'i' && peek(1) == '6' && peek(2) == '4') {
        pos += 3;
        explicit_long = true;
      } else {
        break;
      }
    }
    if (isalnum((unsigned char)peek()) || peek() == '_') return fail(t.line, t.col, "bad number");
    t.kind = tok_kind::number;
    t.number = v;
    c_type(t, explicit_unsigned, explicit_long);
    t.text = s.substr(t.offset, pos - t.offset);
    return true;
  }

  bool punct(pseudo_token &t) {
    static const char *const ops[] = {
        "<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
        "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::", "+",
        "-",   "*",   "/",   "%",  "<",  ">",  "=",  "!",  "~",  "&",  "|",  "^",
        "?",   ":",   ";",   ",",  ".",  "(",  ")",  "[",  "]",  "{",  "}",  "@"};
    char first = peek();
    // The first match wins, and the table puts longer operators first: "<<=" is tried before "<<"
    // and "<". A new operator must stand before its own prefixes.
    for (const char *op : ops) {
      if (op[0] != first) continue;  // most operators are told apart by their first character
      size_t n = strlen(op);
      if (s.compare(pos, n, op) == 0) {
        t.kind = tok_kind::punct;
        t.text = op;
        pos += n;
        return true;
      }
    }
    unsigned char c = (unsigned char)peek();
    return fail(t.line, t.col,
                isprint(c) ? qformat("unexpected character '%c'", c)
                           : qformat("unexpected byte 0x%02X", c));
  }

  // The next token into t (tok_kind::end at the end of the text, and after it).
  bool one(pseudo_token &t) {
    if (!skip_space_and_comments()) return false;
    t.line = line;
    t.col = col();
    t.offset = pos;
    // The kind is still tok_kind::end from the default and pos stays put, so a further call gives
    // end again.
    if (pos >= s.size()) return true;
    char c = peek();
    bool ok;
    if (c == 'L' && (peek(1) == '"' || peek(1) == '\'')) {  // a wide literal
      t.wide = true;
      ++pos;
      ok = quoted(peek(), t);
    } else if (isalpha((unsigned char)c) || c == '_' || c == '$') {
      while (isalnum((unsigned char)peek()) || peek() == '_' || peek() == '$') ++pos;
      t.kind = tok_kind::ident;
      t.text = s.substr(t.offset, pos - t.offset);
      ok = true;
    } else if (isdigit((unsigned char)c) || (c == '.' && isdigit((unsigned char)peek(1)))) {
      ok = number(t);
    } else if (c == '"' || c == '\'') {
      ok = quoted(c, t);
    } else {
      ok = punct(t);
    }
    return ok;
  }

  bool run(bool keep_tokens) {
    while (true) {
      pseudo_token t;
      if (!one(t)) return false;
      // Taken now because t may be moved from on the next line.
      bool end = t.kind == tok_kind::end;
      if (keep_tokens) out.tokens.push_back(std::move(t));
      if (end) return true;
    }
  }
};

}  // namespace

struct pseudo_token_stream::state {
  pseudo_lexer_result out;  // its comments and error; the tokens are handed out one by one
  // Refers to out above and to the caller's text, so both must live as long as it does.
  lexer lx;
  explicit state(const qstring &text) : lx{text, out} {}
};

pseudo_token_stream::pseudo_token_stream(const qstring &text) : st_(new state(text)) {}

// Defined here, where state is a complete type, as unique_ptr needs in order to delete it.
pseudo_token_stream::~pseudo_token_stream() = default;

// The token is reset first: quoted appends to value, and one() leaves kind untouched at the end of
// the text.
bool pseudo_token_stream::next(pseudo_token *t) {
  *t = pseudo_token();
  return st_->lx.one(*t);
}

const qstring &pseudo_token_stream::error() const { return st_->out.error; }

// Clears out first, so a result object can be used again. After a failure it holds the tokens read
// before the error, with no end token.
bool tokenize_pseudocode(const qstring &text, pseudo_lexer_result *out) {
  out->tokens.clear();
  out->line_comments.clear();
  out->error.clear();
  lexer lx{text, *out};
  return lx.run(true);
}

bool scan_pseudocode(const qstring &text, pseudo_lexer_result *out) {
  out->tokens.clear();
  out->line_comments.clear();
  out->error.clear();
  lexer lx{text, *out};
  return lx.run(false);
}
