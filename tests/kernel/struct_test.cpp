// Structures and members: list order and indices, member placement, unions, retyping in
// both modes, names, and the notifications the plug-in hooks.
#include <cstring>
#include <vector>

#include "kernel_fixture.hpp"
#include "name.hpp"
#include "struct.hpp"
#include "typeinf.hpp"

namespace {

// One recorded notification. The member id and the offset stay BADADDR when the notification is of
// a kind that record_event doesn't unpack; the offset is filled for deletions only.
struct event {
  int code;
  tid_t member;
  ea_t offset;
};

// Notification callback: ud is the vector given when hooking, and one entry is appended for each
// call, so the vector keeps the order of the events. The variable arguments depend on the code, so
// they may be read only after the code is known.
int idaapi record_event(void *ud, int code, va_list va) {
  auto *events = static_cast<std::vector<event> *>(ud);
  event e{code, BADADDR, BADADDR};
  if (code == idb_event::struc_member_created || code == idb_event::struc_member_changed ||
      code == idb_event::struc_member_renamed) {
    // The structure pointer comes first. It is read and dropped because va_arg takes arguments
    // strictly in order; without this the member pointer could not be reached.
    va_arg(va, struc_t *);
    e.member = va_arg(va, member_t *)->id;
  } else if (code == idb_event::struc_member_deleted) {
    // A deletion passes the member's id and offset as plain values instead of a member_t pointer,
    // so it needs a branch of its own.
    va_arg(va, struc_t *);
    e.member = va_arg(va, tid_t);
    e.offset = va_arg(va, ea_t);
  }
  events->push_back(e);
  return 0;
}

class struct_test : public kernel_test {
 protected:
  // BADADDR as the index appends the structure to the end of the list.
  struc_t *make(const char *name, bool is_union = false) {
    return get_struc(add_struc(BADADDR, name, is_union));
  }
  // Size 4 makes a dword member, any other size a byte member, so a size of 8 gives eight bytes
  // and not a qword. The error code is reduced to success or failure; tests that care which error
  // it is call add_struc_member themselves.
  static bool add(struc_t *s, const char *name, ea_t off, asize_t size) {
    return add_struc_member(s, name, off, size == 4 ? dwrdflag() : byteflag(), nullptr, size) ==
           STRUC_ERROR_MEMBER_OK;
  }
};

}  // namespace

TEST_F(struct_test, indices_are_dense_and_shift_on_insert) {
  tid_t a = add_struc(BADADDR, "A");
  tid_t c = add_struc(BADADDR, "C");
  // Index 1 puts B before C, so C moves from index 1 to 2 and the list reads A, B, C.
  tid_t b = add_struc(1, "B");
  ASSERT_NE(b, BADADDR);
  EXPECT_EQ(get_struc_qty(), 3u);
  EXPECT_EQ(get_struc_by_idx(0), a);
  EXPECT_EQ(get_struc_by_idx(1), b);
  EXPECT_EQ(get_struc_idx(c), 2u);
  EXPECT_EQ(get_next_struc_idx(2), BADADDR);
  EXPECT_EQ(get_struc_by_idx(3), BADADDR);
  for (tid_t id : {a, b, c}) {
    EXPECT_FALSE(isEnabled(id)) << "ids are never addresses of the database";
    EXPECT_GE(id, 0xFF000000u);
  }
  EXPECT_EQ(add_struc(BADADDR, "A"), BADADDR) << "names are unique";
  EXPECT_EQ(add_struc(BADADDR, "bad name"), BADADDR);
  // Deleting A closes the gap: B goes from index 1 to 0, while the ids of B and C keep working.
  ASSERT_TRUE(del_struc(get_struc(a)));
  EXPECT_EQ(get_struc(a), nullptr) << "the structure looked up last, then deleted";
  EXPECT_EQ(get_struc_idx(b), 0u);
  EXPECT_EQ(get_struc_id("C"), c);
  EXPECT_EQ(get_struc_id("A"), BADADDR);
}

