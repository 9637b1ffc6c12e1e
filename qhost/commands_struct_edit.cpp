// Edits a user makes in the Structures window, and one in a function's frame: adding a data
// member and renaming one. They go through the kernel like any edit, so the database's
// notification hooks hear them.
#include "funcs.hpp"
#include "session.hpp"
#include "struct.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

struc_t *struct_arg(const token_t &t) {
  struc_t *s = get_struc(get_struc_id(t.text.c_str()));
  if (s == nullptr) throw script_error("no structure " + t.text);
  return s;
}

// A data member of 1, 2 or 4 bytes is a byte, word or dword; any other size a byte array.
flags_t data_flags(asize_t size) {
  switch (size) {
    case 2:
      return wordflag();
    case 4:
      return dwrdflag();
    default:
      return byteflag();
  }
}

const char *member_error_text(struc_error_t e) {
  switch (e) {
    case STRUC_ERROR_MEMBER_NAME:
      return "the name is taken or invalid";
    case STRUC_ERROR_MEMBER_OFFSET:
      return "a member already occupies the offset";
    case STRUC_ERROR_MEMBER_SIZE:
      return "bad size, or a structure that embeds it has no room for it to grow";
    default:
      return "refused";
  }
}

void add_member(struc_t *s, const qstring &owner, const script_line_t &l) {
  ea_t off = uint32_arg(l.args[1], "the offset");
  const qstring &name = l.args[2].text;
  asize_t size = asize_t(number_arg(l.args[3], "the size", 1, 0x10000));
  struc_error_t e = add_struc_member(s, name.c_str(), off, data_flags(size), nullptr, size);
  if (e != STRUC_ERROR_MEMBER_OK)
    throw script_error("cannot add " + name + " to " + owner + ": " + member_error_text(e));
  // Where the member went, as the kernel placed it: BADADDR asks for the end of the
  // structure, and a union numbers its members.
  const member_t *m = get_member_by_name(s, name.c_str());
  uval_t at = m != nullptr ? m->soff : off;
  ui::write_entry('#', qformat("member %s added to %s ", name.c_str(), owner.c_str()) +
                           qformat(s->is_union() ? "as member %u" : "at 0x%X", unsigned(at)));
}

// The member that starts at `off` (not one that only covers it).
member_t *member_starting_at(struc_t *s, const token_t &name, ea_t off) {
  member_t *m = get_member(s, off);
  if (m == nullptr || m->soff != off)
    throw script_error(qformat("%s has no member at 0x%X", name.text.c_str(), unsigned(off)));
  return m;
}

}  // namespace

void session::cmd_member_add(const script_line_t &l) {
  require_database();
  add_member(struct_arg(l.args[0]), l.args[0].text, l);
}

void session::cmd_member_rename(const script_line_t &l) {
  require_database();
  struc_t *s = struct_arg(l.args[0]);
  ea_t off = uint32_arg(l.args[1], "the offset");
  member_starting_at(s, l.args[0], off);
  if (!set_member_name(s, off, l.args[2].text.c_str()))
    throw script_error("cannot rename the member to " + l.args[2].text);
  ui::write_entry('#', qformat("member of %s at 0x%X renamed to %s", l.args[0].text.c_str(),
                               unsigned(off), l.args[2].text.c_str()));
}

// "Offset (struct)" on a member: its value is an offset to TARGET counted from the structure
// BASE. Its data kind and size stay.
void session::cmd_member_offset(const script_line_t &l) {
  require_database();
  struc_t *s = struct_arg(l.args[0]);
  ea_t off = uint32_arg(l.args[1], "the offset");
  member_t *m = member_starting_at(s, l.args[0], off);
  if (isStruct(m->flag)) throw script_error("an embedded structure cannot be an offset");
  opinfo_t oi;
  oi.ri.target = address_arg(l.args[2]);
  oi.ri.base = struct_arg(l.args[3])->id;
  flags_t flag = (m->flag & ~MS_0TYPE) | FF_0OFF;
  if (!set_member_type(s, off, flag, &oi, get_member_size(m)))
    throw script_error("the member cannot be made an offset");
  ui::write_entry('#', qformat("member of %s at 0x%X is an offset to %a based on %s",
                               l.args[0].text.c_str(), unsigned(off), oi.ri.target,
                               l.args[3].text.c_str()));
}

void session::cmd_frame_member_add(const script_line_t &l) {
  require_database();
  func_t *pfn = get_func(address_arg(l.args[0]));
  if (pfn == nullptr) throw script_error("no function at " + l.args[0].text);
  tid_t frame = add_frame(pfn, 0);
  struc_t *s = get_struc(frame);
  if (s == nullptr) throw script_error("the function has no frame");
  add_member(s, "the frame of " + l.args[0].text, l);
}

}  // namespace qhost
