// The words that name C types, shared by the declaration parser and the pseudocode parser,
// so that both read the same text as a type.
#pragma once
#include "typeinf.hpp"

// Base type words that combine with each other (int, long, unsigned...).
enum base_word_t {
  W_VOID,
  W_CHAR,
  W_SHORT,
  W_INT,
  W_LONG,
  W_SIGNED,
  W_UNSIGNED,
  W_INT8,
  W_INT16,
  W_INT32,
  W_INT64,
  W_INT128,
  W_BOOL,
  W_FLOAT,
  W_DOUBLE,
  W_SIMPLE,  // a word that stands alone for one type byte (_DWORD, wchar_t...)
  W_COUNT
};

// The base word `w` is (W_SIMPLE with its type byte in *simple), -1 when it is none.
int base_word(const qstring &w, type_t *simple);
bool is_qualifier(const qstring &w);    // const, volatile
bool is_tag_keyword(const qstring &w);  // struct, union, enum
// Whether a declaration or a cast may start with the word.
bool is_type_word(const qstring &w);