TEST_F(struct_test, members_refuse_occupied_offsets_and_taken_names) {
  struc_t *s = make("S");
  ASSERT_TRUE(add(s, "a", 0, 4));
  ASSERT_TRUE(add(s, "c", 8, 4));
  // Tried in order on a structure with a at 0..3 and c at 8..11. The cases with bad names use the
  // free offset 4, so only the name can be at fault. The good case comes last because it fills
  // 4..7 and would turn the others into offset errors.
  struct {
    const char *name;
    ea_t off;
    asize_t size;
    struc_error_t result;
  } cases[] = {
      {"x", 2, 1, STRUC_ERROR_MEMBER_OFFSET},  // inside a
      {"x", 6, 4, STRUC_ERROR_MEMBER_OFFSET},  // runs into c
      {"a", 4, 4, STRUC_ERROR_MEMBER_NAME},   {"Shape::a", 4, 4, STRUC_ERROR_MEMBER_NAME},
      {"b", 4, 4, STRUC_ERROR_MEMBER_OK},
  };
  for (const auto &c : cases)
    EXPECT_EQ(add_struc_member(s, c.name, c.off, dwrdflag(), nullptr, c.size), c.result) << c.name;
  // Leaves a hole from 0xC to 0x1B. The size counts the hole: the last member starts at 0x1C and
  // is 1 byte long, giving 0x1D.
  ASSERT_EQ(add_struc_member(s, nullptr, 0x1C, byteflag(), nullptr, 1), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_member_name(get_member(s, 0x1C)->id), "field_1C");
  EXPECT_EQ(get_struc_size(s), 0x1Du);
  EXPECT_EQ(get_member(s, 5)->soff, 4u) << "the member covering an offset";
  EXPECT_EQ(get_member(s, 0x10), nullptr);
  EXPECT_EQ(get_struc_next_offset(s, 4), 8u);
  EXPECT_EQ(get_struc_last_offset(s), 0x1Cu);
  // The refused rename must leave the member usable, since the next line renames it again.
  EXPECT_FALSE(set_member_name(s, 4, "c"));
  ASSERT_TRUE(set_member_name(s, 4, "middle"));
  char full[64];
  ASSERT_GT(get_member_fullname(get_member(s, 4)->id, full, sizeof(full)), 0);
  EXPECT_STREQ(full, "S.middle");
  struc_t *owner = nullptr;
  EXPECT_EQ(get_member_by_fullname("S.middle", &owner), get_member(s, 4));
  EXPECT_EQ(owner, s);
}

