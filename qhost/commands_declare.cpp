// Declaring local types in C, as a user does in the Local Types window: the declarations'
// named types go into the database's library, and a struct or union definition becomes a
// structure of the structure list whose local type it then is. All or nothing: a bad
// declaration, or a definition the structure list cannot take, leaves the database as it was.
#include "session.hpp"
#include "struct.hpp"
#include "typeinf.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

// A struct or union with members (not a reference to one).
bool is_definition(uint32 ord) {
  const type_t *type = nullptr;
  const p_list *fields = nullptr;
  if (!get_numbered_type(idati, ord, &type, &fields) || type == nullptr || !is_type_struct(type[0]))
    return false;
  qstring name;
  return !get_type_ref_name(type, &name);
}

void undo_declarations(uint32 first_ordinal, size_t first_struc) {
  for (size_t idx = get_struc_qty(); idx-- > first_struc;)
    del_struc(get_struc(get_struc_by_idx(uval_t(idx))));
  for (uint32 ord = get_ordinal_qty(idati); ord >= first_ordinal && ord > 0; --ord)
    if (const char *name = get_numbered_type_name(idati, ord); name != nullptr)
      del_named_type(idati, qstring(name).c_str(), NTF_TYPE);
}

}  // namespace

void session::cmd_declare(const script_line_t &l) {
  require_database();
  uint32 first = get_ordinal_qty(idati) + 1;
  size_t strucs = get_struc_qty();
  if (parse_decls(idati, l.args[0].text.c_str(), PT_SIL) != 0)
    throw script_error(qstring("bad declaration: ") + parse_decl_error());
  uint32 last = get_ordinal_qty(idati);
  for (uint32 ord = first; ord <= last; ++ord) {
    if (!is_definition(ord)) continue;
    qstring name = get_numbered_type_name(idati, ord);
    if (get_struc_id(name.c_str()) == BADADDR && import_type(idati, -1, name.c_str()) == BADADDR) {
      undo_declarations(first, strucs);
      throw script_error("the structure " + name + " cannot be made (a name of it is taken)");
    }
  }
  for (uint32 ord = first; ord <= last; ++ord) {
    const char *name = get_numbered_type_name(idati, ord);
    if (name == nullptr) continue;
    tid_t id = get_struc_id(name);
    qstring where = id != BADADDR ? qformat(", structure %u", unsigned(get_struc_idx(id))) : "";
    ui::write_entry('#', qformat("local type #%u %s declared", unsigned(ord), name) + where);
  }
}

}  // namespace qhost
