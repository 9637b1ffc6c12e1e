#include "classes/rtti_classes.hpp"

#include <set>

#include "classes/class_store.hpp"
#include "classes/rtti_data.hpp"
#include "classes/rtti_itanium.hpp"
#include "classes/rtti_msvc.hpp"
#include "classes/rtti_sizes.hpp"
#include "classes/vtable_struct.hpp"
#include "core/helpers.hpp"

namespace {

// How often the wait box shows the progress.
constexpr size_t progress_step = 64;
// Hierarchies deeper than this are taken as damaged records (a base that contains itself).
constexpr int max_hierarchy_depth = 64;

// A structure name for a C++ class name: blanks dropped ("pair<int, int>"), the dot that
// separates structure and member replaced.
qstring struc_name_for(const qstring &class_name) {
  qstring name;
  for (char c : class_name) {
    if (c == ' ') continue;
    name.push_back(c == '.' ? '_' : c);
  }
  return name;
}

// The class's structure: the user's own when one has the name, else a new one at the end of
// the list. A name that a label holds gets a trailing underscore.
tid_t class_structure(const qstring &class_name) {
  const qstring name = struc_name_for(class_name);
  tid_t id = get_struc_id(name.c_str());
  if (id != BADADDR) return id;
  id = add_struc(BADADDR, name.c_str(), false);
  if (id == BADADDR) id = get_struc_id((name + "_").c_str());
  if (id == BADADDR) id = add_struc(BADADDR, (name + "_").c_str(), false);
  return id;
}

// The slots of the table at address_point, up to the first dword that is no function.
qvector<ea_t> table_slots(ea_t address_point) {
  qvector<ea_t> slots;
  for (ea_t ea = address_point;; ea += 4) {
    uint32 value = 0;
    if (!read_dword(ea, &value) || !points_to_function(value)) break;
    slots.push_back(value);
  }
  return slots;
}

class rtti_builder_t {
 public:
  explicit rtti_builder_t(const rtti_model_t &model) : model_(model) {}

  rtti_summary_t run() {
    show_wait_box("Classes from RTTI");
    // Every class's structure first, so that parents exist when their children are recorded.
    for (const auto &[type, cls] : model_.classes) structures_[type] = class_structure(cls.name);
    note_record_starts();
    size_t done = 0;
    for (const auto &[type, cls] : model_.classes) {
      if (done % progress_step == 0)
        replace_wait_box("Classes from RTTI: %d of %d", int(done), int(model_.classes.size()));
      if (wasBreak()) break;
      build_class(cls);
      ++done;
    }
    hide_wait_box();
    return summary_;
  }

 private:
  void build_class(const rtti_class_t &cls) {
    const tid_t id = structures_[cls.type];
    struc_t *sptr = get_struc(id);
    if (sptr == nullptr) return;
    ea_t primary = BADADDR;
    for (const rtti_table_t &table : cls.tables) {
      if (table.construction) {
        build_construction_table(cls, table);
        continue;
      }
      const tid_t vt = build_table(cls, table);
      if (table.subobject == 0 && primary == BADADDR) primary = table.address_point;
      if (vt != BADADDR) type_table_pointer(sptr, table.subobject, vt, cls, table);
    }
    note_bases(cls, id);
    size_structure(cls, id);
    record_class(cls, id, primary);
  }

  // The class structure spans the size its objects are allocated with: a member "end" at the
  // last byte, as for a class whose size its records give. A structure already as long, or
  // longer, keeps its size; a union is the user's own. Allocations of several sizes give the
  // smallest, sizeof being what "new" asks for and the larger ones objects with storage after
  // them (or code misread), and say so.
  void size_structure(const rtti_class_t &cls, tid_t id) {
    if (cls.allocated.empty()) return;
    const uint32 size = *cls.allocated.begin();
    if (cls.allocated.size() > 1) print("%s\n", size_conflict_text(cls).c_str());
    struc_t *sptr = get_struc(id);
    if (sptr == nullptr || sptr->is_union() || get_struc_size(sptr) >= size) return;
    if (add_struc_member(sptr, "end", size - 1, byteflag(), nullptr, 1) != STRUC_ERROR_MEMBER_OK &&
        add_struc_member(sptr, nullptr, size - 1, byteflag(), nullptr, 1) != STRUC_ERROR_MEMBER_OK)
      return;
    ++summary_.sized;
  }

  // "three: allocated with 12 and 16 bytes, sized 12"
  static qstring size_conflict_text(const rtti_class_t &cls) {
    qstring sizes;
    size_t i = 0;
    for (uint32 size : cls.allocated) {
      if (i > 0) sizes += i + 1 == cls.allocated.size() ? " and " : ", ";
      sizes += qformat("%u", size);
      ++i;
    }
    return qformat("%s: allocated with %s bytes, sized %u", cls.name.c_str(), sizes.c_str(),
                   *cls.allocated.begin());
  }

