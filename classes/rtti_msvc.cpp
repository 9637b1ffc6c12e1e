/*
 * Recovers classes and their virtual tables from Microsoft type information without needing
 * symbols, by matching record shapes in the database's dwords. Three scans build on each other:
 * names that decode as class names give the type descriptors, dwords pointing to those give the
 * locators, and dwords pointing to the locators give the tables. Between the last two, the
 * hierarchy behind a locator is turned into a class with its direct bases. The order matters,
 * since a table is attached only to a class already in the model.
 */
#include "classes/rtti_msvc.hpp"

#include <cstring>
#include <set>

#include "classes/rtti_data.hpp"

namespace {

constexpr size_t max_decorated_name = 1024;
constexpr uint32 max_bases = 4096;

// A complete object locator; `ea` is the start of its record, the value the dword before a virtual
// table holds.
struct locator_t {
  ea_t ea = BADADDR;
  int32 offset = 0;
  ea_t type = BADADDR;
  ea_t hierarchy = BADADDR;
};

struct base_descriptor_t {
  ea_t type = BADADDR;
  // How many of the array entries right after this one belong to it. With the entries D, B1
  // (contains 1), A, B2, the walk over direct bases goes from index 1 to 3 and leaves out A, which
  // B1 brings along.
  uint32 contained = 0;
  int32 mdisp = 0, pdisp = -1;
};

// Leaves `*out` untouched unless all four dwords can be read.
bool read_base_descriptor(ea_t ea, base_descriptor_t *out) {
  uint32 type = 0, contained = 0, mdisp = 0, pdisp = 0;
  if (!read_dword(ea, &type) || !read_dword(ea + 4, &contained) || !read_dword(ea + 8, &mdisp) ||
      !read_dword(ea + 12, &pdisp))
    return false;
  *out = {type, contained, int32(mdisp), int32(pdisp)};
  return true;
}

class msvc_reader_t {
 public:
  explicit msvc_reader_t(rtti_model_t *model) : model_(model) {}

  void run() {
    find_type_descriptors();
    if (names_.empty()) return;
    find_locators();
    for (const locator_t &col : locators_) read_hierarchy(col);
    find_tables();
  }

 private:
  // [type_info table][spare 0][".?AV..."].
  void find_type_descriptors() {
    for_each_dword([&](ea_t ea, uint32) {
      if (ea < 8) return true;
      qstring decorated, name;
      uint32 spare = 1;
      // Here `ea` is tried as the start of the name, 8 bytes into the record: a name at 0x1008 has
      // its spare dword at 0x1004 and is filed under 0x1000, the address other records point to.
      if (read_dword(ea - 4, &spare) && spare == 0 &&
          read_c_string(ea, max_decorated_name, &decorated) &&
          msvc_class_name(decorated.c_str(), &name))
        names_[ea - 8] = name;
      return true;
    });
  }

  // [0][offset][cd offset][type descriptor][hierarchy descriptor].
  void find_locators() {
    for_each_dword([&](ea_t ea, uint32 value) {
      if (names_.count(value) == 0 || ea < 12) return true;
      uint32 signature = 1, offset = 0, hierarchy = 0;
      // Base class descriptors point to type descriptors too, so the match counts only with a zero
      // signature 12 bytes before it and a believable hierarchy after it. A match at 0x200C gives
      // a locator at 0x2000.
      if (read_dword(ea - 12, &signature) && signature == 0 && read_dword(ea - 8, &offset) &&
          read_dword(ea + 4, &hierarchy) && plausible_hierarchy(hierarchy))
        locators_.push_back({ea - 12, int32(offset), value, hierarchy});
      return true;
    });
  }

  // The count is at least 1 because the array begins with the class itself; the upper bound keeps
  // a stray dword from driving a huge walk in `read_hierarchy`.
  static bool plausible_hierarchy(ea_t ea) {
    uint32 signature = 1, count = 0, array = 0;
    return read_dword(ea, &signature) && signature == 0 && read_dword(ea + 8, &count) &&
           count >= 1 && count <= max_bases && read_dword(ea + 12, &array);
  }

