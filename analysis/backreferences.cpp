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

// The entries of the list being expanded, for the "already there?" test: open addressing over
// the packed (container, offset) pairs. One table serves every list in turn, so it stays warm
// and sized for the longest list; emptying it touches only the slots the last list used.
class entry_set_t {
 public:
  // False when the entry was there already.
  [[gnu::always_inline]] bool insert(const backref_t &e) {
    const uint64 key = (uint64(e.parent) << 32) | uint32(e.offset);
    if (2 * (touched_.size() + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == empty) {
        slots_[i] = key;
        touched_.push_back(i);
        return true;
      }
    }
  }

  void clear() {
    for (size_t i : touched_) slots_[i] = empty;
    touched_.clear();
  }

 private:
  // No entry has the container index BADADDR, so its packed form marks a free slot.
  static constexpr uint64 empty = ~uint64(0);

  static size_t slot_of(uint64 key, size_t mask) {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  void grow() {
    std::vector<uint64> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), empty);
    touched_.clear();
    const size_t mask = slots_.size() - 1;
    for (uint64 key : old)
      if (key != empty) {
        size_t i = slot_of(key, mask);
        while (slots_[i] != empty) i = (i + 1) & mask;
        slots_[i] = key;
        touched_.push_back(i);
      }
  }

  std::vector<uint64> slots_;
  // The slots in use, as many as the entries held.
  std::vector<size_t> touched_;
};

// Builds the lists in `backreferences`. Each list holds an entry once.
//
// The direct entries need no table: a structure's members are sorted by offset and do not
// overlap, and a union's all start at 0, so an entry a member would repeat can only be the last
// one its structure added to that list.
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
// of the result instead of the square of the nesting depth. Only list c grows while it is
// expanded, so the set of its entries and the entries waiting to be combined are kept for it
// alone.

class backreferences_builder_t {
 public:
  explicit backreferences_builder_t(size_t count) { backreferences.assign(count, {}); }

  // Direct entries in structure index order, and member order within a structure.
  void add_direct_entries() {
    for (uval_t p = get_first_struc_idx(); p != BADADDR; p = get_next_struc_idx(p)) {
      const struc_t *sptr = get_struc(get_struc_by_idx(p));
      if (sptr == nullptr) continue;
      for (size_t i = 0; i < sptr->memqty; ++i) {
        tid_t inner = embedded_struc(sptr->members[i]);
        uval_t t = inner != BADADDR ? get_struc_idx(inner) : BADADDR;
        if (t >= backreferences.size()) continue;
        const backref_t e = {uint32(p), int32(member_start(sptr, sptr->members[i]))};
        std::vector<backref_t> &list = backreferences[t];
        if (list.empty() || list.back() != e) list.push_back(e);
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
  // List c is built in `list_`, which keeps its storage from list to list, and copied into
  // place once complete: one allocation of the final size per list. The entries still to be
  // combined wait in `pending_`, in list order, which is the order a walk over the list that
  // skips complete entries takes.
  bool expand_list(uint32 c) {
    std::vector<backref_t> &result = backreferences[c];
    if (result.empty()) return false;
    list_.assign(result.begin(), result.end());
    pending_.assign(result.begin(), result.end());
    present_.clear();
    for (const backref_t &e : list_) present_.insert(e);
    const size_t count = backreferences.size();
    for (size_t j = 0; j < pending_.size(); ++j) {
      const backref_t e = pending_[j];
      if (e.parent >= count) continue;
      const bool merged_list_complete = e.parent < c;
      const std::vector<backref_t> &outer = backreferences[e.parent];
      for (const backref_t &o : outer) {
        const backref_t sum = {o.parent, int32(uint32(e.offset) + uint32(o.offset))};
        if (!present_.insert(sum)) continue;
        list_.push_back(sum);
        if (!merged_list_complete) pending_.push_back(sum);
      }
    }
    const bool added = list_.size() > result.size();
    if (added) result.assign(list_.begin(), list_.end());
    return added;
  }

  entry_set_t present_;
  std::vector<backref_t> list_;
  std::vector<backref_t> pending_;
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