  // "bases: one at 0x0, two at 0x8, virtual three": where the class holds its bases, in the
  // class structure's comment, unless the user has commented the structure.
  void note_bases(const rtti_class_t &cls, tid_t id) const {
    if (cls.bases.empty()) return;
    char existing[MAXSTR];
    const qstring text = bases_text(cls);
    if (get_struc_cmt(id, false, existing, sizeof(existing)) > 0 && text != existing) return;
    set_struc_cmt(id, text.c_str(), false);
  }

  qstring bases_text(const rtti_class_t &cls) const {
    qstring text = "bases:";
    for (size_t i = 0; i < cls.bases.size(); ++i) {
      const rtti_base_t &base = cls.bases[i];
      const rtti_class_t *base_class = model_.find(base.type);
      const qstring name = base_class != nullptr ? base_class->name : qformat("%08X", base.type);
      text += i == 0 ? " " : ", ";
      text +=
          base.is_virtual ? "virtual " + name : qformat("%s at 0x%X", name.c_str(), base.offset);
    }
    return text;
  }

  // The table structure of one table: "<class>_VT" for the primary table, "<class>_<base>_VT"
  // for the table of the base subobject at the table's offset.
  tid_t build_table(const rtti_class_t &cls, const rtti_table_t &table) {
    const qstring name = struc_name_for(cls.name) + table_suffix(cls, table);
    const tid_t vt = build_vtable_struct(table.address_point, name.c_str(), BADADDR, nullptr,
                                         table_end(table.address_point));
    if (vt != BADADDR) ++summary_.tables;
    return vt;
  }

  void build_construction_table(const rtti_class_t &cls, const rtti_table_t &table) {
    const qstring name =
        struc_name_for(cls.name) + "_in_" + struc_name_for(table.served_base) + "_VT";
    if (build_vtable_struct(table.address_point, name.c_str(), BADADDR, nullptr,
                            table_end(table.address_point)) != BADADDR)
      ++summary_.tables;
  }

  // Where the records lie that no table runs into: every type record, and the dword before
  // each table's address point (the typeinfo or the locator pointer).
  void note_record_starts() {
    for (const auto &[type, cls] : model_.classes) {
      record_starts_.insert(type);
      for (const rtti_table_t &table : cls.tables) record_starts_.insert(table.address_point - 4);
    }
  }

  // A table ends where the next record begins; the next class's typeinfo object is no part of
  // it, though its pointers look like slots.
  ea_t table_end(ea_t address_point) const {
    auto next = record_starts_.upper_bound(address_point);
    return next == record_starts_.end() ? BADADDR : *next;
  }

  qstring table_suffix(const rtti_class_t &cls, const rtti_table_t &table) const {
    if (table.subobject == 0) return "_VT";
    const rtti_class_t *served = served_class(cls, table.subobject, primary_table(cls), 0);
    if (served != nullptr) return "_" + struc_name_for(served->name) + "_VT";
    return qformat("_VT_%X", uint32(table.subobject));
  }

  static ea_t primary_table(const rtti_class_t &cls) {
    for (const rtti_table_t &table : cls.tables)
      if (table.subobject == 0 && !table.construction) return table.address_point;
    return BADADDR;
  }

  // The base, direct or not, whose table pointer lies at `subobject` in the class: a base
  // with a table of its own at that offset, the outermost one when bases share a pointer. A
  // virtual base is placed by the entry of the class's primary table that holds its offset.
  const rtti_class_t *served_class(const rtti_class_t &cls, int32 subobject, ea_t primary,
                                   int depth) const {
    if (depth > max_hierarchy_depth) return nullptr;
    for (const rtti_base_t &base : cls.bases) {
      const rtti_class_t *base_class = model_.find(base.type);
      int32 at = base.offset;
      if (base_class == nullptr || (base.is_virtual && !virtual_base_offset(base, primary, &at)))
        continue;
      if (subobject < at) continue;
      if (subobject == at && primary_table(*base_class) != BADADDR) return base_class;
      const rtti_class_t *deeper =
          served_class(*base_class, subobject - at, at == 0 ? primary : BADADDR, depth + 1);
      if (deeper != nullptr) return deeper;
    }
    return nullptr;
  }

  static bool virtual_base_offset(const rtti_base_t &base, ea_t primary, int32 *at) {
    uint32 value = 0;
    if (primary == BADADDR || base.offset_slot >= 0 ||
        !read_dword(primary + ea_t(base.offset_slot), &value))
      return false;
    *at = int32(value);
    return true;
  }

  // The base that shares the class's primary table pointer.
  const rtti_class_t *primary_base(const rtti_class_t &cls) const {
    for (const rtti_base_t &base : cls.bases)
      if (!base.is_virtual && base.offset == 0) return model_.find(base.type);
    return nullptr;
  }

