// The class store: the class list in "$ classes", the records in the structures' blobs, the
// cache of records read, and what happens when structures or blobs go missing.
#include "classes/class_store.hpp"

#include <algorithm>

#include "classes/class_blob.hpp"
#include "classes_fixture.hpp"

namespace {

constexpr char list_tag = 'A';

class class_store_test : public class_store_fixture {
 protected:
  static class_blob_t stored_blob(tid_t id) {
    size_t size = 0;
    void *blob = netnode(id).getblob(nullptr, &size, 0, 'm');
    if (blob == nullptr) return {};
    const uchar *bytes = static_cast<const uchar *>(blob);
    class_blob_t copy(bytes, bytes + size);
    qfree(blob);
    return copy;
  }
  static void store_blob(tid_t id, const class_blob_t &bytes) {
    ASSERT_TRUE(netnode(id).setblob(bytes.data(), bytes.size(), 0, 'm'));
  }
  // The structures of the list, in list order.
  static qvector<tid_t> listed() {
    qvector<tid_t> ids;
    for (uval_t i = first_class_index(); i != uval_t(-1); i = next_class_index(i))
      ids.push_back(class_struc_at(i));
    return ids;
  }
  static netnode list_node() { return netnode("$ classes"); }
  // One class more than the cache holds, listed in order; none of their records is cached.
  static qvector<tid_t> classes_past_the_cache() {
    qvector<tid_t> ids;
    for (size_t i = 0; i <= classes_cache_capacity; ++i) {
      ids.push_back(structure(qformat("c%u", unsigned(i)).c_str()));
      add_class(ids.back());
    }
    return ids;
  }
  // Reads all but the last of them, which fills the cache.
  static void fill_cache(const qvector<tid_t> &ids) {
    for (size_t i = 0; i < classes_cache_capacity; ++i) ASSERT_NE(find_class(ids[i]), nullptr);
  }
};

}  // namespace

