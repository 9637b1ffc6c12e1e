/*
 * Carries out the Classes view's commands on the line at the keyboard cursor or, for the first
 * argument type, on a selection of lines. A command takes the viewer's place and resolves it
 * through the class store to a class and, where it needs one, a function address. Names and
 * prototypes are then written straight to the database, while adding constructors and destructors
 * changes the class record, which is saved at once.
 */
#include "classes/class_commands.hpp"

#include <cstring>
#include <memory>

#include "classes/class_store.hpp"
#include "core/helpers.hpp"
#include "core/place_memory.hpp"
#include "core/struct_lookup.hpp"

namespace {

constexpr size_t name_size = 512;
constexpr size_t type_text_size = 1024;

// The cast is unchecked, so the viewer must be one whose places are class_place_t. Callers have to
// handle null.
const class_place_t *keyboard_place(TCustomControl *viewer) {
  if (viewer == nullptr) return nullptr;
  return static_cast<const class_place_t *>(
      get_custom_viewer_place(viewer, false, nullptr, nullptr));
}

// A stored type wins over a guess. A trivial guess is good enough for text shown to the user, but
// set_first_arg_type refuses it, because it would write the result back as a definite type.
bool function_prototype(ea_t f, qtype *type, qtype *fields, bool trivial_guess_will_do) {
  if (get_tinfo(f, type, fields)) return true;
  func_t *pfn = get_func(f);
  if (pfn == nullptr) return false;
  int guess = guess_func_tinfo(pfn, type, fields);
  return trivial_guess_will_do ? guess != GUESS_FUNC_FAILED : guess == GUESS_FUNC_OK;
}

// The function's name, or its prototype on one line when one is known or can be guessed.
qstring prototype_text(ea_t f) {
  char name[type_text_size] = {};
  get_true_name(BADADDR, f, name, sizeof(name));
  qtype type, fields;
  if (!function_prototype(f, &type, &fields, true)) return name;
  char line[type_text_size];
  if (print_type_to_one_line(line, sizeof(line), idati, type.c_str(), name, nullptr,
                             fields.c_str()) < 0)
    return name;
  return line;
}

// The declaration as the parser wants it: at most 1023 characters, ending in ';'.
qstring as_declaration(const char *answer) {
  qstring decl(answer, strnlen(answer, type_text_size - 1));
  if (decl.empty() || decl.back() != ';') decl += ';';
  return decl;
}

// The parser is given nowhere to put the name, so a different name typed into the declaration does
// not rename the function.
bool apply_declaration(ea_t f, const qstring &decl) {
  qtype type, fields;
  if (!parse_decl(idati, decl.c_str(), nullptr, &type, &fields, PT_VAR)) return false;
  return apply_tinfo(idati, f, type.c_str(), fields.c_str(), TINFO_DEFINITE);
}

// A pointer to the class structure, through the numbered name of its local type.
bool class_pointer_type(const class_info_t &ci, typestring *ptr) {
  char class_name[name_size];
  if (netnode(ci.tid).name(class_name, sizeof(class_name)) <= 0) return false;
  // The structure needs a local type of the same name; without one there is no ordinal to refer
  // to, and the caller leaves the prototype alone.
  if (get_type_ordinal(idati, class_name) == 0) return false;
  *ptr = make_pointer(numbered_type_ref(class_name));
  return !ptr->empty();
}

}  // namespace

// The index is checked against the current list because the view may still show a line the store
// no longer has. The outputs are written only on success.
bool class_function_at(const class_place_t &place, class_info_t **ci, ea_t *func) {
  if (!place.is_function_line()) return false;
  class_info_t *found = find_class(class_struc_at(place.class_index));
  if (found == nullptr || place.func_index >= found->functions.size()) return false;
  *ci = found;
  *func = found->functions[place.func_index];
  return true;
}

