// Writing database files: the current database as a document, every section in address,
// index or ordinal order so that the same database always gives the same file.
#include <cstring>
#include <functional>
#include <stdexcept>

#include "kernel/database.hpp"
#include "loader/qdb_format.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace qdb {

namespace {

using ojson = nlohmann::ordered_json;

// The first string of a value the JSON text cannot hold (bytes that are not UTF-8).
const std::string *first_non_utf8(const ojson &value) {
  if (value.is_string()) {
    try {
      (void)value.dump();
      return nullptr;
    } catch (const nlohmann::json::type_error &) {
      // The pointer leads into the document passed in, so it may be used only while that document
      // is alive and unchanged.
      return value.get_ptr<const std::string *>();
    }
  }
  for (const auto &child : value)
    if (const std::string *bad = first_non_utf8(child)) return bad;
  return nullptr;
}

// A value as JSON text. A database may hold text of any bytes (a comment set through the API),
// which a JSON file cannot: the save fails naming that text instead of writing it otherwise.
std::string text_of(const ojson &value) {
  // With its default settings dump() throws type_error on a string that is not valid UTF-8. The
  // runtime_error made from it passes through write_database to the caller, who must be ready for
  // an exception as well as for a false result; the sink may already have received earlier pieces
  // of the file by then.
  try {
    return value.dump();
  } catch (const nlohmann::json::type_error &) {
    const std::string *bad = first_non_utf8(value);
    throw std::runtime_error("a text is not UTF-8: \"" + printable(bad != nullptr ? *bad : "") +
                             "\"");
  }
}

// Bytes per string in a hex list: 70 bytes become three strings, of 32, 32 and 6 bytes.
constexpr size_t HEX_LINE_BYTES = 32;

// Writes the document as it goes: top-level fields one per line, the entries of each list
// one per line, so that a large database never exists twice in memory and a file stays
// readable line by line.
class emitter {
 public:
  // Keeps a reference to the sink, not a copy, so the callable must outlive the emitter.
  explicit emitter(const std::function<bool(const std::string &)> &sink) : sink_(sink) {}

  // Must not be called while a list is open: the emitter tracks one list at a time and would put
  // the field's text among the entries.
  void field(const char *key, const ojson &value) {
    start_field(key);
    put(text_of(value));
  }
  void begin_list(const char *key) {
    start_field(key);
    put("[");
    // Reset for each list, because the flag decides two things: whether the next entry needs a
    // comma before it, and whether end_list() closes an empty list on the same line.
    first_item_ = true;
  }
  void item(const ojson &value) {
    separate_item();
    put(text_of(value));
  }
  // An entry whose own list (members of a structure) gets one line per element.
  void item_with_list(ojson head, const char *key, const std::vector<ojson> &elems) {
    // `head` must be a JSON object, since the list is spliced in before its closing brace.
    // {"name":"A"} loses the brace, gains ,"members":[ and then one line per element, and is
    // closed again by ]}. An empty head needs no comma, and an empty list is closed at once as
    // "members":[]}. The key is inserted as it is, so it must need no escaping.
    separate_item();
    std::string text = text_of(head);
    text.pop_back();  // the closing brace
    text += std::string(head.empty() ? "" : ",") + "\"" + key + "\":[";
    for (size_t i = 0; i < elems.size(); ++i)
      text += std::string(i == 0 ? "\n    " : ",\n    ") + text_of(elems[i]);
    text += elems.empty() ? "]}" : "\n  ]}";
    put(text);
  }
  // Still true here means that no entry was written, so the list closes as [] without a line
  // break.
  void end_list() { put(first_item_ ? "]" : "\n ]"); }
  void begin_object(const char *key) {
    start_field(key);
    put("{");
    first_item_ = true;
  }
  void entry(const std::string &key, const ojson &value) {
    separate_item();
    put(text_of(ojson(key)) + ": " + text_of(value));
  }
  void end_object() { put(first_item_ ? "}" : "\n }"); }
  // Closes the top-level object, which the first field opened, so at least one field must have
  // been written before. The last partial buffer goes out here; the result is false if the sink
  // refused any piece.
  bool finish() {
    put("\n}\n");
    flush();
    return ok_;
  }

 private:
  void start_field(const char *key) {
    // The opening brace of the document is written together with the first field; later fields
    // start with the comma that ends the one before.
    put(first_field_ ? "{\n " : ",\n ");
    first_field_ = false;
    put(text_of(ojson(key)) + ": ");
  }
  void separate_item() {
    put(first_item_ ? "\n  " : ",\n  ");
    first_item_ = false;
  }
  // Collects text and hands it on once 1 MiB has gathered. A text is never split, so a piece given
  // to the sink can be longer than that.
  void put(const std::string &text) {
    buf_ += text;
    if (buf_.size() >= (1u << 20)) flush();
  }
  void flush() {
    // After the first refusal the sink is not called again. The buffer is emptied all the same, so
    // the rest of the walk runs on without piling up text, and finish() reports the failure.
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    buf_.clear();
  }

