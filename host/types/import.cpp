// Importing a structure or union of the local type library into the kernel's structure list,
// with its members named, sized and typed; embedded structures become structure members.
// The structure made from a local type takes over that type's ordinal: the type becomes the
// structure's mirror, so that the structure and its type have one ordinal and one definition.
#include "bytes.hpp"
#include "kernel/database.hpp"
#include "struct.hpp"
#include "types/resolve.hpp"

namespace {

constexpr int max_import_depth = 32;

struct importer_t {
  const til_t *til;
  std::vector<tid_t> created;  // removed again when the import fails
  // Local types the new structures are made from: they become the structures' mirrors when
  // the import is complete, so that every layout of the import follows the declarations.
  std::vector<std::pair<uint32, tid_t>> adopting;

  void undo() {
    for (size_t i = created.size(); i-- > 0;)
      if (struc_t *s = get_struc(created[i]); s != nullptr) del_struc(s);
    created.clear();
    adopting.clear();
  }

  // An import that finds its structure already there adopts nothing and changes nothing: the
  // local types made from structures stay as they are, not made again at the next lookup.
  void adopt_all() {
    if (adopting.empty()) return;
    for (const auto &[ord, id] : adopting) idati->adopt(ord, id);
    adopting.clear();
    structures_changed();
  }

  tid_t by_name(int idx, const qstring &name, int depth) {
    if (depth > max_import_depth) return BADADDR;
    const til_t *ti = effective_til(til);
    uint32 ord = ti != nullptr ? ti->find(name.c_str()) : 0;
    const til_type_t *entry = ti != nullptr ? ti->get(ord) : nullptr;
    // A mirror names its structure (the two share their name: renaming moves both, deleting
    // the structure takes its mirror along), which saves looking the name up.
    if (entry != nullptr && entry->is_mirror() && get_struc(entry->struc) != nullptr)
      return entry->struc;
    qstring real = entry != nullptr ? entry->name : name;
    if (tid_t id = get_struc_id(real.c_str()); id != BADADDR) return id;
    tnode_t node;
    if (entry == nullptr || !decode_type(entry->type.c_str(), entry->fields.c_str(), &node))
      return BADADDR;
    if (node.kind == tnode_t::REF) return by_name(idx, node.ref_name, depth + 1);
    if (node.kind != tnode_t::UDT) return BADADDR;
    // Only the database's own library has mirrors.
    uint32 mirror = ti == idati ? ord : 0;
    tid_t id = create(idx, real, node, depth, mirror);
    if (id != BADADDR && mirror != 0) adopting.emplace_back(mirror, id);
    return id;
  }

  // The data flags, operand information and size of a member of this type.
  bool member_shape(const tnode_t &m, const qstring &owner, const qstring &mname, uint64 off,
                    int depth, flags_t *flag, opinfo_t *oi, bool *has_oi, asize_t *size,
                    bool *typed) {
    *typed = true;
    layout_t l;
    if (!node_layout(til, m, &l) || l.size == 0 || l.size > 0xFFFFFFFFu) return false;
    *size = asize_t(l.size);
    *has_oi = false;
    const tnode_t *elem = &m;
    tnode_t resolved;
    for (int guard = 0; guard < 64; ++guard) {
      if (!resolve_node(til, *elem, &resolved)) return false;
      if (resolved.kind != tnode_t::ARRAY) break;
      tnode_t inner = resolved.sub[0];
      resolved = std::move(inner);
      elem = &resolved;
    }
    if (resolved.kind == tnode_t::UDT) {
      // The element as written: a name imports that type, an inline definition gets a
      // structure of its own named after its place.
      const tnode_t *named = &m;
      uint64 count = 1;
      while (named->kind == tnode_t::ARRAY) {
        count *= named->count;
        named = &named->sub[0];
      }
      tid_t nested =
          named->kind == tnode_t::REF
              ? by_name(-1, named->ref_name, depth + 1)
              : create(-1, owner + "_" + (mname.empty() ? qformat("%X", uint32(off)) : mname),
                       resolved, depth + 1, 0);
      if (nested == BADADDR) return false;
      // The structure keeps its type's size, trailing padding included; one whose size still
      // differs from its type's (its members were edited since) covers its own bytes when
      // embedded, and an array whose stride differs from the structure stays a byte array.
      asize_t inner = get_struc_size(nested);
      if (count == 1 && inner != 0 && inner <= *size) {
        *size = inner;
      } else if (inner == 0 || uint64(inner) * count != *size) {
        *flag = byteflag();
        *typed = false;
        return true;
      }
      *typed = false;  // the structure flag and id say it all
      *flag = struflag();
      oi->tid = nested;
      *has_oi = true;
      return true;
    }
    layout_t el;
    if (!node_layout(til, resolved, &el)) return false;
    bool fp = resolved.kind == tnode_t::BASE && (resolved.byte & TYPE_BASE_MASK) == BT_FLOAT;
    switch (el.size) {
      case 2:
        *flag = wordflag();
        break;
      case 4:
        *flag = fp ? FF_DATA | FF_FLOAT : dwrdflag();
        break;
      case 8:
        *flag = fp ? FF_DATA | FF_DOUBLE : qwrdflag();
        break;
      case 16:
        *flag = FF_DATA | FF_OWRD;
        break;
      default:
        *flag = byteflag();
        break;
    }
    return true;
  }

