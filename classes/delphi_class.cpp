#include "classes/delphi_class.hpp"

#include <map>
#include <set>

#include "classes/vtable_struct.hpp"
#include "core/helpers.hpp"

namespace {

// Offsets of the VMT header's fields from the self pointer.
constexpr ea_t self_pointer_offset = 0x00;
constexpr ea_t field_table_offset = 0x14;
constexpr ea_t class_name_offset = 0x20;
constexpr ea_t instance_size_offset = 0x24;
constexpr ea_t parent_offset = 0x28;

constexpr size_t max_class_name = 50;
constexpr size_t name_buffer_size = 1024;
// Each parent and field class is created inside the creation of its child: a chain of
// headers deeper than any class tree must not exhaust the stack.
constexpr size_t max_nesting = 1000;

struct vmt_header_t {
  ea_t vmt = BADADDR;
  ea_t field_table = 0;
  ea_t class_name = BADADDR;
  uint32 instance_size = 0;
  ea_t parent = 0;
};

vmt_header_t read_header(ea_t ea) {
  vmt_header_t h;
  h.vmt = get_full_long(ea + self_pointer_offset);
  h.field_table = get_full_long(ea + field_table_offset);
  h.class_name = get_full_long(ea + class_name_offset);
  h.instance_size = get_full_long(ea + instance_size_offset);
  h.parent = get_full_long(ea + parent_offset);
  return h;
}

void define_offset(ea_t ea) { do_data_ex(ea, dwrdflag() | offflag(), 4, BADADDR); }

void define_header(ea_t ea) {
  define_offset(ea + self_pointer_offset);
  define_offset(ea + class_name_offset);
  define_offset(ea + parent_offset);
  do_data_ex(ea + instance_size_offset, dwrdflag(), 4, BADADDR);
  define_offset(ea + field_table_offset);
}

// The class name, made a Pascal string in the database. Empty when it cannot be read or is
// longer than a class name may be.
qstring read_class_name(ea_t name_ea) {
  char name[name_buffer_size];
  size_t used_sz = 0;
  size_t len = size_t(get_byte(name_ea)) + 1;
  if (!get_ascii_contents2(name_ea, len, ASCSTR_PASCAL, name, sizeof(name), &used_sz)) return {};
  if (used_sz == 0 || used_sz > max_class_name) return {};
  do_unknown_range(name_ea, asize_t(used_sz + 1), DOUNK_SIMPLE);
  if (!make_ascii_string(name_ea, used_sz + 1, ASCSTR_PASCAL))
    print("could not make ascii string\n");
  return qstring(name, used_sz);
}

// The class structure; nullptr when the name belongs to another item of the database.
struc_t *find_or_add_class_struc(const qstring &name) {
  tid_t id = get_struc_id(name.c_str());
  if (id == BADADDR) id = add_struc(BADADDR, name.c_str(), false);
  return get_struc(id);
}

void build_vmt_struct(tid_t id, const qstring &name, const vmt_header_t &h) {
  if (h.vmt == h.class_name || !isEnabled(get_full_long(h.vmt))) return;
  const qstring name_vt = name + "_VT";
  // The table's own label may name its structure otherwise: the class points to the
  // structure really built, and to none when none was.
  tid_t vt = build_vtable_struct(h.vmt, name_vt.c_str(), BADADDR, nullptr);
  if (vt != BADADDR) set_vtable_member(get_struc(id), get_struc_name(vt).c_str());
  set_name(h.vmt, (name_vt + "_").c_str(), SN_CHECK);
}

// The headers of the classes of the published fields, each created in turn.
void create_field_classes(ea_t types, const qstring &name) {
  ushort count = get_word(types);
  set_name(types, (name + "_types").c_str(), SN_CHECK);
  for (ushort k = 0; k < count; ++k) {
    ea_t entry = types + 2 + 4 * ea_t(k);
    if (!isEnabled(entry)) break;
    ea_t header = get_long(entry);
    define_offset(entry);
    create_delphi_class(header);
  }
}

// One dword member per published field, at the low 16 bits of the field's offset. A field
// entry is its offset (4 bytes), a type index (2 bytes) and its name as a Pascal string.
void add_published_fields(struc_t *sptr, ea_t fields, ushort count, const qstring &name) {
  set_name(fields, (name + "_members").c_str(), SN_CHECK);
  define_offset(fields + 2);
  ea_t entry = fields + 6;
  for (ushort k = 0; k < count; ++k) {
    ea_t offset = get_word(entry);
    ea_t name_ea = entry + 6;
    size_t len = get_max_ascii_length(name_ea, ASCSTR_PASCAL, ALOPT_IGNHEADS);
    // A name that runs off the database ends the table.
    if (len == 0) break;
    char m_name[name_buffer_size];
    if (!get_ascii_contents2(name_ea, len, ASCSTR_PASCAL, m_name, sizeof(m_name))) break;
    entry = name_ea + ea_t(len);
    add_struc_member(sptr, m_name, offset, dwrdflag(), nullptr, 4);
  }
}

void add_fields(struc_t *sptr, const vmt_header_t &h, const qstring &name) {
  if (h.field_table == 0) return;
  ushort count = get_word(h.field_table);
  if (count == 0) return;
  ea_t types = get_long(h.field_table + 2);
  if (types == 0) return;
  create_field_classes(types, name);
  // The field classes' structures may have moved this one in the list: look it up again.
  sptr = get_struc(sptr->id);
  if (sptr != nullptr) add_published_fields(sptr, h.field_table, count, name);
}

// The headers being created, outermost first: a class met again inside its own creation (a
// field of its own class, classes that refer to each other) is not descended into again.
std::set<ea_t> headers_in_progress;
// The headers one command has created already, with the outcome: a class that many others
// name as a parent or field class is created once, however often it is met, so headers that
// refer to each other many times over cannot multiply the work.
std::map<ea_t, bool> headers_done;

struct in_progress_t {
  ea_t ea;
  explicit in_progress_t(ea_t header) : ea(header) { headers_in_progress.insert(ea); }
  ~in_progress_t() {
    headers_in_progress.erase(ea);
    if (headers_in_progress.empty()) headers_done.clear();
  }
};

bool create_class(ea_t ea) {
  const vmt_header_t h = read_header(ea);
  define_header(ea);
  if (h.parent != 0) create_delphi_class(h.parent);
  const qstring name = read_class_name(h.class_name);
  if (name.empty()) return false;
  set_name(ea, (name + "_").c_str(), SN_CHECK);
  struc_t *sptr = find_or_add_class_struc(name);
  if (sptr == nullptr) return false;
  const tid_t id = sptr->id;
  print("%08X: struct %s created\n", ea, name.c_str());
  build_vmt_struct(id, name, h);
  if ((sptr = get_struc(id)) == nullptr) return false;
  add_fields(sptr, h, name);
  // "end" spans the structure to the instance size; it goes in last, so that a published
  // field covering the last byte keeps its place.
  if ((sptr = get_struc(id)) != nullptr && h.instance_size > 0)
    add_struc_member(sptr, "end", h.instance_size - 1, byteflag(), nullptr, 1);
  return true;
}

}  // namespace

bool create_delphi_class(ea_t ea) {
  if (ea == BADADDR || !isEnabled(ea)) return false;
  if (auto done = headers_done.find(ea); done != headers_done.end()) return done->second;
  if (headers_in_progress.count(ea) != 0 || headers_in_progress.size() >= max_nesting) return false;
  in_progress_t guard(ea);
  bool created = create_class(ea);
  headers_done[ea] = created;
  return created;
}
