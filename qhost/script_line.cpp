/*
 * Turns one line of text into a command word with arguments, and turns single arguments into
 * checked values. The parser refuses what it cannot split, and returns an empty command for a line
 * without words. Command code then passes each token to a helper, which either returns a value in
 * range or throws, so callers need no error checks of their own. The signed helpers and the 32-bit
 * one share number_arg; 64-bit unsigned values and addresses have their own paths.
 */
#include "script_line.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "name.hpp"

namespace qhost {
namespace {

qstring range_text(int64_t min, int64_t max) {
  auto shown = [](int64_t v) {
    return v == 0xFFFFFFFF ? qstring("0xFFFFFFFF") : std::to_string(v);
  };
  return shown(min) + " to " + shown(max);
}

}  // namespace

script_line_t parse_script_line(const qstring &text) {
  // The scan below works on a C string and would stop at a NUL, silently losing the rest of the
  // line.
  if (text.find('\0') != qstring::npos) throw script_error("the line holds a NUL byte");
  script_line_t out;
  const char *line = text.c_str();
  while (*line == ' ' || *line == '\t') ++line;
  qvector<token_t> tokens;
  const char *end = nullptr;
  qstring error;
  if (!ui::split_typed_words(line, true, &tokens, &end, &error)) throw script_error(error);
  if (tokens.empty()) return out;
  // From the first non-blank character to where the splitter stopped, keeping the user's own
  // spacing and quotes.
  out.source.assign(line, end - line);
  if (tokens[0].quoted) throw script_error("a line starts with a command, not a string");
  out.command = tokens[0].text;
  out.args.assign(tokens.begin() + 1, tokens.end());
  return out;
}

void expect_form(const script_line_t &l, size_t count) {
  if (l.args.size() != count)
    throw usage_error(l.args.size() < count ? "missing arguments" : "too many arguments");
}

int64_t number_arg(const token_t &t, const char *what, int64_t min, int64_t max) {
  bool negative = false, too_big = false;
  uint64_t magnitude = 0;
  if (t.quoted || !ui::parse_typed_number(t.text.c_str(), &negative, &magnitude, &too_big))
    throw script_error(qstring(what) + " must be a number, not '" + t.text + "'");
  // The negative side reaches one further, to 2^63. That magnitude does not fit int64_t, so
  // INT64_MIN is chosen directly below instead of being negated.
  constexpr uint64_t most_negative = uint64_t(INT64_MAX) + 1;
  // Judged before any conversion, so no value is cut to fit.
  bool representable = !too_big && magnitude <= (negative ? most_negative : uint64_t(INT64_MAX));
  int64_t v = !representable               ? 0
              : !negative                  ? int64_t(magnitude)
              : magnitude == most_negative ? INT64_MIN
                                           : -int64_t(magnitude);
  if (!representable || v < min || v > max)
    throw script_error(qstring(what) + " " + t.text + " is out of range (" + range_text(min, max) +
                       ")");
  return v;
}

int int_arg(const token_t &t, const char *what) {
  return int(number_arg(t, what, INT_MIN, INT_MAX));
}

int index_arg(const token_t &t, const char *what, int least) {
  return int(number_arg(t, what, least, INT_MAX));
}

uint32 uint32_arg(const token_t &t, const char *what) {
  // With 0 as the minimum, -1 is refused instead of wrapping to 0xFFFFFFFF.
  return uint32(number_arg(t, what, 0, 0xFFFFFFFFll));
}

// Does not go through number_arg, whose signed result ends at 2^63-1. A minus sign is accepted
// only before zero.
uint64 uint64_arg(const token_t &t, const char *what) {
  bool negative = false, too_big = false;
  uint64_t magnitude = 0;
  if (t.quoted || !ui::parse_typed_number(t.text.c_str(), &negative, &magnitude, &too_big))
    throw script_error(qstring(what) + " must be a number, not '" + t.text + "'");
  if (too_big || (negative && magnitude != 0))
    throw script_error(qstring(what) + " " + t.text + " is out of range (0 to 2^64-1)");
  return magnitude;
}

ea_t address_arg(const token_t &t) {
  const char *s = t.text.c_str();
  // The first character decides: 0x401000 is read as a number and never looked up as a name, while
  // -5 is looked up as a name. Quotes make no difference here.
  if (*s >= '0' && *s <= '9') {
    uint64_t v = 0;
    bool too_big = false;
    bool negative = false;
    if (!ui::parse_typed_number(s, &negative, &v, &too_big))
      throw script_error("'" + t.text + "' is not an address");
    if (too_big || v > 0xFFFFFFFFull)
      throw script_error("the address " + t.text + " is out of range (0 to 0xFFFFFFFF)");
    return ea_t(v);
  }
  ea_t ea = get_name_ea(BADADDR, s);
  if (ea == BADADDR) throw script_error("no address is named '" + t.text + "'");
  return ea;
}

}  // namespace qhost
