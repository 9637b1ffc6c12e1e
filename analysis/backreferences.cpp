// The backreferences rebuild: the direct containers of every structure from the members that
// embed it, then a fixed-point expansion that adds the containers of the containers, each
// with the sum of the offsets.
#include <vector>

#include "analysis/references_index.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

namespace {

// False at load: an empty index of a freshly loaded module has nothing to be stale against.
bool references_stale = false;

// The one request object, alive from load to unload.
backreferences_thread_t backreferences_thread;

// The entries of one list, for the "already there?" test: open addressing over the packed
// (container, offset) pairs, so the tests while one list grows stay in one small table.
class entry_set_t {
 public:
  // False when the entry was there already.
  bool insert(const backref_t &e) {
    uint64 key = (uint64(e.parent) << 32) | uint32(e.offset);
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return false;
      if (slots_[i] == empty) {
        slots_[i] = key;
        ++used_;
        return true;
      }
    }
  }

 private:
  // No entry has the container index BADADDR, so its packed form marks a free slot.
  static constexpr uint64 empty = ~uint64(0);

  size_t slot_of(uint64 key) const {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }

  void grow() {
    std::vector<uint64> old = std::move(slots_);
    slots_.assign(old.empty() ? 8 : 2 * old.size(), empty);
    used_ = 0;
    for (uint64 key : old)
      if (key != empty) {
        size_t i = slot_of(key);
        while (slots_[i] != empty) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = key;
        ++used_;
      }
  }

  std::vector<uint64> slots_;
  size_t used_ = 0;
};

// Builds the lists in `backreferences`. Each list holds an entry once: a set of its entries
// answers "already there?" in constant time.
//
// The expansion is a fixed-point iteration: in a pass, entry {q, o1} of list c combined with
// every entry {r, o2} of list q gives {r, o1 + o2} in list c, entries added to list c being
// combined in turn, until a pass adds nothing. Its first pass already reaches the fixed point:
// every entry of list c is combined with at least the direct entries of its container's list,
// so by the time list c is done it holds every chain of embeddings that starts at c. A second
// pass would only find entries already there; it is counted, not run.
//
// Within the one pass, a list with a lower index than c is complete when c is expanded. The
// entries its merge adds to list c are complete too: whatever their own lists would add, the
// merged list held already. They are not combined again, which keeps the work near the size
// of the result instead of the square of the nesting depth.
class backreferences_builder_t {
 public:
  explicit backreferences_builder_t(size_t count) {
    backreferences.assign(count, {});
    complete_.assign(count, {});
    present_.resize(count);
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
        append(uint32(t), {uint32(p), int32(member_start(sptr, sptr->members[i]))}, false);
      }
    }
  }

  // The number of passes the fixed-point iteration takes: 2 when the first pass added
  // entries, else 1.
  int expand() {
    bool added = false;
    for (uval_t c = 0; c < backreferences.size(); ++c) {
      uval_t last = get_last_struc_idx();
      if (last == BADADDR || c > last) break;
      if (expand_list(uint32(c))) added = true;
    }
    return added ? 2 : 1;
  }

 private:
  bool append(uint32 list, const backref_t &e, bool complete) {
    if (!present_[list].insert(e)) return false;
    backreferences[list].push_back(e);
    complete_[list].push_back(complete);
    return true;
  }

  bool expand_list(uint32 c) {
    bool added = false;
    for (size_t j = 0; j < backreferences[c].size(); ++j) {
      if (complete_[c][j]) continue;
      const backref_t e = backreferences[c][j];
      if (e.parent >= backreferences.size()) continue;
      const bool merged_list_complete = e.parent < c;
      const std::vector<backref_t> &outer = backreferences[e.parent];
      for (size_t k = 0; k < outer.size(); ++k) {
        int32 sum = int32(uint32(e.offset) + uint32(outer[k].offset));
        if (append(c, {outer[k].parent, sum}, merged_list_complete)) added = true;
      }
    }
    return added;
  }

  std::vector<entry_set_t> present_;
  // Parallel to the lists: whether an entry needs no combining of its own.
  std::vector<std::vector<bool>> complete_;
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
