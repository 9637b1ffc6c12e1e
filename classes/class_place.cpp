// The Classes view's lines are read from the class store at every step, so the view follows
// the store's changes at its next refresh. A place whose class cannot be found shows nothing
// and ends the walk.
#include "classes/class_place.hpp"

#include "classes/class_store.hpp"
#include "core/place_memory.hpp"

namespace {

constexpr uval_t no_index = uval_t(-1);
constexpr uval_t func_index_mask = 0x3FFF;
constexpr size_t name_size = 512;
constexpr size_t line_size = 1024;

class_info_t *class_at(uval_t index) { return find_class(class_struc_at(index)); }

size_t function_count(const class_info_t *ci) { return ci->functions.size(); }

// An index past the last class counts as last too, which lets adjust() pull it back and next()
// stop there.
bool is_last_class(uval_t index) { return index >= last_class_index(); }

qstring class_header(const class_info_t &ci) {
  char name[name_size];
  // A record read before its structure went away has no name to show.
  if (netnode(ci.tid).name(name, sizeof(name)) <= 0)
    return qformat("class <no name, id %p>", ci.tid);
  if (ci.parents.empty()) return qformat("class %s", name);
  return qformat("class %s: derived from: 0x%p", name, ci.parents[0]);
}

qstring vftable_text(const class_info_t &ci) {
  if (ci.vtable == BADADDR) return "no virtual table";
  return qformat("vftable: %p", ci.vtable);
}

// The function's prototype on one line when its type is known or can be guessed, else its
// demangled name (colour tags kept).
qstring function_text(ea_t f) {
  char name[line_size];
  // When no name can be had, the address itself stands in for it, both as plain text and inside
  // the prototype.
  if (get_colored_demangled_name(BADADDR, f, name, sizeof(name), inf.long_demnames, inf.demnames,
                                 0) < 0)
    qsnprintf(name, sizeof(name), "%a", f);
  qtype type, fields;
  func_t *pfn = get_func(f);
  // Even a trivial guess will do, since the result is only displayed and never stored.
  bool typed = get_tinfo(f, &type, &fields) ||
               (pfn != nullptr && guess_func_tinfo(pfn, &type, &fields) != GUESS_FUNC_FAILED);
  if (!typed) return name;
  char line[line_size];
  if (print_type_to_one_line(line, sizeof(line), idati, type.c_str(), name, nullptr,
                             fields.c_str()) < 0)
    return name;
  return line;
}

}  // namespace

qstring class_line_text(const class_place_t &place) {
  const class_info_t *ci = class_at(place.class_index);
  if (ci == nullptr) return {};
  switch (place.section) {
    case class_line_section:
      return class_header(*ci);
    case vftable_line_section:
      return vftable_text(*ci);
    case function_line_section:
      // The list may have shrunk since this place was made, so the index is checked before it is
      // used.
      if (place.func_index >= function_count(ci)) return "bad func";
      return function_text(ci->functions[place.func_index]);
    default:
      return qformat("bad line %u", unsigned(place.section));
  }
}

void class_place_t::print(void *, char *buf, size_t bufsize) const {
  qsnprintf(buf, bufsize, "%d::%d+%d:%d", int(lnnum), int(class_index), int(section),
            int(func_index));
}

// Packs the place into one number: class from bit 16 up, section in bits 14 and 15, function index
// below. Class 2, section 2, function 5 gives 131072 + 32768 + 5 = 163845, which makeplace()
// splits back into 2, 2 and 5. The layout must stay the same in both methods.
uval_t class_place_t::touval(void *) const {
  return class_index * 65536 + section * 16384 + func_index;
}

place_t *class_place_t::clone() const { return qalloc_place_copy(*this, "class_place"); }

void class_place_t::copyfrom(const place_t *from) {
  const class_place_t *p = static_cast<const class_place_t *>(from);
  class_index = p->class_index;
  section = p->section;
  func_index = p->func_index;
  lnnum = p->lnnum;
}

// Each call overwrites the same static place, so a caller that needs the result beyond the next
// call has to clone it.
place_t *class_place_t::makeplace(void *, uval_t x, short ln) const {
  static class_place_t made;
  made.class_index = x >> 16;
  made.section = (x >> 14) & 3;
  made.func_index = x & func_index_mask;
  made.lnnum = ln;
  return &made;
}

