// The words that name C types.
#include "types/type_words.hpp"

#include "typeinf.hpp"

namespace {

struct simple_word_t {
  const char *word;
  type_t byte;
};
// Words that stand alone for one type byte.
constexpr simple_word_t simple_words[] = {
    {"_BYTE", BT_UNK_BYTE},
    {"_WORD", BT_UNK_WORD},
    {"_DWORD", BT_UNK_DWORD},
    {"_QWORD", BT_UNK_QWORD},
    {"_OWORD", BT_UNK_OWORD},
    {"_UNKNOWN", BT_UNKNOWN},
    {"_TBYTE", BT_FLOAT | 0x30},
    {"_BOOL1", BT_BOOL | BTMT_BOOL1},
    {"_BOOL2", BT_BOOL | BTMT_BOOL2},
    {"_BOOL4", BT_BOOL | BTMT_BOOL4},
    {"wchar_t", BT_INT16 | BTMT_CHAR},
};

// In the order of base_word_t.
const char *const combining_words[] = {"void",    "char",     "short",  "int",     "long",
                                       "signed",  "unsigned", "__int8", "__int16", "__int32",
                                       "__int64", "__int128", "bool",   "float",   "double"};

// w == s without taking lengths first: most words differ in their first character, and
// every identifier of a function's source is tested against all of these.
bool same(const qstring &w, const char *s) {
  size_t n = w.size();
  for (size_t i = 0; i < n; ++i)
    if (s[i] == '\0' || w[i] != s[i]) return false;
  return s[n] == '\0';
}

}  // namespace

int base_word(const qstring &w, type_t *simple) {
  for (int i = 0; i < int(sizeof(combining_words) / sizeof(combining_words[0])); ++i)
    if (same(w, combining_words[i])) return i;
  if (same(w, "_Bool")) return W_BOOL;
  for (const simple_word_t &s : simple_words)
    if (same(w, s.word)) {
      *simple = s.byte;
      return W_SIMPLE;
    }
  return -1;
}

bool is_qualifier(const qstring &w) { return same(w, "const") || same(w, "volatile"); }

bool is_tag_keyword(const qstring &w) {
  return same(w, "struct") || same(w, "union") || same(w, "enum");
}

bool is_type_word(const qstring &w) {
  type_t simple;
  return base_word(w, &simple) >= 0 || is_qualifier(w) || is_tag_keyword(w);
}
