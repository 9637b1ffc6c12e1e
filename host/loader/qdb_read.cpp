// Reading database files: every section of the document into the current database, each
// value checked and a bad one reported by its path.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "kernel/database.hpp"
#include "loader/pseudo_file.hpp"
#include "loader/qdb_format.hpp"
#include "loader/size_budget.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace qdb {

namespace {

void read_version(const jnode &root) {
  if (auto f = root.find("format"); f && f->str() != FORMAT_NAME)
    f->fail("not a quillon database (expected \"" + std::string(FORMAT_NAME) + "\")");
  jnode v = root.at("version");
  int64 version = v.integer();
  if (version != FORMAT_VERSION)
    v.fail("unsupported version " + std::to_string(version) + " (this host reads version " +
           std::to_string(FORMAT_VERSION) + ")");
}

uchar small_number(const jnode &n, int64 max) {
  int64 x = n.integer();
  if (x < 0 || x > max) n.fail("out of range 0.." + std::to_string(max));
  return uchar(x);
}

void read_info(const jnode &root) {
  auto info = root.find("info");
  if (!info) return;
  info->expect_object({"processor", "entry", "size_i", "defalign", "demnames"});
  if (auto p = info->find("processor")) {
    int id = 0;
    if (!processor_id(p->str(), &id)) p->fail("unknown processor (metapc, arm or mips)");
    ph.id = id;
    ph.name = processor_name(id);
    qstrncpy(inf.procName, ph.name, sizeof(inf.procName));
  }
  inf.beginEA = ea_or(*info, "entry", BADADDR);
  if (auto n = info->find("size_i")) {
    inf.cc.size_i = small_number(*n, 8);
    if (inf.cc.size_i != 2 && inf.cc.size_i != 4 && inf.cc.size_i != 8)
      n->fail("integer size must be 2, 4 or 8");
  }
  if (auto n = info->find("defalign")) inf.cc.defalign = small_number(*n, 16);
  if (auto n = info->find("demnames")) inf.demnames = small_number(*n, DEMNAM_NONE);
}

// Little-endian dwords, numbers or "0x..." strings.
std::vector<uchar> dword_bytes(const jnode &list) {
  std::vector<uchar> out;
  for (size_t i = 0; i < list.size(); ++i) {
    uint32 x = list.item(i).u32();
    for (int k = 0; k < 4; ++k) out.push_back(uchar(x >> (8 * k)));
  }
  return out;
}

void read_segments(const jnode &root) {
  auto segs = root.find("segments");
  if (!segs) return;
  uint64 mapped = 0;
  for (size_t i = 0; i < segs->size(); ++i) {
    jnode s = segs->item(i);
    s.expect_object({"name", "start", "end", "class", "perm", "bytes", "dwords"});
    ea_t start = s.at("start").ea();
    jnode end_node = s.at("end");
    ea_t end = end_node.ea();
    if (end <= start) end_node.fail("segment end must be above its start");
    // Every address of a segment costs a flag word, bytes given or not.
    mapped += end - start;
    if (mapped > budget::MAPPED_BYTES)
      end_node.fail("the segments map more than " + budget::mib(budget::MAPPED_BYTES) +
                    " of addresses, the most a database may");
    std::vector<uchar> bytes;
    if (auto b = s.find("bytes")) bytes = hex_bytes(*b);
    if (auto d = s.find("dwords")) {
      std::vector<uchar> more = dword_bytes(*d);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    if (bytes.size() > end - start) s.fail("more bytes than the segment holds");
    uchar perm = SEGPERM_READ;
    if (auto p = s.find("perm"); p && !perm_of(p->str(), &perm))
      p->fail("permissions are letters of \"rwx\"");
    std::string name = str_or(s, "name", "");
    std::string sclass = str_or(s, "class", "");
    if (!add_segm(start, end, name.c_str(), sclass.c_str(), perm, bytes.data(), bytes.size()))
      s.fail("segment overlaps another segment");
  }
}

// Parses one C declaration into a type (and fields); the declared name goes to *name.
void parse_declaration(const jnode &n, qstring *name, qtype *type, qtype *fields) {
  std::string decl = n.str();
  qstring declared;
  if (!parse_decl(idati, decl.c_str(), &declared, type, fields, PT_VAR | PT_SIL) || type->empty())
    n.fail(std::string("bad declaration: ") + parse_decl_error());
  if (name != nullptr) *name = declared;
}

uint32 ordinal_of(const jnode &n) {
  uint32 ord = n.u32();
  if (ord == 0 || ord > budget::ORDINALS)
    n.fail("ordinal out of range 1.." + std::to_string(budget::ORDINALS));
  return ord;
}

// A local type at the ordinal the file names: "#N" references elsewhere in the file (and in
// the netnodes' raw type strings) point to it.
void read_numbered_type(const jnode &t) {
  t.expect_object({"ordinal", "decl"});
  uint32 ord = ordinal_of(t.at("ordinal"));
  jnode decl = t.at("decl");
  std::string text = decl.text();
  qstring name;
  qtype type, fields;
  if (!parse_decl(idati, text.c_str(), &name, &type, &fields, PT_TYP | PT_SIL) || type.empty())
    decl.fail(std::string("bad declaration: ") + parse_decl_error());
  if (name.empty()) decl.fail("the declaration names no type");
  if (!idati->put(ord, name.c_str(), type, fields))
    t.fail("the ordinal or the name '" + std::string(name) + "' is taken by another type");
}

// Entries are {"ordinal": N, "decl": text} as files are written, or plain declaration text,
// whose types take fresh ordinals.
void read_local_types(const jnode &root) {
  auto types = root.find("local_types");
  if (!types) return;
  for (size_t i = 0; i < types->size(); ++i) {
    jnode t = types->item(i);
    if (t.is_object()) {
      read_numbered_type(t);
      continue;
    }
    std::string text = t.text();
    if (parse_decls(idati, text.c_str(), PT_SIL) != 0)
      t.fail(std::string("bad declaration: ") + parse_decl_error());
  }
}

// Fresh ordinals (of plain declarations, of structures without one) go above every ordinal
// the file names.
void reserve_ordinals(const jnode &root) {
  uint32 top = 0;
  for (const char *section : {"local_types", "structures"}) {
    auto list = root.find(section);
    if (!list || !list->is_array()) continue;
    for (size_t i = 0; i < list->size(); ++i) {
      jnode e = list->item(i);
      if (e.is_object())
        if (auto ord = e.find("ordinal")) top = std::max(top, ordinal_of(*ord));
    }
  }
  idati->reserve(top + 1);
}

// Structures: all are created first (so members may embed any of them), then their members,
// embedded structures before the structures that embed them.
class structure_reader {
 public:
  explicit structure_reader(const jnode &list) : list_(list) {}

  // The structures exist (with their local types) before the local types of the file are
  // read, which may name them; members come after, as their types may be local types.
  void create_all() {
    for (size_t i = 0; i < list_.size(); ++i) create(list_.item(i));
  }
  void fill_all() {
    for (size_t i = 0; i < list_.size(); ++i) fill(i);
  }

 private:
  void create(const jnode &s) {
    s.expect_object(
        {"name", "id", "ordinal", "union", "comment", "repeatable_comment", "size", "members"});
    jnode name = s.at("name");
    std::string n = name.str();
    if (get_struc_id(n.c_str()) != BADADDR) name.fail("a structure with this name exists already");
    uint32 ord = s.find("ordinal") ? ordinal_of(s.at("ordinal")) : 0;
    if (get_type_ordinal(idati, n.c_str()) != 0) name.fail("a local type has this name already");
    if (ord != 0 && get_numbered_type_name(idati, ord) != nullptr)
      s.at("ordinal").fail("the ordinal is taken by another type");
    if (ord == 0 && !idati->has_room())
      name.fail("no ordinal is left for its local type (the library holds at most " +
                std::to_string(budget::ORDINALS) + ")");
    tid_t id = create_struc(BADADDR, n.c_str(), bool_or(s, "union", false), ea_or(s, "id", BADADDR),
                            true, ord);
    if (id == BADADDR)
      (s.find("id") ? s.at("id") : name).fail("invalid structure name or id already in use");
    set_struc_cmt(id, str_or(s, "comment", "").c_str(), false);
    set_struc_cmt(id, str_or(s, "repeatable_comment", "").c_str(), true);
    // The declared size (trailing padding included) before any member: structures embedding
    // this one are checked against its size. Without one it is as long as its members.
    if (auto size = s.find("size")) {
      int64 bytes = size->integer();
      if (bytes < 0 || bytes > 0x7FFFFFFF) size->fail("structure size out of range");
      set_struc_declared_size(get_struc(id), asize_t(bytes));
    }
    index_[n] = by_position_.size();
    by_position_.push_back(id);
    state_.push_back(0);
  }

  void fill(size_t pos) {
    if (state_[pos] == 2) return;
    jnode s = list_.item(pos);
    if (state_[pos] == 1) s.fail("structures embed each other");
    state_[pos] = 1;
    if (auto members = s.find("members")) {
      for (size_t i = 0; i < members->size(); ++i)
        add_member(get_struc(by_position_[pos]), members->item(i));
    }
    state_[pos] = 2;
  }

  // An embedded structure of this file gets its members before it is embedded.
  tid_t embedded(const jnode &n) {
    std::string name = n.str();
    auto it = index_.find(name);
    if (it != index_.end()) fill(it->second);
    tid_t tid = get_struc_id(name.c_str());
    if (tid == BADADDR) n.fail("no structure of that name");
    return tid;
  }

  void add_member(struc_t *sptr, const jnode &m) {
    m.expect_object({"name", "offset", "size", "kind", "struct", "offset_to", "offset_base", "type",
                     "comment", "repeatable_comment", "id"});
    qstring declared;
    qtype type, fields;
    if (auto t = m.find("type")) {
      if (auto k = m.find("struct")) embedded(*k);  // the type's structure needs its size
      parse_declaration(*t, &declared, &type, &fields);
    }
    std::string name = m.find("name") ? m.at("name").str() : std::string(declared);
    if (name.empty()) m.fail("member without a name (give \"name\" or a \"type\" declaring one)");
    flags_t flag = 0;
    opinfo_t oi;
    asize_t size = 0;
    bool explicit_layout = m.find("kind") || m.find("struct") || m.find("size");
    if (!type.empty() && !member_flags_of_type(idati, type.c_str(), &flag, &oi, &size) &&
        !explicit_layout)
      m.at("type").fail("type of unknown size (give \"kind\" and \"size\")");
    if (auto k = m.find("kind")) {
      if (!item_kind_flags(k->str(), &flag) || isCode(flag)) k->fail("unknown data kind");
    } else if (type.empty() && !m.find("struct")) {
      m.fail("member without \"type\" or \"kind\"");
    }
    if (auto k = m.find("struct")) {
      flag = struflag();
      oi.tid = embedded(*k);
    }
    if (auto off = m.find("offset_to"); off) {
      flag |= FF_0OFF;
      oi.ri.target = off->ea();
    }
    // An offset counted from a structure: the base is the structure's id.
    if (auto base = m.find("offset_base")) {
      if (!m.find("offset_to")) base->fail("an offset base needs \"offset_to\"");
      tid_t id = get_struc_id(base->str().c_str());
      if (id == BADADDR) base->fail("no structure of that name");
      oi.ri.base = id;
    }
    if (auto sz = m.find("size")) size = sz->u32();
    ea_t offset = m.find("offset") ? m.at("offset").ea() : BADADDR;
    if (sptr->is_union()) {
      if (offset != BADADDR && offset != 0) m.at("offset").fail("a union member is at offset 0");
      offset = 0;
    }
    // Where the new member lands: its number in a union, the end of a structure when no
    // offset is given. It is found there afterwards rather than by its name, which would
    // walk every member before it.
    asize_t at = sptr->is_union()    ? asize_t(sptr->memqty)
                 : offset != BADADDR ? asize_t(offset)
                                     : asize_t(get_max_offset(sptr));
    struc_error_t err =
        create_struc_member(sptr, name.c_str(), offset, flag, &oi, size, ea_or(m, "id", BADADDR));
    switch (err) {
      case STRUC_ERROR_MEMBER_OK:
        break;
      case STRUC_ERROR_MEMBER_NAME:
        (m.find("name") ? m.at("name") : m).fail("invalid or duplicate member name");
      case STRUC_ERROR_MEMBER_OFFSET:
        (m.find("offset") ? m.at("offset") : m).fail("overlaps another member");
      case STRUC_ERROR_MEMBER_SIZE:
        (m.find("size") ? m.at("size") : m).fail("bad member size");
      default:
        m.fail("bad embedded structure or member id");
    }
    member_t *mptr = get_member(sptr, at);
    member_rec *info = find_member_rec(mptr);
    info->write_notes().type = type;
    info->write_notes().fields = fields;
    structures_changed();
    set_member_cmt(mptr, str_or(m, "comment", "").c_str(), false);
    set_member_cmt(mptr, str_or(m, "repeatable_comment", "").c_str(), true);
  }

  jnode list_;  // a copy: the reader outlives the lookup that found the section
  std::map<std::string, size_t> index_;
  std::vector<tid_t> by_position_;
  std::vector<int> state_;  // 0 not filled, 1 being filled, 2 filled
};

void read_items(const jnode &root) {
  auto items = root.find("items");
  if (!items) return;
  for (size_t i = 0; i < items->size(); ++i) {
    jnode it = items->item(i);
    it.expect_object({"ea", "kind", "size", "offset", "struct", "strtype"});
    ea_t ea = it.at("ea").ea();
    jnode kind = it.at("kind");
    flags_t flag = 0;
    if (!item_kind_flags(kind.str(), &flag)) kind.fail("unknown item kind");
    asize_t size = it.find("size") ? it.at("size").u32() : 0;
    bool ok = false;
    if (isCode(flag)) {
      ok = create_insn_item(ea, size == 0 ? 1 : size);
    } else if (isASCII(flag)) {
      std::string st = str_or(it, "strtype", "c");
      if (st != "c" && st != "pascal") it.at("strtype").fail("string type is \"c\" or \"pascal\"");
      ok = make_ascii_string(ea, size, st == "pascal" ? ASCSTR_PASCAL : ASCSTR_C);
    } else {
      tid_t tid = BADADDR;
      if (isStruct(flag)) {
        jnode s = it.at("struct");
        tid = get_struc_id(s.str().c_str());
        if (tid == BADADDR) s.fail("no structure of that name");
      }
      ok = do_data_ex(ea, flag, size, tid);
    }
    if (!ok) it.fail("item does not fit at its address (outside the segments or over code)");
    if (bool_or(it, "offset", false)) op_offset(ea, 0, 0);
  }
}

void read_function(const jnode &f) {
  database &d = db();
  f.expect_object({"start", "end", "name", "flags", "thunk", "prototype", "comment",
                   "repeatable_comment", "pseudocode", "tails"});
  ea_t start = f.at("start").ea();
  ea_t end = f.at("end").ea();
  uint32 flags = f.find("flags") ? f.at("flags").u32() : 0;
  if (!add_func(start, end, flags & ~FUNC_THUNK))
    f.fail("function outside the segments, empty or overlapping another function");
  func_t *pfn = get_func(start);
  if (auto t = f.find("thunk")) set_thunk_target(pfn, t->ea());
  if (auto n = f.find("name"); n && !set_name(start, n->str().c_str(), SN_CHECK))
    n->fail("invalid name or name already used");
  if (auto p = f.find("prototype")) {
    qtype type, fields;
    parse_declaration(*p, nullptr, &type, &fields);
    if (!is_type_func(resolve_typedef(idati, type.c_str()) != nullptr
                          ? resolve_typedef(idati, type.c_str())[0]
                          : 0))
      p->fail("not a function type");
    d.tinfo[start] = {type, fields};
  }
  // A new function has no comments.
  if (auto c = f.find("comment")) set_func_cmt(pfn, c->str().c_str(), false);
  if (auto c = f.find("repeatable_comment")) set_func_cmt(pfn, c->str().c_str(), true);
  if (auto code = f.find("pseudocode")) d.pseudocode[start] = code->text();
  if (auto tails = f.find("tails"))
    for (size_t k = 0; k < tails->size(); ++k) {
      jnode t = tails->item(k);
      t.expect_array();
      if (t.size() != 2 || !append_func_tail(pfn, t.item(0).ea(), t.item(1).ea()))
        t.fail("tail outside the segments, empty or overlapping a function");
    }
}

// Functions read in address order met a bad entry: the file is read again in its own order,
// so that the error reported is the first one its order meets.
struct reread_in_file_order {};

// The positions of the functions by start address, when the file lists them in another
// order and every start can be read; empty when they are to be read as listed.
std::vector<uint32_t> address_order(const jnode &funcs) {
  if (!funcs.is_array()) return {};
  std::vector<std::pair<ea_t, uint32_t>> starts;
  starts.reserve(funcs.size());
  bool sorted = true;
  try {
    for (size_t i = 0; i < funcs.size(); ++i) {
      jnode f = funcs.item(i);
      if (!f.is_object()) return {};
      auto start = f.find("start");
      if (!start) return {};
      starts.emplace_back(start->ea(), uint32_t(i));
      sorted = sorted && (i == 0 || starts[i - 1].first <= starts[i].first);
    }
  } catch (const load_error &) {
    return {};
  }
  if (sorted) return {};
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<uint32_t> order;
  order.reserve(starts.size());
  for (const auto &s : starts) order.push_back(s.second);
  return order;
}

// Functions listed out of address order are added in address order all the same: the
// function table and the maps by address then grow at their ends, several times faster than
// by random insertions. When no entry is bad the database is the same either way; when one
// is, the file is read again as listed (`in_file_order`) to report the error of the file.
void read_functions(const jnode &root, bool in_file_order) {
  auto funcs = root.find("functions");
  if (!funcs) return;
  std::vector<uint32_t> order = in_file_order ? std::vector<uint32_t>() : address_order(*funcs);
  if (order.empty()) {
    for (size_t i = 0; i < funcs->size(); ++i) read_function(funcs->item(i));
    return;
  }
  try {
    for (uint32_t i : order) read_function(funcs->item(i));
  } catch (const load_error &) {
    throw reread_in_file_order{};
  }
}

void set_one_name(const jnode &where, const jnode &ea_node, const jnode &name_node) {
  if (!set_name(ea_node.ea(), name_node.str().c_str(), SN_CHECK))
    where.fail("invalid name, address outside the segments or name already used");
}

// Names: an object of "address": "name" (pleasant by hand), or a list of
// ["address", "name"] pairs (what the writer gives).
void read_names(const jnode &root) {
  auto names = root.find("names");
  if (!names) return;
  if (names->is_array()) {
    for (size_t i = 0; i < names->size(); ++i) {
      jnode pair = names->item(i);
      if (!pair.is_array() || pair.size() != 2)
        pair.fail("expected an [\"address\", \"name\"] pair");
      set_one_name(pair, pair.item(0), pair.item(1));
    }
  } else if (names->is_object()) {
    for (size_t m = 0; m < names->members(); ++m) {
      jnode value = names->member_value(m);
      set_one_name(value, names->member_key(m), value);
    }
  } else {
    names->fail("expected an object of \"address\": \"name\" or a list of pairs");
  }
  if (auto locals = root.find("local_names")) {
    for (size_t i = 0; i < locals->size(); ++i) {
      ea_t ea = locals->item(i).ea();
      if (db().names.count(ea) == 0 || get_func(ea) == nullptr)
        locals->item(i).fail("no name inside a function at that address");
      db().local_names.insert(ea);
    }
  }
}

void read_comments(const jnode &root) {
  auto cmts = root.find("comments");
  if (!cmts) return;
  for (size_t i = 0; i < cmts->size(); ++i) {
    jnode c = cmts->item(i);
    c.expect_object({"ea", "text", "repeatable"});
    if (!set_cmt(c.at("ea").ea(), c.at("text").str().c_str(), bool_or(c, "repeatable", false)))
      c.at("ea").fail("address outside the segments");
  }
}

void read_xrefs(const jnode &root) {
  auto refs = root.find("xrefs");
  if (!refs) return;
  database &d = db();
  for (size_t i = 0; i < refs->size(); ++i) {
    jnode r = refs->item(i);
    r.expect_object({"from", "to", "type", "user", "alt_call"});
    ea_t from = r.at("from").ea();
    ea_t to = r.at("to").ea();
    uchar type = 0;
    bool iscode = false;
    if (!xref_type_of(r.at("type").str(), &type, &iscode))
      r.at("type").fail("unknown reference type (dr_O, dr_R, dr_W, fl_CN, fl_JN...)");
    if (bool_or(r, "user", false)) type |= XREF_USER;
    bool ok = iscode ? add_cref(from, to, cref_t(type)) : add_dref(from, to, dref_t(type));
    if (!ok) r.at("to").fail("target outside the segments");
    d.xrefs_to[{to, from}].alt_call = bool_or(r, "alt_call", false);
  }
}

// Keys of alt/sup/blob maps: an index as a number in text ("0", "-1", "0x401000").
nodeidx_t node_index(const jnode &key) {
  std::string s(key.raw_string());
  if (!s.empty() && s[0] == '-') {
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || v < -0x80000000ll) key.fail("bad index");
    return nodeidx_t(int32(v));
  }
  return key.u32();
}

template <class Fn>
void for_each_tagged(const jnode &tags, Fn fn) {
  if (!tags.is_object()) tags.fail("expected an object of tags");
  for (size_t t = 0; t < tags.members(); ++t) {
    std::string_view tag = tags.member_key(t).raw_string();
    jnode per_tag = tags.member_value(t);
    if (tag.size() != 1) per_tag.fail("a tag is one character");
    if (!per_tag.is_object()) per_tag.fail("expected an object of \"index\": value");
    for (size_t v = 0; v < per_tag.members(); ++v)
      fn(tag[0], node_index(per_tag.member_key(v)), per_tag.member_value(v));
  }
}

void read_netnodes(const jnode &root) {
  auto nodes = root.find("netnodes");
  if (!nodes) return;
  for (size_t i = 0; i < nodes->size(); ++i) {
    jnode n = nodes->item(i);
    n.expect_object({"number", "name", "alt", "sup", "blob"});
    nodeidx_t num = BADNODE;
    if (auto number = n.find("number")) {
      num = number->u32();
      if (num == BADNODE) number->fail("not a netnode number");
      if (auto name = n.find("name")) {
        netnode_rec *existing = find_node(num);
        std::string nm = name->str();
        if (existing != nullptr && existing->name != nm)
          name->fail("netnode number already used under another name");
        if (existing == nullptr) {
          db().nodes[num];
          if (!netnode(num).rename(nm.c_str())) name->fail("netnode name already used");
        }
      } else {
        db().nodes[num];
      }
      if (num >= db().next_node && num >= FIRST_NODE_NUMBER) db().next_node = num + 1;
    } else {
      jnode name = n.at("name");
      num = netnode_check(name.str().c_str(), 0, true);
      if (num == BADNODE) name.fail("invalid netnode name");
    }
    netnode node(num);
    if (auto alt = n.find("alt"))
      for_each_tagged(
          *alt, [&](char tag, nodeidx_t idx, const jnode &v) { node.altset(idx, v.u32(), tag); });
    if (auto sup = n.find("sup"))
      for_each_tagged(*sup, [&](char tag, nodeidx_t idx, const jnode &v) {
        std::vector<uchar> bytes = hex_bytes(v);
        if (bytes.empty() || bytes.size() > MAXSPECSIZE)
          v.fail("a sup value holds 1 to 1024 bytes");
        node.supset(idx, bytes.data(), bytes.size(), tag);
      });
    if (auto blob = n.find("blob"))
      for_each_tagged(*blob, [&](char tag, nodeidx_t idx, const jnode &v) {
        std::vector<uchar> bytes = hex_bytes(v);
        node.setblob(bytes.data(), bytes.size(), idx, tag);
      });
  }
}

void read_segment_registers(const jnode &root) {
  auto regs = root.find("segment_registers");
  if (!regs) return;
  for (size_t i = 0; i < regs->size(); ++i) {
    jnode r = regs->item(i);
    r.expect_object({"register", "ea", "value"});
    int64 rg = r.at("register").integer();
    if (rg < 0 || rg > 255) r.at("register").fail("register number out of range");
    if (!set_sreg_at(r.at("ea").ea(), int(rg), r.at("value").u32()))
      r.at("ea").fail("address outside the segments");
  }
}

void read_address_types(const jnode &root) {
  auto types = root.find("types");
  if (!types) return;
  for (size_t i = 0; i < types->size(); ++i) {
    jnode t = types->item(i);
    t.expect_object({"ea", "decl"});
    ea_t ea = t.at("ea").ea();
    if (!isEnabled(ea)) t.at("ea").fail("address outside the segments");
    qtype type, fields;
    parse_declaration(t.at("decl"), nullptr, &type, &fields);
    db().tinfo[ea] = {type, fields};
  }
}

// A relative path that does not climb out of its directory.
bool stays_in_directory(const std::string &rel) {
  if (rel.empty() || rel[0] == '/') return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    if (rel.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
    start = slash + 1;
  }
  return true;
}

// The file `path` names once its links are followed, when it lies inside `dir` (at any depth).
bool inside_directory(const std::string &path, const std::string &dir, std::string *real_path,
                      qstring *error) {
  char *file = realpath(path.c_str(), nullptr);
  if (file == nullptr) {
    *error = qformat("%s: cannot be read: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  *real_path = file;
  free(file);
  char *folder = realpath(dir.c_str(), nullptr);
  std::string real_dir = folder != nullptr ? folder : "";
  free(folder);
  if (real_dir != "/") real_dir += "/";
  if (real_dir.size() > 1 && real_path->compare(0, real_dir.size(), real_dir) == 0) return true;
  *error = qformat("%s: leads out of the database's directory (to %s)", path.c_str(),
                   real_path->c_str());
  return false;
}

void read_pseudocode_file(const jnode &root, const std::string &dir) {
  auto file = root.find("pseudocode_file");
  if (!file) return;
  // A database file names its side file beside itself: a file handed to us must not make us
  // read (and store into the database) any other file of the machine.
  std::string rel = file->str();
  if (!stays_in_directory(rel))
    file->fail("must name a file beside the database (a relative path without \"..\")");
  std::string path = dir + "/" + rel;
  // Nor may a symbolic link lead there: the file read is the one the links lead to, and it
  // must lie inside the database's directory.
  qstring error;
  std::string real_path;
  if (!inside_directory(path, dir, &real_path, &error)) file->fail(error);
  std::vector<pseudo_section> sections;
  if (!read_pseudo_file(real_path.c_str(), &sections, &error)) file->fail(error);
  for (const pseudo_section &s : sections) {
    ea_t ea = get_name_ea(BADADDR, s.name.c_str());
    func_t *pfn = ea == BADADDR ? nullptr : get_func(ea);
    if (pfn == nullptr || pfn->startEA != ea)
      file->fail(path + ": line " + std::to_string(s.line) + ": no function named " + s.name);
    db().pseudocode[ea] = s.text;
  }
}

// Ids written in the file are reserved before anything allocates a fresh one.
void reserve_ids(const jnode &root) {
  nodeidx_t top = FIRST_NODE_NUMBER;
  auto bump = [&](nodeidx_t id) {
    if (id != BADNODE && id >= top) top = id + 1;
  };
  if (auto s = root.find("structures")) {
    for (size_t i = 0; i < s->size(); ++i) {
      jnode st = s->item(i);
      if (!st.is_object()) continue;
      if (auto id = st.find("id")) bump(id->u32());
      if (auto ms = st.find("members"))
        for (size_t k = 0; k < ms->size(); ++k)
          if (ms->item(k).is_object())
            if (auto id = ms->item(k).find("id")) bump(id->u32());
    }
  }
  if (auto n = root.find("netnodes"))
    for (size_t i = 0; i < n->size(); ++i)
      if (n->item(i).is_object())
        if (auto num = n->item(i).find("number")) bump(num->u32());
  if (auto next = root.find("next_node")) bump(next->u32() == 0 ? 0 : next->u32() - 1);
  db().next_node = top;
}

void read_sections(const tree &doc, const std::string &dir, bool functions_in_file_order) {
  jnode root(doc, doc.root());
  root.expect_object({"format", "version", "info", "segments", "items", "functions",
                      "pseudocode_file", "names", "local_names", "comments", "xrefs", "structures",
                      "local_types", "types", "netnodes", "next_node", "segment_registers"});
  read_version(root);
  reserve_ids(root);
  read_info(root);
  read_segments(root);
  reserve_ordinals(root);
  std::optional<structure_reader> structures;
  if (auto s = root.find("structures")) {
    structures.emplace(*s);
    structures->create_all();
  }
  read_local_types(root);
  if (structures) structures->fill_all();
  structures.reset();
  read_items(root);
  read_functions(root, functions_in_file_order);
  read_names(root);
  read_comments(root);
  read_xrefs(root);
  read_netnodes(root);
  read_segment_registers(root);
  read_address_types(root);
  read_pseudocode_file(root, dir);
  create_processor_nodes();
}

}  // namespace

void read_database(const tree &doc, const std::string &dir) {
  try {
    read_sections(doc, dir, false);
  } catch (const reread_in_file_order &) {
    // Into a fresh database again, as the caller installed it.
    bool silent = db().silent;
    swap_database(std::make_unique<database>());
    db().silent = silent;
    read_sections(doc, dir, true);
  }
}

}  // namespace qdb