  // The class's table pointer at the subobject's offset, typed with the table structure; a
  // member the user made there is left as it is.
  static void type_table_pointer(struc_t *sptr, int32 subobject, tid_t vt, const rtti_class_t &cls,
                                 const rtti_table_t &table) {
    const qstring vt_name = get_struc_name(vt);
    if (subobject == 0) {
      const member_t *first = get_member(sptr, 0);
      if (first == nullptr || get_member_name(first->id) == "VT")
        set_vtable_member(sptr, vt_name.c_str());
      return;
    }
    if (subobject < 0 || get_member(sptr, ea_t(subobject)) != nullptr) return;
    // "W_B_VT" gives the member "VT_B".
    qstring member = "VT_" + vt_name;
    const qstring prefix = "VT_" + struc_name_for(cls.name) + "_";
    if (member.find(prefix) == 0) member = "VT_" + member.substr(prefix.size());
    if (member.size() > 3 && member.compare(member.size() - 3, 3, "_VT") == 0)
      member.resize(member.size() - 3);
    if (add_struc_member(sptr, member.c_str(), ea_t(subobject), dwrdflag(), nullptr, 4) !=
        STRUC_ERROR_MEMBER_OK)
      return;
    member_t *m = get_member(sptr, ea_t(subobject));
    const typestring pointer = make_pointer(numbered_type_ref(vt_name.c_str()));
    if (m != nullptr)
      set_member_tinfo(idati, sptr, m, 0, pointer.u_str(), nullptr, SET_MEMTI_COMPATIBLE);
  }

  void record_class(const rtti_class_t &cls, tid_t id, ea_t primary) {
    const qvector<ea_t> functions = defined_functions(cls);
    const bool stored = add_class_with(id, [&](class_info_t *ci) {
      if (ci->vtable == BADADDR) ci->vtable = primary;
      class_functions_appender_t appender(ci);
      for (ea_t f : functions) appender.add(f);
      add_parents(cls, ci);
    });
    if (!stored) return;
    ++summary_.classes;
    summary_.functions += int(functions.size());
  }

  void add_parents(const rtti_class_t &cls, class_info_t *ci) const {
    for (const rtti_base_t &base : cls.bases) {
      auto it = structures_.find(base.type);
      if (it == structures_.end() || it->second == BADADDR) continue;
      bool listed = false;
      for (uval_t p : ci->parents) listed = listed || p == it->second;
      if (!listed && ci->parents.size() < max_class_list_entries) ci->parents.push_back(it->second);
    }
  }

  // The slots a class's tables hold that the tables of the bases they serve do not hold at the
  // same position: the class's own virtual functions and its overriders.
  qvector<ea_t> defined_functions(const rtti_class_t &cls) {
    qvector<ea_t> defined;
    std::set<ea_t> seen;
    for (const rtti_table_t &table : cls.tables) {
      if (table.construction) continue;
      const qvector<ea_t> &slots = slots_of(table.address_point);
      const qvector<ea_t> inherited = served_base_slots(cls, table.subobject);
      for (size_t i = 0; i < slots.size(); ++i) {
        if (i < inherited.size() && inherited[i] == slots[i]) continue;
        if (seen.insert(slots[i]).second) defined.push_back(slots[i]);
      }
    }
    return defined;
  }

  qvector<ea_t> served_base_slots(const rtti_class_t &cls, int32 subobject) {
    const rtti_class_t *base_class =
        subobject == 0 ? primary_base(cls) : served_class(cls, subobject, primary_table(cls), 0);
    if (base_class == nullptr) return {};
    for (const rtti_table_t &table : base_class->tables)
      if (table.subobject == 0 && !table.construction) return slots_of(table.address_point);
    return {};
  }

  // A table's slots, read once: a base's table is read again for each class deriving from it.
  const qvector<ea_t> &slots_of(ea_t address_point) {
    auto it = slots_.find(address_point);
    if (it == slots_.end()) it = slots_.emplace(address_point, table_slots(address_point)).first;
    return it->second;
  }

  const rtti_model_t &model_;
  std::map<ea_t, tid_t> structures_;
  std::map<ea_t, qvector<ea_t>> slots_;  // address point -> the table's slots
  std::set<ea_t> record_starts_;
  rtti_summary_t summary_;
};

}  // namespace

rtti_summary_t build_rtti_classes(const rtti_model_t &model) { return rtti_builder_t(model).run(); }

bool classes_from_rtti() {
  rtti_model_t model;
  read_itanium_rtti(&model);
  read_msvc_rtti(&model);
  find_allocation_sizes(&model);
  for (const qstring &problem : model.problems) print("%s\n", problem.c_str());
  const rtti_summary_t summary = build_rtti_classes(model);
  print("%d classes, %d tables, %d functions, %d sized\n", summary.classes, summary.tables,
        summary.functions, summary.sized);
  return true;
}
