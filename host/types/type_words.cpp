// The words that name C types.
#include "types/type_words.hpp"

#include <string_view>
#include <unordered_map>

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

// Every base word with what it stands for, looked up by hashing: declarations are parsed by
// the hundred thousand when a database is opened, and every word of each is looked up.
struct word_meaning {
  int word;
  type_t simple;
};

const std::unordered_map<std::string_view, word_meaning> &base_words() {
  static const std::unordered_map<std::string_view, word_meaning> words = [] {
    std::unordered_map<std::string_view, word_meaning> all;
    for (int i = 0; i < int(sizeof(combining_words) / sizeof(combining_words[0])); ++i)
      all.emplace(combining_words[i], word_meaning{i, 0});
    all.emplace("_Bool", word_meaning{W_BOOL, 0});
    for (const simple_word_t &s : simple_words) all.emplace(s.word, word_meaning{W_SIMPLE, s.byte});
    return all;
  }();
  return words;
}

}  // namespace

int base_word(const qstring &w, type_t *simple) {
  const auto &words = base_words();
  auto it = words.find(std::string_view(w.c_str(), w.length()));
  if (it == words.end()) return -1;
  if (it->second.word == W_SIMPLE) *simple = it->second.simple;
  return it->second.word;
}

bool is_qualifier(const qstring &w) { return w == "const" || w == "volatile"; }

bool is_tag_keyword(const qstring &w) { return w == "struct" || w == "union" || w == "enum"; }

bool is_type_word(const qstring &w) {
  type_t simple;
  return base_word(w, &simple) >= 0 || is_qualifier(w) || is_tag_keyword(w);
}
