#include "classes/class_store.hpp"

#include <unordered_map>

#include "classes/class_blob.hpp"

namespace {

constexpr char class_list_tag = 'A';
constexpr char class_blob_tag = 'm';
constexpr nodeidx_t class_count_index = nodeidx_t(-1);
constexpr uval_t no_index = uval_t(-1);

netnode classes_node;
class_info_t classes_cache[classes_cache_capacity];
size_t classes_cache_count = 0;
// Where each cached record is: every line the Classes view draws looks its class up, so a
// lookup must not walk the cache.
std::unordered_map<tid_t, size_t> classes_cache_slots;

class_info_t *cached_class(tid_t id) {
  auto it = classes_cache_slots.find(id);
  return it != classes_cache_slots.end() ? &classes_cache[it->second] : nullptr;
}

// The stored record of `id`, decoded; false when there is none or it is damaged.
bool read_class_blob(tid_t id, class_info_t *ci) {
  netnode node(id);
  size_t size = 0;  // no blob, or an empty one, gives no copy
  void *blob = node.getblob(nullptr, &size, 0, class_blob_tag);
  if (blob == nullptr) return false;
  bool ok = decode_class_blob(static_cast<const uchar *>(blob), size, ci);
  qfree(blob);
  return ok;
}

// Walks the entries that are stored rather than every index below the count, so a damaged
// count cannot make this run through four billion empty entries.
bool is_listed(tid_t id) {
  uval_t count = class_count();
  for (nodeidx_t i = classes_node.alt1st(class_list_tag); i != BADNODE && i < count;
       i = classes_node.altnxt(i, class_list_tag))
    if (class_struc_at(i) == id) return true;
  return false;
}

}  // namespace

void open_classes_node() { classes_node = netnode("$ classes", 0, true); }

void reset_classes() {
  classes_cache_count = 0;
  classes_cache_slots.clear();
  classes_node = netnode(BADNODE);
}

class_info_t *find_class(tid_t id) {
  if (class_info_t *ci = cached_class(id); ci != nullptr) return ci;
  if (id == BADADDR || classes_cache_count >= classes_cache_capacity) return nullptr;
  class_info_t read;
  if (!read_class_blob(id, &read)) return nullptr;
  read.tid = id;
  classes_cache_slots.emplace(id, classes_cache_count);
  class_info_t &slot = classes_cache[classes_cache_count++];
  slot = std::move(read);
  return &slot;
}

bool class_cache_can_hold(tid_t id) {
  return cached_class(id) != nullptr ||
         (id != BADADDR && classes_cache_count < classes_cache_capacity);
}

bool save_class(const class_info_t *ci) {
  if (ci == nullptr || ci->tid == BADADDR) return false;
  class_blob_t blob;
  if (!encode_class_blob(*ci, &blob)) return false;
  return netnode(ci->tid).setblob(blob.data(), blob.size(), 0, class_blob_tag);
}

bool edit_class(tid_t id, const std::function<void(class_info_t *ci)> &change) {
  if (class_info_t *ci = find_class(id); ci != nullptr) {
    change(ci);
    return save_class(ci);
  }
  class_info_t stored;
  if (id == BADADDR || !read_class_blob(id, &stored)) return false;
  stored.tid = id;
  change(&stored);
  return save_class(&stored);
}

namespace {

// Whether `id` holds a readable record, cached or stored. (find_class has read the stored one
// already unless the cache is full.)
bool has_class_record(tid_t id) {
  if (find_class(id) != nullptr) return true;
  class_info_t stored;
  return !class_cache_can_hold(id) && read_class_blob(id, &stored);
}

// Stores the record of a structure that has none and lists it. A class whose record is damaged
// is listed already: it gets the new record, not a second entry. Only then is the list
// searched, so adding many new classes stays linear.
bool store_new_class(const class_info_t &fresh) {
  const bool damaged = netnode(fresh.tid).blobsize(0, class_blob_tag) != 0;
  const bool saved = save_class(&fresh);
  if (!damaged || !is_listed(fresh.tid)) insert_class_at(fresh.tid, no_index);
  return saved;
}

}  // namespace

tid_t add_class(tid_t id) {
  if (get_struc(id) == nullptr) return BADADDR;
  // A full cache cannot hold the record, but the class is there all the same: its stored
  // record must not be replaced by an empty one.
  if (has_class_record(id)) return id;
  class_info_t fresh;
  fresh.tid = id;
  store_new_class(fresh);
  return id;
}

bool add_class_with(tid_t id, const std::function<void(class_info_t *ci)> &change) {
  if (get_struc(id) == nullptr) return false;
  if (has_class_record(id)) return edit_class(id, change);
  class_info_t fresh;
  fresh.tid = id;
  change(&fresh);
  if (store_new_class(fresh)) return true;
  // A record that cannot be stored leaves the class as add_class makes it: listed, empty.
  class_info_t empty;
  empty.tid = id;
  save_class(&empty);
  return false;
}

void insert_class_at(tid_t id, uval_t position) {
  uval_t count = class_count();
  if (position > count) position = count;
  for (uval_t k = count; k > position; --k)
    classes_node.altset(k, classes_node.altval(k - 1, class_list_tag), class_list_tag);
  classes_node.altset(position, id + 1, class_list_tag);
  classes_node.altset(class_count_index, count + 1, class_list_tag);
}

uval_t class_count() { return classes_node.altval(class_count_index, class_list_tag); }

uval_t first_class_index() { return classes_node.altval(0, class_list_tag) != 0 ? 0 : no_index; }

uval_t last_class_index() { return class_count() - 1; }

uval_t next_class_index(uval_t index) { return index + 1 < class_count() ? index + 1 : no_index; }

tid_t class_struc_at(uval_t index) {
  if (index == no_index) return BADADDR;
  return classes_node.altval(index, class_list_tag) - 1;
}
