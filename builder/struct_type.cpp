/*
 * Turns a range of the builder's scanned fields into a named structure type of the database.
 * build_struct_type lays the fields out, fills the gaps and serializes the result;
 * create_struct_type prints that as a declaration, lets the user edit it, stores the answer in the
 * local types and imports it as a structure. A failure before the question or a cancel leaves the
 * database without a new type.
 */
#include "builder/struct_type.hpp"

#include <vector>

#include "core/helpers.hpp"

namespace {

constexpr size_t decl_text_size = 0xA000;
constexpr int decl_print_flags = PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_PRAGMA | PRTYPE_SEMI;

// Counts up from 0 until a name is unused: if struct_foo_0 and struct_foo_1 exist, the answer is
// struct_foo_2. An empty base_name gives struct__0.
qstring first_free_name(const char *base_name) {
  for (int n = 0;; ++n) {
    qstring name = qformat("struct_%s_%d", base_name, n);
    if (get_named_type(idati, name.c_str(), NTF_TYPE) == 0) return name;
  }
}

// The declaration the user confirmed, stored as a named type; false on cancel.
bool ask_and_store(const qstring &declaration, qstring *stored_name) {
  std::vector<char> answer(decl_text_size);
  qstring shown = declaration;
  for (;;) {
    if (asktext(answer.size(), answer.data(), shown.c_str(),
                "The following new type will be created") == nullptr)
      return false;
    // The edited text becomes the next default, so a declaration that fails to parse or to store
    // comes back as the user left it.
    shown = answer.data();
    qstring name;
    qtype type, fields;
    if (!parse_decl(idati, shown.c_str(), &name, &type, &fields, PT_TYP)) continue;
    if (!set_named_type(idati, name.c_str(), NTF_TYPE, type.c_str(), fields.c_str())) {
      warning("Could not create %s, maybe it already exists?", name.c_str());
      continue;
    }
    *stored_name = name;
    return true;
  }
}

}  // namespace

bool create_struct_type(const char *base_name, typestring *out, const qtype &type,
                        const qtype &fields) {
  const qstring name = first_free_name(base_name != nullptr ? base_name : "");
  qstring declaration;
  if (print_type_to_qstring(&declaration, nullptr, 5, 40, decl_print_flags, idati, type.c_str(),
                            name.c_str(), nullptr, fields.c_str()) <= 0 ||
      declaration.empty())
    return false;
  qstring stored;
  if (!ask_and_store(declaration, &stored)) return false;
  // Goes by the stored name, not the proposed one: the user may have renamed the type in the
  // dialog.
  import_type(idati, -1, stored.c_str(), 0);
  if (out != nullptr) *out = numbered_type_ref(stored.c_str());
  return true;
}

bool build_struct_type(const new_struc_t &builder, const char *base_name, typestring *out,
                       strtype_info_t *desc, const field_iter_t *first, const field_iter_t *end) {
  strtype_info_t scratch;
  strtype_info_t &d = desc != nullptr ? *desc : scratch;
  const field_iter_t from = first != nullptr ? *first : builder.fields.begin();
  const field_iter_t to = end != nullptr ? *end : builder.fields.end();
  // With `first` given, offsets are counted from that field: fields at 0x10 and 0x14 become
  // members at 0 and 4. The end iterator has no key to read, so it gets base 0.
  const uint32_t base = first != nullptr && from != builder.fields.end() ? from->first : 0;
  layout_fields(from, to, base, inf.cc.defalign, &d);
  if (d.empty() || !fill_gaps(&d)) return false;
  qtype type, fields;
  if (!serialize_strtype(d, &type, &fields)) return false;
  return create_struct_type(base_name, out, type, fields);
}
