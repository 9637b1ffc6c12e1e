#include "classes/rtti_itanium.hpp"

#include <set>
#include <utility>

#include "classes/rtti_data.hpp"

namespace {

enum class typeinfo_kind { plain, single, multiple };

// The runtime's tables for the three typeinfo classes; a typeinfo's first dword points two
// dwords into one of them.
const char *const runtime_tables[] = {
    "_ZTVN10__cxxabiv117__class_type_infoE",
    "_ZTVN10__cxxabiv120__si_class_type_infoE",
    "_ZTVN10__cxxabiv121__vmi_class_type_infoE",
};

constexpr size_t max_type_name = 1024;
constexpr uint32 max_bases = 4096;
// Offsets to top and virtual-base offsets are small: a subobject lies inside its object.
constexpr int32 max_subobject_offset = 1 << 24;
// How far before a table's address point its group's label may lie.
constexpr ea_t max_label_distance = 1024;

struct typeinfo_candidate_t {
  ea_t ea = BADADDR;
  qstring name;
};

// The runtime's typeinfo table pointers the database names; empty for a database that names
// none of them (then every plausible typeinfo is taken).
std::set<uint32> named_runtime_vptrs() {
  std::set<uint32> vptrs;
  for (const char *name : runtime_tables) {
    const ea_t ea = get_name_ea(BADADDR, name);
    if (ea != BADADDR) vptrs.insert(uint32(ea + 8));
  }
  return vptrs;
}

// Every [vptr][pointer to a mangled type name] pair.
qvector<typeinfo_candidate_t> find_typeinfo_candidates(const dword_image_t &image) {
  const std::set<uint32> vptrs = named_runtime_vptrs();
  qvector<typeinfo_candidate_t> found;
  uint32 previous = 0;
  ea_t previous_ea = BADADDR;
  image.for_each([&](ea_t ea, uint32 value) {
    if (previous_ea != BADADDR && previous_ea + 4 == ea &&
        (vptrs.empty() || vptrs.count(previous) != 0)) {
      qstring mangled, name;
      if (read_c_string(value, max_type_name, &mangled) &&
          demangle_type_name(mangled.c_str(), &name))
        found.push_back({previous_ea, std::move(name)});
    }
    previous = value;
    previous_ea = ea;
    return true;
  });
  return found;
}

class itanium_reader_t {
 public:
  explicit itanium_reader_t(rtti_model_t *model) : model_(model) {}

  void run() {
    const qvector<typeinfo_candidate_t> candidates = find_typeinfo_candidates(image_);
    for (const typeinfo_candidate_t &c : candidates) known_.insert(c.ea);
    for (const typeinfo_candidate_t &c : candidates) read_typeinfo(c);
    find_tables();
  }

 private:
  typeinfo_kind kind_of(const typeinfo_candidate_t &c) const {
    uint32 third = 0, count = 0, first_base = 0;
    if (!read_dword(c.ea + 8, &third)) return typeinfo_kind::plain;
    if (known_.count(third) != 0) return typeinfo_kind::single;
    if (read_dword(c.ea + 12, &count) && count >= 1 && count <= max_bases &&
        read_dword(c.ea + 16, &first_base) && known_.count(first_base) != 0)
      return typeinfo_kind::multiple;
    return typeinfo_kind::plain;
  }

  void read_typeinfo(const typeinfo_candidate_t &c) {
    rtti_class_t cls;
    cls.type = c.ea;
    cls.name = c.name;
    ea_t end = c.ea + 8;
    switch (kind_of(c)) {
      case typeinfo_kind::plain:
        break;
      case typeinfo_kind::single: {
        uint32 base = 0;
        read_dword(c.ea + 8, &base);
        cls.bases.push_back({base, 0, false});
        end = c.ea + 12;
        break;
      }
      case typeinfo_kind::multiple:
        if (!read_bases(c, &cls, &end)) return;
        break;
    }
    extents_[c.ea] = end;
    model_->classes[c.ea] = std::move(cls);
  }