// A member added without a name is called after its offset in upper-case hexadecimal, every
// digit of a 32-bit offset included.
TEST_F(struct_test, nameless_members_are_named_after_their_offset) {
  struc_t *s = get_struc(add_struc(BADADDR, "Offsets"));
  ASSERT_NE(s, nullptr);
  // 0xF and 0x10 show that digits are neither padded nor cut. The last two offsets lie on either
  // side of the sign bit, so a conversion through a signed number would show.
  const struct {
    ea_t off;
    const char *name;
  } cases[] = {
      {0, "field_0"},
      {0xF, "field_F"},
      {0x10, "field_10"},
      {0xABC, "field_ABC"},
      {0x12345, "field_12345"},
      {0x7FFFFFF0, "field_7FFFFFF0"},
      {0xFFFFFFF0, "field_FFFFFFF0"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(add_struc_member(s, nullptr, c.off, byteflag(), nullptr, 1), STRUC_ERROR_MEMBER_OK)
        << c.name;
    EXPECT_EQ(get_member_name(get_member(s, c.off)->id), c.name);
  }
}

TEST_F(struct_test, union_members_are_known_by_their_numbers) {
  struc_t *u = make("U", true);
  // Checks two things at once: the flag is set in props, and its value is 0x2.
  ASSERT_TRUE(u->is_union() && (u->props & SF_UNION) == 0x2);
  ASSERT_TRUE(add(u, "i", 0, 4));
  ASSERT_TRUE(add(u, "c", 16, 1));  // the offset of a union member is ignored
  // The third member, so its number is 2 and its made-up name is field_2, although the offset
  // passed is 0. Its 8 bytes also make it the largest member, which sets the size of the union.
  ASSERT_EQ(add_struc_member(u, nullptr, 0, byteflag(), nullptr, 8), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(u->memqty, 3u);
  for (size_t i = 0; i < u->memqty; ++i) {
    EXPECT_EQ(u->members[i].soff, i) << "soff is the member's number";
    EXPECT_EQ(u->members[i].get_soff(), 0u) << "every member starts at byte 0";
    EXPECT_TRUE(u->members[i].unimem());
  }
  EXPECT_EQ(get_member_name(u->members[2].id), "field_2");
  EXPECT_EQ(get_member_name(get_member(u, 1)->id), "c") << "get_member takes the number";
  EXPECT_EQ(get_member(u, 3), nullptr);
  EXPECT_EQ(get_max_offset(u), 3u) << "the member count";
  EXPECT_EQ(get_struc_size(u), 8u) << "the largest member";
  EXPECT_EQ(get_member_size(get_member_by_name(u, "c")), 1u);
  EXPECT_EQ(get_member_size(get_member(u, 2)), 8u);
  EXPECT_EQ(get_struc_first_offset(u), 0u);
  EXPECT_EQ(get_struc_next_offset(u, 0), 1u);
  EXPECT_EQ(get_struc_last_offset(u), 2u);
  EXPECT_EQ(get_struc_next_offset(u, 2), BADADDR);
  EXPECT_EQ(get_struc_prev_offset(u, 2), 1u);

  // Calls by offset take the number; deleting a member renumbers those after it.
  ASSERT_TRUE(set_member_name(u, 1, "ch"));
  ASSERT_TRUE(set_member_type(u, 1, wordflag(), nullptr, 2));
  EXPECT_EQ(get_member_size(get_member_by_name(u, "ch")), 2u);
  // With number 0 gone, ch moves from 1 to 0 and field_2 from 2 to 1, so the next member added
  // gets number 2.
  ASSERT_TRUE(del_struc_member(u, 0));
  ASSERT_EQ(u->memqty, 2u);
  EXPECT_EQ(get_member_name(get_member(u, 0)->id), "ch");
  EXPECT_EQ(get_member(u, 1)->soff, 1u);
  ASSERT_TRUE(add(u, "last", 0, 4));
  EXPECT_EQ(get_member_by_name(u, "last")->soff, 2u);
  // The end of the range is exclusive: numbers 0 and 1 go, and last moves from 2 to 0. The union
  // shrinks from 8 bytes to 4, because the 8-byte member is among those deleted.
  EXPECT_TRUE(del_struc_members(u, 0, 2));
  ASSERT_EQ(u->memqty, 1u);
  EXPECT_EQ(get_member_name(get_member(u, 0)->id), "last");
  EXPECT_EQ(get_struc_size(u), 4u);
  EXPECT_EQ(get_max_offset(u), 1u);
}

TEST_F(struct_test, embedded_structures_and_their_structure_lookup) {
  struc_t *inner = make("Inner");
  ASSERT_TRUE(add(inner, "x", 0, 4));
  ASSERT_TRUE(add(inner, "y", 4, 4));
  struc_t *outer = make("Outer");
  opinfo_t oi;
  oi.tid = inner->id;
  EXPECT_EQ(add_struc_member(outer, "bad", 0, struflag(), &oi, 6), STRUC_ERROR_MEMBER_STRUCT)
      << "not a whole number of the embedded structure";
  // A structure can't contain itself; the id is that of the structure being extended.
  oi.tid = outer->id;
  EXPECT_EQ(add_struc_member(outer, "self", 0, struflag(), &oi, 0), STRUC_ERROR_MEMBER_STRUCT);
  oi.tid = inner->id;
  // Size 0 stands for the size of the embedded structure, here 4 + 4 = 8 bytes.
  ASSERT_EQ(add_struc_member(outer, "in", 4, struflag(), &oi, 0), STRUC_ERROR_MEMBER_OK);
  member_t *m = get_member(outer, 4);
  EXPECT_EQ(get_member_size(m), 8u);
  EXPECT_EQ(get_sptr(m), inner);
  opinfo_t back;
  ASSERT_TRUE(retrieve_member_info(m, &back));
  EXPECT_EQ(back.tid, inner->id);
  EXPECT_EQ(get_sptr(get_member(inner, 0)), nullptr);
}

TEST_F(struct_test, set_member_tinfo_compatible_and_destructive) {
  struc_t *s = make("T");
  ASSERT_TRUE(add(s, "a", 0, 4));
  ASSERT_TRUE(add(s, "b", 4, 4));
  ASSERT_TRUE(add(s, "c", 8, 4));
  // Type strings end with a zero byte. The type read back further down is compared without it.
  const type_t int_type[] = {BTF_INT32, 0};
  const type_t qword_type[] = {BTF_INT64, 0};
  const type_t char_type[] = {BTF_CHAR, 0};
  // Compatible: only a type of the member's size.
  EXPECT_TRUE(
      set_member_tinfo(idati, s, get_member(s, 0), 0, int_type, nullptr, SET_MEMTI_COMPATIBLE));
  EXPECT_FALSE(
      set_member_tinfo(idati, s, get_member(s, 0), 0, qword_type, nullptr, SET_MEMTI_COMPATIBLE));
  EXPECT_FALSE(
      set_member_tinfo(idati, s, get_member(s, 0), 0, char_type, nullptr, SET_MEMTI_COMPATIBLE));
  qvector<uchar> type;
  ASSERT_TRUE(get_member_tinfo(get_member(s, 0), &type, nullptr));
  EXPECT_EQ(type, qvector<uchar>({BTF_INT32}));
  // Growing over b: refused without the destructive mode, b deleted with it.
  EXPECT_FALSE(set_member_tinfo(idati, s, get_member(s, 0), 0, qword_type, nullptr, 0));
  // The refused call must not have deleted anything on the way.
  EXPECT_EQ(s->memqty, 3u);
  std::vector<event> events;
  // Hooked only now, so the members added above leave no events and exactly two are expected.
  ASSERT_TRUE(hook_to_notification_point(HT_IDB, record_event, &events));
  // Taken before the retyping, because b no longer exists afterwards and its id is needed to check
  // the deletion event.
  tid_t b = get_member(s, 4)->id;
  EXPECT_TRUE(
      set_member_tinfo(idati, s, get_member(s, 0), 0, qword_type, nullptr, SET_MEMTI_MAY_DESTROY));
  // The vector is a local variable, so the hook must be gone before the test returns.
  unhook_from_notification_point(HT_IDB, record_event, &events);
  EXPECT_EQ(s->memqty, 2u);
  EXPECT_EQ(get_member_size(get_member(s, 0)), 8u);
  EXPECT_EQ(get_member(s, 8)->soff, 8u) << "c stays";
  // The overlapped member is reported as deleted before the retyped one is reported as changed.
  // The qword covers 0..7, so it swallows b at 4..7 but stops short of c at 8.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, idb_event::struc_member_deleted);
  EXPECT_EQ(events[0].member, b);
  EXPECT_EQ(events[0].offset, 4u);
  EXPECT_EQ(events[1].code, idb_event::struc_member_changed);
  EXPECT_EQ(events[1].member, get_member(s, 0)->id);
  // Shrinking is always possible outside the compatible mode.
  EXPECT_TRUE(set_member_tinfo(idati, s, get_member(s, 0), 0, char_type, nullptr, 0));
  EXPECT_EQ(get_member_size(get_member(s, 0)), 1u);
}

// A member typed by the name of a structure made in the structure list (directly or through a
// local typedef) holds that structure: the structure's local type is made from it.
TEST_F(struct_test, typedef_reference_to_a_listed_structure_makes_a_structure_member) {
  struc_t *inner = make("Inner");
  ASSERT_TRUE(add(inner, "x", 0, 4));
  ASSERT_TRUE(add(inner, "y", 4, 4));
  ASSERT_NE(get_named_type(idati, "Inner", NTF_TYPE, nullptr), 0) << "the structure's local type";
  // The alias refers to Inner by name only, so the second pass of the loop has to follow two names
  // to reach the structure.
  qtype alias = make_typedef_ref("Inner");
  ASSERT_TRUE(set_named_type(idati, "InnerAlias", NTF_TYPE, alias.c_str(), nullptr));
  for (const char *name : {"Inner", "InnerAlias"}) {
    SCOPED_TRACE(name);
    struc_t *s = make(qformat("Holder_%s", name).c_str());
    // Eight plain bytes, the size of Inner, because the compatible mode used below accepts only a
    // type of the member's size.
    ASSERT_TRUE(add(s, "m", 0, 8));
    qtype type = make_typedef_ref(name);
    ASSERT_TRUE(set_member_tinfo(idati, s, get_member(s, 0), 0, type.c_str(), nullptr,
                                 SET_MEMTI_COMPATIBLE));
    member_t *m = get_member(s, 0);
    // The retyping has to change the flags and the operand information too, not just store a type:
    // the member was made of bytes.
    EXPECT_TRUE(isStruct(m->flag));
    opinfo_t oi;
    ASSERT_TRUE(retrieve_member_info(m, &oi));
    EXPECT_EQ(oi.tid, inner->id);
    EXPECT_EQ(get_sptr(m), inner);
  }
}

TEST_F(struct_test, notifications_for_member_changes) {
  std::vector<event> events;
  // Made before hooking, so that only changes to members are recorded.
  struc_t *s = make("N");
  ASSERT_TRUE(hook_to_notification_point(HT_IDB, record_event, &events));
  EXPECT_FALSE(hook_to_notification_point(HT_IDB, record_event, &events)) << "hooked once";
  ASSERT_TRUE(add(s, "a", 0, 4));
  // Kept for the check of the deletion event, when the member can't be asked any more.
  tid_t a = get_member(s, 0)->id;
  ASSERT_TRUE(set_member_name(s, 0, "b"));
  ASSERT_TRUE(set_member_type(s, 0, byteflag(), nullptr, 2));
  ASSERT_TRUE(del_struc_member(s, 0));
  // Null user data still removes the hook that was set with &events, and the result 1 counts it.
  // The member added next must leave no trace in the vector.
  EXPECT_EQ(unhook_from_notification_point(HT_IDB, record_event, nullptr), 1);
  ASSERT_TRUE(add(s, "quiet", 0, 4));
  std::vector<int> codes;
  for (const event &e : events) codes.push_back(e.code);
  // Created, renamed, changed, deleted, in the order of the calls above. The numbers are written
  // out so that a renumbering of the enumeration fails here.
  EXPECT_EQ(codes, (std::vector<int>{17, 19, 20, 18}));
  EXPECT_EQ(events[0].member, a);
  EXPECT_EQ(events[3].member, a);
  EXPECT_EQ(events[3].offset, 0u);
}

TEST_F(struct_test, frames_are_outside_the_list) {
  ASSERT_TRUE(add_func(TEXT_START, TEXT_START + 0x10));
  func_t *f = get_func(TEXT_START);
  // The frame is a structure that get_struc finds by id, yet it has no index and doesn't count in
  // the quantity.
  tid_t frame = add_frame(f, 0x20);
  ASSERT_NE(frame, BADADDR);
  EXPECT_TRUE(is_frame(get_struc(frame)));
  EXPECT_EQ(get_struc(frame)->props & SF_FRAME, 0x40u);
  EXPECT_EQ(get_struc_idx(frame), BADADDR);
  EXPECT_EQ(get_struc_qty(), 0u);
  EXPECT_EQ(f->frame, frame);
}