// Cancelling counts as handled and returns true; false means that the cursor was not on a function
// line with a known class.
bool rename_class_function(TCustomControl *viewer) {
  const class_place_t *place = keyboard_place(viewer);
  class_info_t *ci = nullptr;
  ea_t f = BADADDR;
  if (place == nullptr || !class_function_at(*place, &ci, &f)) return false;
  char name[name_size] = {};
  get_true_name(BADADDR, f, name, sizeof(name));
  qstring defval = name;
  // A name the host refuses comes back as the default, so the user can mend it.
  for (;;) {
    const char *answer = askstr(HIST_TYPE, defval.c_str(), "Enter new function name");
    if (answer == nullptr) return true;
    defval = answer;
    if (set_name(f, defval.c_str(), SN_CHECK)) return true;
  }
}

// Unlike renaming, a cancel returns false here. An answer that does not parse or cannot be applied
// brings the question back with the prototype found at the start.
bool retype_class_function(TCustomControl *viewer) {
  const class_place_t *place = keyboard_place(viewer);
  class_info_t *ci = nullptr;
  ea_t f = BADADDR;
  if (place == nullptr || !class_function_at(*place, &ci, &f)) return false;
  const qstring defval = prototype_text(f);
  for (;;) {
    const char *answer = askstr(HIST_TYPE, defval.c_str(), "Enter new function type");
    if (answer == nullptr) return false;
    if (apply_declaration(f, as_declaration(answer))) return true;
  }
}

// Takes the prototype apart, replaces the type of argument 0 and builds the whole type again, so
// the other arguments and the return type are carried over. A function without arguments has
// nothing to replace and is left unchanged.
bool set_first_arg_type(const class_place_t &place) {
  class_info_t *ci = nullptr;
  ea_t f = BADADDR;
  if (!class_function_at(place, &ci, &f)) return false;
  qtype type, fields;
  if (!function_prototype(f, &type, &fields, false)) return false;
  func_type_info_t fti;
  if (build_funcarg_info(idati, type.c_str(), fields.c_str(), &fti, 0) <= 0) return false;
  typestring ptr;
  if (!class_pointer_type(*ci, &ptr)) return false;
  fti[0].type = ptr.type();
  fti[0].fields = ptr.fields();
  qtype new_type, new_fields;
  if (!build_func_type(&new_type, &new_fields, fti)) return false;
  return apply_tinfo(idati, f, new_type.c_str(), new_fields.c_str(), TINFO_DEFINITE);
}

bool set_first_arg_type_command(TCustomControl *viewer) {
  if (viewer == nullptr) return false;
  twinpos_t b, e;
  // Without a usable selection the command falls back to the single line under the cursor.
  if (!readsel2(viewer, &b, &e) || b.at == nullptr || e.at == nullptr) {
    const class_place_t *place = keyboard_place(viewer);
    return place != nullptr && set_first_arg_type(*place);
  }
  // The selection's ends may come in either order.
  const place_t *first = b.at, *last = e.at;
  if (first->compare(last) > 0) std::swap(first, last);
  // next() changes the place it is called on, so the walk moves a copy and leaves the selection's
  // own ends as they are.
  owned_place<class_place_t> place(static_cast<class_place_t *>(first->clone()));
  void *ud = get_viewer_user_data(viewer);
  while (place->compare(last) != 1) {
    // Header and table lines inside the selection are skipped, and a function that cannot be
    // retyped does not stop the others.
    if (place->is_function_line()) set_first_arg_type(*place);
    // The selection's last line is done: stepping on from it is not part of the command.
    if (place->compare(last) == 0) return true;
    if (!place->next(ud)) return false;
  }
  return true;
}

bool scan_class_functions(TCustomControl *viewer) {
  const class_place_t *place = keyboard_place(viewer);
  if (place == nullptr) return false;
  tid_t id = class_struc_at(place->class_index);
  if (id == BADADDR) return false;
  show_function_with_this_struct_tid_as_parameter(id);
  return true;
}

bool add_ctors_dtors_command(TCustomControl *viewer) {
  const class_place_t *place = keyboard_place(viewer);
  if (place == nullptr) return false;
  class_info_t *ci = find_class(class_struc_at(place->class_index));
  if (ci == nullptr) return false;
  // `added` says that some reference came from a function, not that the list grew: a second run
  // over the same references still returns true.
  bool added = add_ctors_dtors(ci);
  save_class(ci);
  return added;
}