  const std::function<bool(const std::string &)> &sink_;
  std::string buf_;
  bool first_field_ = true;
  bool first_item_ = true;
  bool ok_ = true;
};

// "#N" references stay numbered: the file keeps the ordinals they point to.
std::string one_line(const qtype &type, const qtype &fields, const char *name) {
  return print_type(idati, type.c_str(), name, fields.empty() ? nullptr : fields.c_str(), true);
}

// The last string holds what remains; n == 0 gives an empty list.
ojson hex_lines(const uchar *p, size_t n) {
  ojson lines = ojson::array();
  for (size_t i = 0; i < n; i += HEX_LINE_BYTES)
    lines.push_back(to_hex(p + i, std::min(HEX_LINE_BYTES, n - i)));
  return lines;
}

// Splits at line feeds and drops them. "a\n\nb" gives "a", "" and "b"; a line feed at the very end
// adds no empty line, so "a\n" gives just "a", and an empty text gives an empty list.
ojson text_lines(const qstring &text) {
  ojson lines = ojson::array();
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == qstring::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

ojson write_info() {
  ojson info;
  info["processor"] = processor_name(ph.id);
  // BADADDR stands for no entry point, and the key is then left out.
  if (inf.beginEA != BADADDR) info["entry"] = addr(inf.beginEA);
  info["size_i"] = inf.cc.size_i;
  info["defalign"] = inf.cc.defalign;
  info["demnames"] = inf.demnames;
  return info;
}

void write_segments(emitter &out) {
  for (const auto &s : db().segments) {
    ojson seg;
    seg["name"] = s->seg.name;
    seg["start"] = addr(s->seg.startEA);
    seg["end"] = addr(s->seg.endEA);
    seg["class"] = s->seg.sclass;
    seg["perm"] = perm_text(s->seg.perm);
    // Bytes up to the last one with a value; the rest of the segment has none.
    size_t n = s->flags.size();
    while (n > 0 && !hasValue(s->flags[n - 1])) --n;
    // n is one more than the index of the last flag word with a value: if the last such byte of a
    // 100-byte segment is at index 9, ten bytes are written. The value of a byte is kept in the
    // MS_VAL bits of its flag word.
    std::vector<uchar> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uchar(s->flags[i] & MS_VAL);
    // A segment without a single value gets no "bytes" key at all; its extent is known from
    // "start" and "end".
    if (n != 0) seg["bytes"] = hex_lines(bytes.data(), n);
    out.item(seg);
  }
}

void write_items(emitter &out) {
  database &d = db();
  for (const auto &s : d.segments) {
    // Walks every address and keeps the heads that have a kind name, so the other bytes of an item
    // and undefined bytes produce no entry. Flag words are indexed by the distance from the
    // segment's start.
    for (ea_t ea = s->seg.startEA; ea < s->seg.endEA; ++ea) {
      flags_t f = s->flags[ea - s->seg.startEA];
      const char *kind = isHead(f) ? item_kind_name(f) : nullptr;
      if (kind == nullptr) continue;
      ojson item;
      item["ea"] = addr(ea);
      item["kind"] = kind;
      item["size"] = get_item_size(ea);
      if (isOff0(f)) item["offset"] = true;
      // Operand details sit in a map of their own, and an item may have none there; "struct" and
      // "strtype" are written only when the entry exists.
      auto oi = d.item_opinfo.find(ea);
      if (isStruct(f) && oi != d.item_opinfo.end()) item["struct"] = get_struc_name(oi->second.tid);
      if (isASCII(f) && oi != d.item_opinfo.end() && oi->second.strtype == ASCSTR_PASCAL)
        item["strtype"] = "pascal";
      out.item(item);
    }
  }
}

void write_functions(emitter &out) {
  database &d = db();
  d.funcs.for_each([&](func_rec *f) {
    ojson fn;
    fn["start"] = addr(f->startEA);
    fn["end"] = addr(f->endEA);
    // The thunk and frame bits are masked out here: a thunk shows in its own "thunk" key, with its
    // target. "flags" appears only if some other bit is set.
    if ((f->flags & ~(FUNC_THUNK | FUNC_FRAME)) != 0)
      fn["flags"] = f->flags & ~(FUNC_THUNK | FUNC_FRAME);
    if ((f->flags & FUNC_THUNK) != 0) fn["thunk"] = addr(f->thunk_target);
    // The type is looked up by the start address. write_address_types skips the same addresses, so
    // a type is not written twice.
    auto ti = d.tinfo.find(f->startEA);
    if (ti != d.tinfo.end()) {
      qstring name = get_name_str(f->startEA);
      fn["prototype"] =
          one_line(ti->second.first, ti->second.second, name.empty() ? nullptr : name.c_str());
    }
    if (!f->cmt.empty()) fn["comment"] = f->cmt;
    if (!f->rpt_cmt.empty()) fn["repeatable_comment"] = f->rpt_cmt;
    func_tail_iterator_t tails(f);
    // "tails" comes into being with the first push_back, which turns a null value into an array; a
    // function without tails has no such key.
    for (bool more = tails.first(); more; more = tails.next())
      fn["tails"].push_back(ojson::array({addr(tails.chunk().startEA), addr(tails.chunk().endEA)}));
    auto code = d.pseudocode.find(f->startEA);
    if (code != d.pseudocode.end()) fn["pseudocode"] = text_lines(code->second);
    out.item(fn);
  });
}

// Names are written as a list of ["address", "name"] pairs, one per line: a reader keeps a
// list in linear time however long it is, while an object checks each key against the others.
void write_names(emitter &out) {
  // Opens and closes its list itself, unlike the writers run through `list` in write_database,
  // because "local_names" is a second top-level field and can start only after the first list has
  // ended.
  database &d = db();
  out.begin_list("names");
  for (const auto &[ea, name] : d.names) out.item(ojson::array({addr(ea), name}));
  out.end_list();
  if (!d.local_names.empty()) {
    ojson locals = ojson::array();
    for (ea_t ea : d.local_names) locals.push_back(addr(ea));
    out.field("local_names", locals);
  }
}

void write_comments(emitter &out) {
  database &d = db();
  // Both maps go into one list, the plain comments first and then the repeatable ones. An address
  // with both kinds gets two entries, told apart by "repeatable".
  auto add = [&](const std::map<ea_t, qstring> &map, bool rpt) {
    for (const auto &[ea, text] : map) {
      ojson c;
      c["ea"] = addr(ea);
      c["text"] = text;
      if (rpt) c["repeatable"] = true;
      out.item(c);
    }
  };
  add(d.cmts, false);
  add(d.rpt_cmts, true);
}

void write_xrefs(emitter &out) {
  database &d = db();
  for (const auto &[from, to] : d.xrefs_from) {
    // The two maps hold the same references under mirrored keys: (from, to) gives the order, (to,
    // from) the record. They must be kept in step, since at() throws when a pair is missing from
    // the second.
    const xref_rec &r = d.xrefs_to.at({to, from});
    ojson x;
    x["from"] = addr(from);
    x["to"] = addr(to);
    x["type"] = xref_type_name(r.type, r.iscode);
    if (r.user) x["user"] = true;
    if (r.alt_call) x["alt_call"] = true;
    out.item(x);
  }
}

// Unlike in write_items, where an item without a kind name is skipped, a structure member must
// always be written, so it falls back to "byte".
const char *data_kind(flags_t f) {
  const char *k = item_kind_name(f);
  return k != nullptr ? k : "byte";
}

ojson write_member(const struc_rec &s, size_t i) {
  // `mems` and `info` run in parallel: entry i of both describes the same member.
  const member_t &m = s.mems[i];
  const member_rec &info = s.info[i];
  ojson mem;
  mem["name"] = info.name;
  mem["id"] = addr(m.id);
  // The offset is left out for a union, where it would say nothing.
  if (!s.is_union()) mem["offset"] = m.soff;
  mem["size"] = get_member_size(&m);
  mem["kind"] = data_kind(m.flag);
  if (isStruct(m.flag)) mem["struct"] = get_struc_name(info.opinfo.tid);
  if (isOff0(m.flag) && info.opinfo.ri.target != BADADDR) {
    mem["offset_to"] = addr(info.opinfo.ri.target);
    // The base is written by name, which works only if it is the id of an existing structure; any
    // other base is left out.
    if (get_struc(info.opinfo.ri.base) != nullptr)
      mem["offset_base"] = get_struc_name(info.opinfo.ri.base);
  }
  const member_notes &notes = info.read_notes();
  if (!notes.type.empty()) mem["type"] = one_line(notes.type, notes.fields, info.name.c_str());
  if (!notes.cmt.empty()) mem["comment"] = notes.cmt;
  if (!notes.rpt_cmt.empty()) mem["repeatable_comment"] = notes.rpt_cmt;
  return mem;
}

void write_structures(emitter &out) {
  for (const struc_rec *s : db().struc_order) {
    ojson st;
    st["name"] = get_struc_name(s->id);
    st["id"] = addr(s->id);
    // An ordinal of 0 means that the structure has no mirror in the local type library. Such
    // mirrors are skipped by write_local_types, so the number is kept here.
    if (uint32 ord = db().til->mirror_ordinal(st["name"].get<std::string>().c_str(), s->id);
        ord != 0)
      st["ordinal"] = ord;
    if (s->is_union()) st["union"] = true;
    if (!s->cmt.empty()) st["comment"] = s->cmt;
    if (!s->rpt_cmt.empty()) st["repeatable_comment"] = s->rpt_cmt;
    if (s->declared_size != 0) st["size"] = s->declared_size;
    std::vector<ojson> members;
    for (size_t i = 0; i < s->mems.size(); ++i) members.push_back(write_member(*s, i));
    out.item_with_list(std::move(st), "members", members);
  }
}

// The local types of structures are written with their structures, not here.
void write_local_types(emitter &out) {
  const til_t *til = db().til.get();
  for (size_t i = 0; i < til->types.size(); ++i) {
    const til_type_t &t = til->types[i];
    // Empty slots leave gaps in the numbering, so each entry states its ordinal: slot 0 is ordinal
    // 1.
    if (!t.used() || t.is_mirror()) continue;
    qstring text;
    print_type_to_qstring(&text, nullptr, 0, 0,
                          PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_PRAGMA | PRTYPE_SEMI | PRTYPE_KEEPNUM,
                          til, t.type.c_str(), t.name.c_str(),
                          t.cmt.empty() ? nullptr : t.cmt.c_str(),
                          t.fields.empty() ? nullptr : t.fields.c_str());
    ojson entry;
    entry["ordinal"] = uint32(i + 1);
    entry["decl"] = text_lines(text);
    out.item(entry);
  }
}

// Groups values by the tag character of their key, then by index, as in
// {"S":{"2":"...","10":"..."}}. The map sorts the indexes as numbers before they become text, and
// ordered_json keeps that order, so 2 comes before 10.
ojson tagged(const std::map<node_key, std::vector<uchar>> &values) {
  ojson out = ojson::object();
  for (const auto &[key, bytes] : values)
    out[std::string(1, key.first)][std::to_string(key.second)] = to_hex(bytes.data(), bytes.size());
  return out;
}

void write_netnodes(emitter &out) {
  database &d = db();
  for (const auto &[num, node] : d.nodes) {
    // A structure's own node is written only if it carries values besides its name, and then
    // without the name, which the "structures" list already gives.
    bool is_struc = d.strucs.count(num) != 0;
    if (is_struc && node.alts.empty() && node.sups.empty() && node.blobs.empty())
      continue;  // the structure itself says all there is
    ojson n;
    n["number"] = addr(num);
    if (!node.name.empty() && !is_struc) n["name"] = node.name;
    if (!node.alts.empty()) {
      ojson alt = ojson::object();
      for (const auto &[key, value] : node.alts)
        alt[std::string(1, key.first)][std::to_string(key.second)] = addr(value);
      n["alt"] = std::move(alt);
    }
    if (!node.sups.empty()) n["sup"] = tagged(node.sups);
    if (!node.blobs.empty()) n["blob"] = tagged(node.blobs);
    out.item(n);
  }
}

void write_segment_registers(emitter &out) {
  for (const auto &[rg, points] : db().sregs) {
    for (const auto &[ea, value] : points) {
      ojson r;
      r["register"] = rg;
      r["ea"] = addr(ea);
      r["value"] = addr(value);
      out.item(r);
    }
  }
}

void write_address_types(emitter &out) {
  database &d = db();
  for (const auto &[ea, t] : d.tinfo) {
    func_t *pfn = get_func(ea);
    // Only the start address of a function is skipped; a type set at an address inside a function
    // is still written here.
    if (pfn != nullptr && pfn->startEA == ea) continue;  // written as the function's prototype
    qstring name = get_name_str(ea);
    ojson e;
    e["ea"] = addr(ea);
    e["decl"] = one_line(t.first, t.second, name.empty() ? nullptr : name.c_str());
    out.item(e);
  }
}

}  // namespace

bool write_database(const std::function<bool(const std::string &)> &sink) {
  emitter out(sink);
  out.field("format", FORMAT_NAME);
  out.field("version", FORMAT_VERSION);
  out.field("info", write_info());
  // Frames a section: the writer passed in adds entries only, and the brackets are written even if
  // it adds none.
  auto list = [&](const char *key, void (*fn)(emitter &)) {
    out.begin_list(key);
    fn(out);
    out.end_list();
  };
  list("segments", write_segments);
  list("local_types", write_local_types);
  list("structures", write_structures);
  list("items", write_items);
  list("functions", write_functions);
  write_names(out);
  list("comments", write_comments);
  list("xrefs", write_xrefs);
  list("types", write_address_types);
  list("netnodes", write_netnodes);
  out.field("next_node", addr(db().next_node));
  list("segment_registers", write_segment_registers);
  return out.finish();
}

}  // namespace qdb
