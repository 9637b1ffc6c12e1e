// One line of a session script: a command word and its arguments (words and double-quoted
// strings); '#' outside a string starts a comment.
#pragma once
#include <stdexcept>

#include "pro.hpp"

namespace qhost {

// A mistake in the script (malformed command, bad argument, failed command): the session
// stops with FILE:LINE and this message.
class script_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct token_t {
  qstring text;
  bool quoted = false;
};

struct script_line_t {
  qstring command;
  qvector<token_t> args;
  qstring source;  // the line as written, without its comment
};

// Splits a line; an empty command means a blank or comment line. Throws script_error.
script_line_t parse_script_line(const char *line);

// Argument helpers; each throws script_error naming what was expected.
void expect_args(const script_line_t &l, size_t min, size_t max, const char *usage);
int64_t number_arg(const token_t &t, const char *what);
// A number (decimal or 0x...) or a name of the database.
ea_t address_arg(const token_t &t);
// The rest of the line after the command, as the answer parser reads it.
qstring rest_of_line(const script_line_t &l);

}  // namespace qhost
