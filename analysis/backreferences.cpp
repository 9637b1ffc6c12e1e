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
// Within the one pass, a list with a lower index than c is complete when c is expanded, and a
// list with a higher one still holds its direct entries only. The entries a complete list's
// merge adds to list c are complete too: whatever their own lists would add, the merged list
// held already. They are not combined again, which keeps the work near the size of the result
// instead of the square of the nesting depth. Only list c grows while it is expanded, so the
// set of its entries and the entries waiting to be combined are kept for it alone.
//
// Inner structures listed before their containers never meet a complete list that way: every
// list reached from theirs has a higher index, and the expansion walks the whole nesting one
// entry at a time, each entry derived from the one just queued. The lists are therefore not
// built in index order but in two rounds that give each one exactly as the pass would:
//   - first, from the last index down, the lists of structures from which every embedding
//     chain runs to ever higher indices ("ascending"). Their expansion reads direct entries
//     only, so it depends on no other finished list and can come first.
//   - then, in index order, all other lists, as the pass builds them: from the finished lists
//     of lower indices and the direct entries of higher ones, which are kept apart for the
//     lists the first round has already replaced.
// A structure with a single direct container p at offset o, p finished before it (a lower
// index, or an ascending structure's container), gets {p, o} followed by the finished list of
// p with o added to every offset. With p lower, that is the merge of a complete list; with p
// ascending, the pass would combine {p, o} with the direct entries of p and then go on exactly
// as the expansion of p does, meeting nothing twice since no chain returns to p. Either way
// the copy, with no table of entries, is the whole cost of such a list.

class backreferences_builder_t {
 public:
  explicit backreferences_builder_t(size_t count) {
    backreferences.assign(count, {});
    direct_start_.assign(count + 1, 0);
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
        const backref_t e = {uint32(p), int32(member_start(sptr, sptr->members[i]))};
        std::vector<backref_t> &list = backreferences[t];
        if (list.empty() || list.back() != e) list.push_back(e);
      }
    }
    keep_direct_entries();
  }

  // The number of passes the fixed-point iteration takes: 2 when the first pass added
  // entries, else 1.
  int expand() {
    const size_t count = backreferences.size();
    find_ascending();
    bool added = false;
    for (size_t c = count; c-- > 0;)
      if (ascending_[c] && expand_list(uint32(c))) added = true;
    for (size_t c = 0; c < count; ++c)
      if (!ascending_[c] && expand_list(uint32(c))) added = true;
    return added ? 2 : 1;
  }

 private:
  struct entries_t {
    const backref_t *begin_;
    const backref_t *end_;
    const backref_t *begin() const { return begin_; }
    const backref_t *end() const { return end_; }
  };

  // The direct entries side by side, in list order, for the rounds to read after their lists
  // have been replaced.
  void keep_direct_entries() {
    const size_t count = backreferences.size();
    size_t total = 0;
    for (size_t c = 0; c < count; ++c) {
      direct_start_[c] = total;
      total += backreferences[c].size();
    }
    direct_start_[count] = total;
    direct_.clear();
    direct_.reserve(total);
    for (const std::vector<backref_t> &list : backreferences)
      direct_.insert(direct_.end(), list.begin(), list.end());
  }

  entries_t direct_of(uint32 t) const {
    return {direct_.data() + direct_start_[t], direct_.data() + direct_start_[t + 1]};
  }

  // From the last index down, since an ascending structure's containers come after it.
  void find_ascending() {
    const size_t count = backreferences.size();
    ascending_.assign(count, 0);
    for (size_t c = count; c-- > 0;) {
      bool up = true;
      for (const backref_t &e : direct_of(uint32(c)))
        if (e.parent <= c || e.parent >= count || !ascending_[e.parent]) {
          up = false;
          break;
        }
      ascending_[c] = up;
    }
  }

  // A sole container's finished list, offset by where it holds c: the pass would merge that
  // list or walk it in the same order. Only an entry of the container at offset 0, a chain
  // leading back to the container, would repeat the head; nothing else can.
  bool extend_from_sole_container(uint32 c, const backref_t &head) {
    const std::vector<backref_t> &outer = backreferences[head.parent];
    std::vector<backref_t> &result = backreferences[c];
    result.reserve(1 + outer.size());
    for (const backref_t &o : outer)
      if (o.parent != head.parent || o.offset != 0)
        result.push_back({o.parent, int32(uint32(head.offset) + uint32(o.offset))});
    return result.size() > 1;
  }

  // List c is built in `list_`, which keeps its storage from list to list, and copied into
  // place once complete: one allocation of the final size per list. The entries still to be
  // combined wait in `pending_`, in list order, which is the order a walk over the list that
  // skips complete entries takes.
  bool expand_list(uint32 c) {
    const entries_t direct = direct_of(c);
    if (direct.begin() == direct.end()) return false;
    const backref_t head = *direct.begin();
    if (direct.end() - direct.begin() == 1 && (head.parent < c || ascending_[c]))
      return extend_from_sole_container(c, head);
    list_.assign(direct.begin(), direct.end());
    pending_.assign(direct.begin(), direct.end());
    present_.clear();
    for (const backref_t &e : list_) present_.insert(e);
    const size_t count = backreferences.size();
    for (size_t j = 0; j < pending_.size(); ++j) {
      const backref_t e = pending_[j];
      if (e.parent >= count) continue;
      const bool merged_list_complete = e.parent < c;
      const entries_t outer =
          merged_list_complete ? entries_of(backreferences[e.parent]) : direct_of(e.parent);
      for (const backref_t &o : outer) {
        const backref_t sum = {o.parent, int32(uint32(e.offset) + uint32(o.offset))};
        if (!present_.insert(sum)) continue;
        list_.push_back(sum);
        if (!merged_list_complete) pending_.push_back(sum);
      }
    }
    std::vector<backref_t> &result = backreferences[c];
    const bool added = list_.size() > result.size();
    if (added) result.assign(list_.begin(), list_.end());
    return added;
  }

  static entries_t entries_of(const std::vector<backref_t> &list) {
    return {list.data(), list.data() + list.size()};
  }

  std::vector<backref_t> direct_;
  // Where the direct entries of each structure start in `direct_`; one more for the end.
  std::vector<size_t> direct_start_;
  std::vector<char> ascending_;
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