  // ordinal: the local type the structure is made from, 0 for a definition nested in another.
  tid_t create(int idx, const qstring &name, const tnode_t &udt, int depth, uint32 ordinal) {
    if (depth > max_import_depth) return BADADDR;
    std::vector<uint64> offsets;
    layout_t l;
    if (!udt_layout(til, udt, &offsets, &l)) return BADADDR;
    tid_t id = create_struc(idx < 0 ? BADADDR : uval_t(idx), name.c_str(), udt.is_union(), BADADDR,
                            true, ordinal);
    if (id == BADADDR) return BADADDR;
    created.push_back(id);
    // The structure is as long as its type even where its last member ends before the
    // trailing padding.
    if (l.size > 0xFFFFFFFFu || !set_struc_declared_size(get_struc(id), asize_t(l.size)))
      return BADADDR;
    for (size_t i = 0; i < udt.sub.size(); ++i) {
      const tnode_t &m = udt.sub[i];
      const qstring &mname = udt.names[i];
      flags_t flag = 0;
      opinfo_t oi;
      bool has_oi = false;
      asize_t size = 0;
      bool typed = true;
      if (!member_shape(m, name, mname, offsets[i], depth, &flag, &oi, &has_oi, &size, &typed))
        return BADADDR;
      struc_t *s = get_struc(id);
      ea_t off = ea_t(offsets[i]);
      struc_error_t err = add_struc_member(s, mname.empty() ? nullptr : mname.c_str(), off, flag,
                                           has_oi ? &oi : nullptr, size);
      if (err == STRUC_ERROR_MEMBER_NAME)
        err = add_struc_member(s, nullptr, off, flag, has_oi ? &oi : nullptr, size);
      if (err != STRUC_ERROR_MEMBER_OK) return BADADDR;
      s = get_struc(id);
      // The member just added: the one at its offset, in a union the last by number. (Looking
      // for the one new id among all members made importing a large structure quadratic.)
      const bool is_union = (s->props & SF_UNION) != 0;
      member_t *added = get_member(s, is_union ? asize_t(s->memqty - 1) : asize_t(off));
      qtype mt, mf;
      if (added != nullptr && typed && encode_type(m, &mt, &mf))
        set_member_tinfo(const_cast<til_t *>(effective_til(til)), s, added, 0, mt.c_str(),
                         mf.c_str(), 0);
    }
    return id;
  }
};

}  // namespace

tid_t import_type(const til_t *til, int idx, const char *name, int) {
  if (name == nullptr || *name == '\0') return BADADDR;
  importer_t imp{til, {}, {}};
  tid_t id = imp.by_name(idx, name, 0);
  if (id == BADADDR)
    imp.undo();
  else
    imp.adopt_all();
  return id;
}
