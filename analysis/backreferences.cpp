// The backreferences rebuild: the direct containers of every structure from the members that
// embed it, then a fixed-point expansion that adds the containers of the containers, each
// with the sum of the offsets.
#include <unordered_set>

#include "analysis/references_index.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

namespace {

// False at load: an empty index of a freshly loaded module has nothing to be stale against.
bool references_stale = false;

// The one request object, alive from load to unload.
backreferences_thread_t backreferences_thread;

// An entry of one list: which list, which container, which offset.
struct list_entry_t {
  uint32 list;
  backref_t entry;
  bool operator==(const list_entry_t &r) const = default;
};
struct list_entry_hash_t {
  size_t operator()(const list_entry_t &k) const {
    uint64 a = (uint64(k.list) << 32) | k.entry.parent;
    uint64 b = uint32(k.entry.offset);
    return std::hash<uint64>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

// Builds the lists in `backreferences`. Each list holds an entry once: a set of all entries
// answers "already there?" in constant time, so a rebuild costs what its result holds rather
// than the square of the list lengths.
class backreferences_builder_t {
 public:
  explicit backreferences_builder_t(size_t count) {
    backreferences.assign(count, {});
    combined_.assign(count, {});
  }

  // Direct entries in structure index order, and member order within a structure.
  void add_direct_entries() {
    for (uval_t p = get_first_struc_idx(); p != BADADDR; p = get_next_struc_idx(p)) {
      const struc_t *sptr = get_struc(get_struc_by_idx(p));
      if (sptr == nullptr) continue;
      for (size_t i = 0; i < sptr->memqty; ++i) {
        tid_t inner = embedded_struc(sptr->members[i]);
        uval_t t = inner != BADADDR ? get_struc_idx(inner) : BADADDR;
        if (t >= backreferences.size()) continue;
        append(uint32(t), {uint32(p), int32(member_start(sptr, sptr->members[i]))});
      }
    }
  }

  // Passes until one adds nothing; the number of passes.
  int expand() {
    int passes = 0;
    bool again;
    do {
      again = expansion_pass();
      ++passes;
    } while (again);
    return passes;
  }

 private:
  bool append(uint32 list, const backref_t &e) {
    if (!present_.insert({list, e}).second) return false;
    backreferences[list].push_back(e);
    combined_[list].push_back(0);
    return true;
  }

  // Entry j of list c, {q, o1}, combined with every entry {r, o2} of list q gives {r, o1 + o2}
  // in list c. Entries added to list c during the pass are combined in the same pass. An entry
  // remembers how much of list q it was combined with: lists only grow and entries stay, so
  // combining that part again would only find entries already there.
  bool expansion_pass() {
    bool added = false;
    for (uval_t c = 0; c < backreferences.size(); ++c) {
      uval_t last = get_last_struc_idx();
      if (last == BADADDR || c > last) break;
      for (size_t j = 0; j < backreferences[c].size(); ++j) {
        const backref_t e = backreferences[c][j];
        if (e.parent >= backreferences.size()) continue;
        const std::vector<backref_t> &outer = backreferences[e.parent];
        for (size_t k = combined_[c][j]; k < outer.size(); ++k) {
          int32 sum = int32(uint32(e.offset) + uint32(outer[k].offset));
          if (append(uint32(c), {outer[k].parent, sum})) added = true;
        }
        combined_[c][j] = uint32(outer.size());
      }
    }
    return added;
  }

  std::unordered_set<list_entry_t, list_entry_hash_t> present_;
  // Parallel to the lists: per entry, how many entries of its container's list it has been
  // combined with.
  std::vector<std::vector<uint32>> combined_;
};

}  // namespace

void mark_references_stale() { references_stale = true; }

bool references_are_stale() { return references_stale; }

bool refresh_backreferences() {
  uint32 started = GetTickCount();
  uval_t last = get_last_struc_idx();
  if (last == BADADDR) {
    // Nothing to index: lists of structures that are gone must not be read.
    backreferences.clear();
    return false;
  }
  if (!references_stale && backreferences.size() == size_t(last) + 1) return false;
  backreferences_builder_t builder(size_t(last) + 1);
  builder.add_direct_entries();
  uint32 expansion_started = GetTickCount();
  int passes = builder.expand();
  uint32 finished = GetTickCount();
  print("backreferences refreshed in %d ms, expand took %d ms, again counter: %d\n",
        int(finished - started), int(finished - expansion_started), passes);
  references_stale = false;
  return true;
}

int idaapi backreferences_thread_t::execute() {
  guarded([] { refresh_backreferences(); });
  return 0;
}

void request_backreferences_refresh() { execute_sync(backreferences_thread, MFF_WRITE); }