  // The class of the locator's type, with its direct bases from the base class array.
  void read_hierarchy(const locator_t &col) {
    if (model_->classes.count(col.type) != 0 || bad_types_.count(col.type) != 0) return;
    uint32 count = 0, array = 0;
    // These two reads go unchecked because `plausible_hierarchy` has already read the same dwords.
    read_dword(col.hierarchy + 8, &count);
    read_dword(col.hierarchy + 12, &array);
    rtti_class_t cls;
    cls.type = col.type;
    cls.name = names_[col.type];
    qvector<base_descriptor_t> all;
    for (uint32 i = 0; i < count; ++i) {
      uint32 descriptor = 0;
      base_descriptor_t bcd;
      if (!read_dword(array + 4 * ea_t(i), &descriptor) ||
          !read_base_descriptor(descriptor, &bcd) || names_.count(bcd.type) == 0) {
        model_->problems.push_back(qformat("%08X: hierarchy of %s: base %u of %u unreadable, "
                                           "class skipped",
                                           col.hierarchy, cls.name.c_str(), i + 1, count));
        // Several locators can share one type; remembering it here keeps the same problem from
        // being reported for each of them. The bases gathered so far are dropped with `cls`.
        bad_types_.insert(col.type);
        return;
      }
      all.push_back(bcd);
    }
    // The direct bases: after the class itself, each entry is followed by the ones it contains.
    for (size_t i = 1; i < all.size(); i += 1 + all[i].contained) {
      const bool is_virtual = all[i].pdisp != -1;
      // `mdisp` is the base's offset only when `pdisp` is -1: {8, -1} gives offset 8, while {0, 4}
      // gives a virtual base with offset 0. The last 0 says that the entry holding a virtual
      // base's offset is not known.
      cls.bases.push_back({all[i].type, is_virtual ? 0 : all[i].mdisp, is_virtual, 0});
      add_base_class(all[i].type);
    }
    model_->classes[col.type] = cls;
  }

  // A base known only from a hierarchy (a class without a table of its own) is a class too.
  void add_base_class(ea_t type) {
    if (model_->classes.count(type) != 0) return;
    rtti_class_t cls;
    cls.type = type;
    cls.name = names_[type];
    model_->classes[type] = cls;
  }

  // [locator][first slot]: the table whose address point follows the locator's pointer.
  void find_tables() {
    // The map points into `locators_`, which must not grow while it is in use.
    std::map<ea_t, const locator_t *> by_address;
    for (const locator_t &col : locators_) by_address[col.ea] = &col;
    for_each_dword([&](ea_t ea, uint32 value) {
      auto it = by_address.find(value);
      if (it == by_address.end()) return true;
      const locator_t &col = *it->second;
      uint32 first_slot = 0;
      auto cls = model_->classes.find(col.type);
      // A dword that merely equals a locator's address is no table unless a function pointer
      // follows it.
      if (cls == model_->classes.end() || !read_dword(ea + 4, &first_slot) ||
          !points_to_function(first_slot))
        return true;
      rtti_table_t table;
      table.address_point = ea + 4;
      table.subobject = col.offset;
      cls->second.tables.push_back(table);
      return true;
    });
  }

  rtti_model_t *model_;
  // Also the test for whether a dword points to a type descriptor, so look types up with `count`
  // before using `[]`, which would add an empty name.
  std::map<ea_t, qstring> names_;  // type descriptor -> class name
  qvector<locator_t> locators_;
  std::set<ea_t> bad_types_;
};

}  // namespace

void read_msvc_rtti(rtti_model_t *model) { msvc_reader_t(model).run(); }

// `*out` is written only when the result is true.
bool msvc_class_name(const char *decorated, qstring *out) {
  if (std::strncmp(decorated, ".?AV", 4) != 0 && std::strncmp(decorated, ".?AU", 4) != 0)
    return false;
  const char *body = decorated + 4;
  const char *end = std::strstr(body, "@@");
  // The first "@@" must end the string and have something before it, so ".?AV@@" is refused.
  if (end == nullptr || end == body || end[2] != '\0') return false;
  // Scopes are written innermost first: "bar@foo" is foo::bar. Templates and other special
  // names ('?' or '$') are kept as they are written.
  qstring name;
  const qstring scopes(body, end);
  if (scopes.find_first_of("?$") != qstring::npos) {
    *out = scopes;
    return true;
  }
  qvector<qstring> parts;
  for (size_t from = 0;;) {
    const size_t at = scopes.find('@', from);
    parts.push_back(scopes.substr(from, at == qstring::npos ? qstring::npos : at - from));
    // An empty scope, as in "@foo", is no valid name.
    if (parts.back().empty()) return false;
    if (at == qstring::npos) break;
    from = at + 1;
  }
  // Counts down from the size to 1 and indexes with `i - 1`, as an unsigned counter cannot go
  // below 0: the parts "bar", "foo" are joined as "foo", then "foo::bar".
  for (size_t i = parts.size(); i > 0; --i) {
    if (!name.empty()) name += "::";
    name += parts[i - 1];
  }
  *out = name;
  return !name.empty();
}