  bool read_bases(const typeinfo_candidate_t &c, rtti_class_t *cls, ea_t *end) {
    uint32 count = 0;
    read_dword(c.ea + 12, &count);
    for (uint32 i = 0; i < count; ++i) {
      const ea_t entry = c.ea + 16 + 8 * ea_t(i);
      uint32 base = 0, offset_flags = 0;
      if (entry < c.ea || !read_dword(entry, &base) || !read_dword(entry + 4, &offset_flags) ||
          known_.count(base) == 0) {
        model_->problems.push_back(
            qformat("%08X: typeinfo for %s: base %u of %u unreadable, class skipped", c.ea,
                    c.name.c_str(), i + 1, count));
        return false;
      }
      const int32 offset = int32(offset_flags) >> 8;
      if ((offset_flags & 1) != 0)
        cls->bases.push_back({base, 0, true, offset});
      else
        cls->bases.push_back({base, offset, false, 0});
    }
    *end = c.ea + 16 + 8 * ea_t(count);
    return true;
  }

  // Inside a typeinfo object a dword equal to another typeinfo's address is a base pointer,
  // not a table's typeinfo slot.
  bool inside_typeinfo(ea_t ea) const {
    auto it = extents_.upper_bound(ea);
    if (it == extents_.begin()) return false;
    --it;
    return ea >= it->first && ea < it->second;
  }

  // [offset to top][typeinfo][first slot, a function]: a table of that typeinfo's class.
  void find_tables() {
    if (model_->classes.empty()) return;
    // Most dwords are no typeinfo address; the range of those there are tells cheaply.
    const ea_t lowest = model_->classes.begin()->first, highest = model_->classes.rbegin()->first;
    uint32 previous = 0;
    ea_t previous_ea = BADADDR;
    image_.for_each([&](ea_t ea, uint32 value) {
      const int32 to_top = int32(previous);
      if (previous_ea + 4 == ea && value >= lowest && value <= highest &&
          model_->classes.count(value) != 0 && !inside_typeinfo(ea) && to_top <= 0 &&
          to_top > -max_subobject_offset)
        add_table(value, ea + 4, -to_top);
      previous = value;
      previous_ea = ea;
      return true;
    });
  }

  void add_table(ea_t type, ea_t address_point, int32 subobject) {
    uint32 first_slot = 0;
    if (!read_dword(address_point, &first_slot) || !points_to_function(first_slot)) return;
    rtti_table_t table;
    table.address_point = address_point;
    table.subobject = subobject;
    note_construction_table(type, &table);
    model_->classes[type].tables.push_back(table);
    previous_ = table;
    previous_type_ = type;
  }

  // Construction tables ("construction vtable for B-in-D") hold B's typeinfo; only their labels
  // tell them from B's own table. The label is at the start of the table group, and a group's
  // later tables (B's secondary ones) may lie far after it: a table with no label between it and
  // the table before, of the same class, belongs to that one's group and is what that one is.
  void note_construction_table(ea_t type, rtti_table_t *table) const {
    const ea_t ap = table->address_point;
    for (ea_t label = ap - 8; label < ap && ap - label <= max_label_distance; label -= 4) {
      if (previous_.address_point != BADADDR && label < previous_.address_point) {
        if (previous_type_ == type) {
          table->construction = previous_.construction;
          table->served_base = previous_.served_base;
        }
        return;
      }
      if (!has_user_name(getFlags(label))) continue;
      const qstring text = demangle_name(get_name_str(label).c_str(), 0);
      const char prefix[] = "construction vtable for ";
      if (text.find(prefix) != 0) return;
      table->construction = true;
      const size_t in = text.rfind("-in-");
      if (in != qstring::npos) table->served_base = text.substr(in + 4);
      return;
    }
  }

  rtti_model_t *model_;
  const dword_image_t image_;
  std::set<ea_t> known_;
  std::map<ea_t, ea_t> extents_;  // typeinfo start -> end
  rtti_table_t previous_;         // the table found last, in address order
  ea_t previous_type_ = BADADDR;
};

}  // namespace

void read_itanium_rtti(rtti_model_t *model) { itanium_reader_t(model).run(); }
