// The one grammar of what a user types, in a session script or at a dialog on the terminal:
// words separated by blanks, and strings in double quotes with C escapes (\n, \t, \r, \",
// \\ and \xHH), the same that quoted() writes, so a string the transcript shows can be
// typed back as it is.
#pragma once
#include "pro.hpp"

namespace ui {

// Reads the string whose opening quote is at *pp and advances *pp past the closing one.
// False with *error when it is not terminated on its line, has an unknown escape or would
// hold a NUL byte (a name or comment would be cut there).
bool read_quoted_string(const char **pp, qstring *out, qstring *error);

struct typed_word_t {
  qstring text;
  bool quoted = false;
};

// Splits a line into words; a string in quotes is one word whatever it holds. With
// `comments`, '#' outside a string ends the line. *end is left just past the last word.
// False with *error on a malformed string.
bool split_typed_words(const char *line, bool comments, qvector<typed_word_t> *words,
                       const char **end, qstring *error);

// A number as the user writes it: an optional sign, then decimal digits or 0x and hexadecimal
// ones (a leading zero does not make it octal). False when the text is no number; *too_big
// when its magnitude does not fit 64 bits.
bool parse_typed_number(const char *text, bool *negative, uint64_t *magnitude, bool *too_big);

}  // namespace ui