// With the class in the high bits, the numbers sort by class, then section, then function, which
// is the order of the lines on screen. lnnum takes no part. The result is exactly -1, 0 or 1, and
// the selection walk in set_first_arg_type_command tests for those values.
int class_place_t::compare(const place_t *t2) const {
  uval_t mine = touval(nullptr);
  uval_t theirs = t2->touval(nullptr);
  return mine == theirs ? 0 : mine > theirs ? 1 : -1;
}

// Moves a place that the store has outgrown back onto an existing line. The class is settled
// first, because the limit of the function index depends on it. If the class cannot be found, the
// place goes to the header of the first class.
void class_place_t::adjust(void *) {
  if (is_last_class(class_index)) class_index = last_class_index();
  if (section > function_line_section) section = function_line_section;
  if (section != function_line_section) {
    func_index = 0;
    return;
  }
  const class_info_t *ci = class_at(class_index);
  if (ci == nullptr) {
    section = class_line_section;
    func_index = 0;
    class_index = first_class_index();
    return;
  }
  // With 7 functions, index 9 becomes 6; with none, the place moves up to the table line.
  size_t n = function_count(ci);
  if (n == 0) {
    func_index = 0;
    section = vftable_line_section;
  } else if (func_index >= n) {
    func_index = uval_t(n - 1);
  }
}

// Steps back through a class from its functions to the table line to the header, and from the
// header to the last line of the class before.
bool class_place_t::prev(void *ud) {
  if (beginning(ud)) return false;
  switch (section) {
    case class_line_section: {
      uval_t k = class_index == no_index ? no_index : class_index - 1;
      const class_info_t *ci = class_at(k);
      // Checked before any member changes, so a failed step leaves the place where it was.
      if (ci == nullptr) return false;
      class_index = k;
      size_t n = function_count(ci);
      // The class is entered from below: with 3 functions at function index 2, with none at the
      // table line.
      section = n > 0 ? function_line_section : vftable_line_section;
      func_index = n > 0 ? uval_t(n - 1) : 0;
      break;
    }
    case vftable_line_section:
      section = class_line_section;
      func_index = 0;
      break;
    default:
      if (func_index > 0) {
        --func_index;
      } else {
        section = vftable_line_section;
      }
      break;
  }
  return true;
}

bool class_place_t::next(void *) {
  const class_info_t *ci = class_at(class_index);
  if (ci == nullptr) return false;
  size_t n = function_count(ci);
  // Uses >= so that an index left beyond a shortened list also ends the walk, as does a function
  // section with an empty list.
  if (is_last_class(class_index) && section == function_line_section && func_index + 1 >= n)
    return false;
  switch (section) {
    case class_line_section:
      section = vftable_line_section;
      return true;
    case vftable_line_section:
      if (n > 0) {
        section = function_line_section;
        func_index = 0;
        return true;
      }
      break;
    default:
      if (func_index + 1 < n) {
        ++func_index;
        return true;
      }
      break;
  }
  // Reached when the current class has no further line. A last class without functions ends here,
  // through the no_index answer.
  uval_t k = next_class_index(class_index);
  if (k == no_index) return false;
  class_index = k;
  section = class_line_section;
  func_index = 0;
  return true;
}

bool class_place_t::beginning(void *) const {
  return class_index == first_class_index() && section == class_line_section && func_index == 0;
}

// A place without a class counts as the end, so a walk over a vanished record stops. Otherwise the
// end is the last class's last line: the table line when it has no functions, else function n - 1.
bool class_place_t::ending(void *) const {
  if (class_index == no_index) return true;
  const class_info_t *ci = class_at(class_index);
  if (ci == nullptr) return true;
  if (!is_last_class(class_index)) return false;
  size_t n = function_count(ci);
  if (section == vftable_line_section && n == 0) return true;
  return section == function_line_section && func_index + 1 == n;
}

int class_place_t::generate(void *, char *lines[], int maxsize, int *default_lnnum, color_t *,
                            bgcolor_t *bg_color) const {
  // Returning 0 lines leaves the outputs untouched; with maxsize 0 there would be no room for even
  // lines[0].
  if (class_index > last_class_index() || maxsize <= 0) return 0;
  if (class_struc_at(class_index) == BADADDR || class_at(class_index) == nullptr) return 0;
  qstring text = class_line_text(*this);
  switch (section) {
    case class_line_section:
      *bg_color = class_line_color;
      break;
    case vftable_line_section:
      *bg_color = vftable_line_color;
      break;
    case function_line_section:
      *bg_color = function_line_color;
      break;
    default:
      break;
  }
  // `text` is destroyed on return, so the caller is handed a heap copy of its own.
  lines[0] = qstrdup(text.c_str());
  *default_lnnum = 0;
  return 1;
}
