// One line of a session script: a command word and its arguments, in the one grammar of typed
// words (bare words and double-quoted strings); '#' outside a string starts a comment.
#pragma once
#include <stdexcept>

#include "pro.hpp"
#include "ui/typed_words.hpp"

namespace qhost {

// A mistake in the script (malformed command, bad argument, failed command): a script stops
// with FILE:LINE and this message.
class script_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument list that fits none of a command's forms; the session adds the command's usage.
class usage_error : public script_error {
 public:
  using script_error::script_error;
};

using token_t = ui::typed_word_t;

struct script_line_t {
  qstring command;
  qvector<token_t> args;
  qstring source;  // the line as written, without its comment
};

// Splits a line; an empty command means a blank or comment line. A line is whatever lies
// between two line ends, however long; a NUL byte in it is refused. Throws script_error.
script_line_t parse_script_line(const qstring &line);

// Argument helpers; each throws script_error naming what was expected.
// A form of a command with exactly `count` arguments (usage_error otherwise).
void expect_form(const script_line_t &l, size_t count);
// A number (decimal, 0x... hexadecimal, with a sign) within [min, max]; one outside is
// refused, never cut to fit.
int64_t number_arg(const token_t &t, const char *what, int64_t min, int64_t max);
int int_arg(const token_t &t, const char *what);
// A line, a column, a count: `least` (0 or 1) up to the largest int.
int index_arg(const token_t &t, const char *what, int least = 0);
// A 32-bit value: an offset, a size, an address written as a number.
uint32 uint32_arg(const token_t &t, const char *what);
// Any 64-bit unsigned number (a broadcast's code).
uint64 uint64_arg(const token_t &t, const char *what);
// A number or a name of the database.
ea_t address_arg(const token_t &t);

}  // namespace qhost