TEST_F(class_store_test, a_new_class_is_stored_and_listed_once) {
  tid_t one = structure("one");
  EXPECT_EQ(class_count(), 0u);
  EXPECT_EQ(first_class_index(), uval_t(-1));
  EXPECT_EQ(last_class_index(), uval_t(-1));

  EXPECT_EQ(add_class(one), one);
  EXPECT_EQ(stored_blob(one), (class_blob_t{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
  EXPECT_EQ(list_node().altval(nodeidx_t(-1), list_tag), 1u);
  EXPECT_EQ(list_node().altval(0, list_tag), one + 1);

  // Adding it again changes nothing, also once its record is cached and changed.
  class_info_t *ci = find_class(one);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->tid, one);
  EXPECT_EQ(ci->vtable, BADADDR);
  ci->functions.push_back(TEXT_START);
  ASSERT_TRUE(save_class(ci));
  EXPECT_EQ(add_class(one), one);
  EXPECT_EQ(listed(), qvector<tid_t>{one});
  EXPECT_EQ(find_class(one)->functions, qvector<ea_t>{TEXT_START});
}

TEST_F(class_store_test, only_structures_become_classes) {
  for (tid_t id : {BADADDR, tid_t(TEXT_START), tid_t(0)}) {
    EXPECT_EQ(add_class(id), BADADDR);
    EXPECT_EQ(netnode(id).blobsize(0, 'm'), 0u);
  }
  EXPECT_EQ(class_count(), 0u);
  EXPECT_EQ(find_class(BADADDR), nullptr);
}

TEST_F(class_store_test, records_are_read_once_and_kept) {
  tid_t one = structure("one");
  add_class(one);
  class_info_t *first = find_class(one);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(find_class(one), first);

  first->vtable = DATA_START;
  first->functions = {TEXT_START + 0x40, TEXT_START};
  ASSERT_TRUE(save_class(first));
  // A new run reads the stored record.
  reset_classes();
  open_classes_node();
  class_info_t *again = find_class(one);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->vtable, DATA_START);
  EXPECT_EQ(again->functions, (qvector<ea_t>{TEXT_START + 0x40, TEXT_START}));
}

TEST_F(class_store_test, a_function_is_added_once) {
  class_info_t ci;
  ci.functions = {TEXT_START + 0x20};
  class_functions_appender_t functions(&ci);
  EXPECT_TRUE(functions.add(TEXT_START));
  EXPECT_FALSE(functions.add(TEXT_START));
  EXPECT_FALSE(functions.add(TEXT_START + 0x20));
  EXPECT_TRUE(functions.add(TEXT_START + 0x10));
  EXPECT_EQ(ci.functions, (qvector<ea_t>{TEXT_START + 0x20, TEXT_START, TEXT_START + 0x10}));
  ci.functions.resize(max_class_list_entries);
  EXPECT_FALSE(functions.add(TEXT_END));
  EXPECT_EQ(ci.functions.size(), max_class_list_entries);
}

// Short lists are walked and long ones looked up in a set made when the list grows long: a
// list that starts short and grows past that point, or starts long, keeps each address once.
TEST_F(class_store_test, a_function_is_added_once_to_short_and_long_lists) {
  for (size_t listed : {size_t(0), size_t(31), size_t(40)}) {
    SCOPED_TRACE(listed);
    class_info_t ci;
    for (size_t i = 0; i < listed; ++i) ci.functions.push_back(TEXT_START + ea_t(i) * 4);
    class_functions_appender_t functions(&ci);
    qvector<ea_t> expected = ci.functions;
    for (size_t i = 0; i < 60; ++i) {
      ea_t ea = TEXT_START + ea_t(i) * 2;  // among the listed ones, every other one
      bool fresh = std::find(expected.begin(), expected.end(), ea) == expected.end();
      EXPECT_EQ(functions.add(ea), fresh) << std::hex << ea;
      if (fresh) expected.push_back(ea);
    }
    for (ea_t ea : qvector<ea_t>(expected)) EXPECT_FALSE(functions.add(ea)) << std::hex << ea;
    EXPECT_EQ(ci.functions, expected);
  }
}

TEST_F(class_store_test, inserting_at_a_position) {
  tid_t a = structure("a"), b = structure("b"), c = structure("c"), d = structure("d");
  insert_class_at(a, uval_t(-1));
  insert_class_at(b, 0);
  insert_class_at(c, 1);
  insert_class_at(d, 100);
  EXPECT_EQ(listed(), (qvector<tid_t>{b, c, a, d}));
  EXPECT_EQ(class_count(), 4u);
  EXPECT_EQ(last_class_index(), 3u);
  EXPECT_EQ(next_class_index(3), uval_t(-1));
  EXPECT_EQ(class_struc_at(uval_t(-1)), BADADDR);
  EXPECT_EQ(class_struc_at(4), BADADDR);
  EXPECT_EQ(class_struc_at(1000), BADADDR);
}

TEST_F(class_store_test, deleted_structures_stay_listed) {
  tid_t kept = structure("kept"), cached = structure("cached"), gone = structure("gone");
  for (tid_t id : {kept, cached, gone}) add_class(id);
  class_info_t *ci = find_class(cached);
  ASSERT_NE(ci, nullptr);
  ASSERT_TRUE(del_struc(get_struc(cached)));
  ASSERT_TRUE(del_struc(get_struc(gone)));

  EXPECT_EQ(listed(), (qvector<tid_t>{kept, cached, gone}));
  // The structure's netnode went with it, and its blob: only a record read before stays.
  EXPECT_EQ(find_class(cached), ci);
  EXPECT_EQ(find_class(gone), nullptr);
  EXPECT_NE(find_class(kept), nullptr);
}

TEST_F(class_store_test, a_damaged_record_is_a_missing_class) {
  tid_t one = structure("one");
  add_class(one);
  class_blob_t cut = stored_blob(one);
  cut.pop_back();
  store_blob(one, cut);
  EXPECT_EQ(find_class(one), nullptr);

  // Adding it again gives it a new record; the list keeps its one entry.
  EXPECT_EQ(add_class(one), one);
  EXPECT_EQ(listed(), qvector<tid_t>{one});
  ASSERT_NE(find_class(one), nullptr);
  EXPECT_EQ(find_class(one)->vtable, BADADDR);
}

TEST_F(class_store_test, a_full_cache_reads_no_more_records) {
  const qvector<tid_t> ids = classes_past_the_cache();
  tid_t last = ids.back();
  class_info_t ci;
  ci.tid = last;
  ci.vtable = DATA_START;
  ci.functions = {TEXT_START};
  ASSERT_TRUE(save_class(&ci));
  const class_blob_t before = stored_blob(last);
  EXPECT_TRUE(class_cache_can_hold(last)) << "room left";
  EXPECT_FALSE(class_cache_can_hold(BADADDR));
  fill_cache(ids);

  EXPECT_TRUE(class_cache_can_hold(ids[0])) << "cached";
  EXPECT_FALSE(class_cache_can_hold(last)) << "full";
  EXPECT_EQ(find_class(last), nullptr);
  // The class is there all the same: adding it again must not wipe its record.
  EXPECT_EQ(add_class(last), last);
  EXPECT_EQ(stored_blob(last), before);
  EXPECT_EQ(class_count(), classes_cache_capacity + 1);
}

TEST_F(class_store_test, a_record_that_cannot_be_stored_leaves_the_blob) {
  tid_t one = structure("one");
  add_class(one);
  class_info_t *ci = find_class(one);
  ASSERT_NE(ci, nullptr);
  const class_blob_t before = stored_blob(one);
  ci->parents.assign(max_class_list_entries + 1, 1);
  EXPECT_FALSE(save_class(ci));
  EXPECT_EQ(stored_blob(one), before);
  class_info_t no_structure;
  EXPECT_FALSE(save_class(&no_structure));
  EXPECT_FALSE(save_class(nullptr));
}

TEST_F(class_store_test, no_list_before_the_node_is_opened) {
  reset_classes();
  EXPECT_EQ(class_count(), 0u);
  EXPECT_EQ(first_class_index(), uval_t(-1));
  EXPECT_EQ(class_struc_at(0), BADADDR);
  // Opening finds the list the database has.
  open_classes_node();
  tid_t one = structure("one");
  add_class(one);
  reset_classes();
  open_classes_node();
  EXPECT_EQ(listed(), qvector<tid_t>{one});
}

// Adding with a record: a new class is listed with the record the change makes of an empty
// one; a class already there has its own record changed, a damaged record is replaced, and
// each keeps one entry in the list.
TEST_F(class_store_test, adding_with_a_record_writes_it_once_and_lists_the_class_once) {
  const auto add_table = [](class_info_t *ci) { ci->vtable = DATA_START; };
  const auto add_function = [](class_info_t *ci) { ci->functions.push_back(TEXT_START + 0x10); };

  tid_t fresh = structure("fresh");
  ASSERT_TRUE(add_class_with(fresh, add_table));
  EXPECT_EQ(listed(), qvector<tid_t>{fresh});
  ASSERT_NE(find_class(fresh), nullptr);
  EXPECT_EQ(find_class(fresh)->vtable, DATA_START);
  EXPECT_TRUE(find_class(fresh)->functions.empty());

  // Already a class: its record changes, it is not listed again.
  ASSERT_TRUE(add_class_with(fresh, add_function));
  EXPECT_EQ(listed(), qvector<tid_t>{fresh});
  EXPECT_EQ(find_class(fresh)->vtable, DATA_START);
  EXPECT_EQ(find_class(fresh)->functions, qvector<ea_t>{TEXT_START + 0x10});

  // A damaged record is replaced by the new one; the entry stays single.
  tid_t damaged = structure("damaged");
  add_class(damaged);
  class_blob_t cut = stored_blob(damaged);
  cut.pop_back();
  store_blob(damaged, cut);
  ASSERT_TRUE(add_class_with(damaged, add_function));
  EXPECT_EQ(listed(), (qvector<tid_t>{fresh, damaged}));
  ASSERT_NE(find_class(damaged), nullptr);
  EXPECT_EQ(find_class(damaged)->vtable, BADADDR);
  EXPECT_EQ(find_class(damaged)->functions, qvector<ea_t>{TEXT_START + 0x10});

  // A record too long to store: the class is listed with an empty one, as add_class leaves it.
  tid_t crowded = structure("crowded");
  EXPECT_FALSE(add_class_with(
      crowded, [](class_info_t *ci) { ci->parents.assign(max_class_list_entries + 1, 1); }));
  EXPECT_EQ(listed(), (qvector<tid_t>{fresh, damaged, crowded}));
  ASSERT_NE(find_class(crowded), nullptr);
  EXPECT_TRUE(find_class(crowded)->parents.empty());

  EXPECT_FALSE(add_class_with(tid_t(TEXT_START), add_table));
  EXPECT_EQ(netnode(tid_t(TEXT_START)).blobsize(0, 'm'), 0u);
  EXPECT_EQ(class_count(), 3u);
}

TEST_F(class_store_test, adding_with_a_record_past_a_full_cache_changes_the_stored_one) {
  const qvector<tid_t> ids = classes_past_the_cache();
  tid_t last = ids.back();
  class_info_t ci;
  ci.tid = last;
  ci.functions = {TEXT_START};
  ASSERT_TRUE(save_class(&ci));
  fill_cache(ids);
  ASSERT_FALSE(class_cache_can_hold(last));

  ASSERT_TRUE(add_class_with(last, [](class_info_t *c) { c->vtable = DATA_START; }));
  class_info_t stored;
  ASSERT_TRUE(decode_class_blob(stored_blob(last).data(), stored_blob(last).size(), &stored));
  EXPECT_EQ(stored.vtable, DATA_START);
  EXPECT_EQ(stored.functions, qvector<ea_t>{TEXT_START});
  EXPECT_EQ(class_count(), classes_cache_capacity + 1);
}
