/*
 * Flags the container entries that lie on a containment cycle. Building the component finder
 * labels every structure with its component; an entry is then flagged when its two ends share a
 * label, because the container then also leads back to the contained structure.
 */
#include "analysis/embedding_cycles.hpp"

#include <algorithm>

namespace {

constexpr uint32 unvisited = ~uint32(0);

// Tarjan's strongly connected components of "is contained in", without recursion: chains of
// embedding can be as long as the structure list.
class components_t {
 public:
  explicit components_t(const std::vector<std::vector<backref_t>> &direct)
      : direct_(direct), order_(direct.size(), unvisited), low_(direct.size(), 0),
        on_stack_(direct.size(), false), component_(direct.size(), unvisited) {
    for (uint32 root = 0; root < direct.size(); ++root)
      if (order_[root] == unvisited) walk_from(root);
  }

  uint32 of(uint32 node) const { return component_[node]; }

 private:
  struct frame_t {
    uint32 node;
    size_t next_entry;
  };

  void enter(uint32 node) {
    order_[node] = low_[node] = next_order_++;
    stack_.push_back(node);
    on_stack_[node] = true;
    frames_.push_back({node, 0});
  }

  void walk_from(uint32 root) {
    enter(root);
    while (!frames_.empty()) {
      // enter() may reallocate frames_ and leave this reference dangling, so next_entry is
      // advanced before that call and f is not touched after it.
      frame_t &f = frames_.back();
      const std::vector<backref_t> &entries = direct_[f.node];
      if (f.next_entry < entries.size()) {
        uint32 parent = entries[f.next_entry++].parent;
        if (parent >= direct_.size()) continue;
        if (order_[parent] == unvisited)
          enter(parent);
        else if (on_stack_[parent])
          low_[f.node] = std::min(low_[f.node], order_[parent]);
        continue;
      }
      uint32 node = f.node;
      frames_.pop_back();
      if (low_[node] == order_[node]) close_component(node);
      // Does what a recursive return would: the container's low reaches the node that entered it.
      // After a closed component this changes nothing, its low being the higher.
      if (!frames_.empty())
        low_[frames_.back().node] = std::min(low_[frames_.back().node], low_[node]);
    }
  }

  // With 0 and 1 containing each other, low_[1] drops to 0, so only 0 closes and both get label 0.
  void close_component(uint32 head) {
    uint32 member;
    do {
      member = stack_.back();
      stack_.pop_back();
      on_stack_[member] = false;
      component_[member] = head;
    } while (member != head);
  }

  const std::vector<std::vector<backref_t>> &direct_;
  std::vector<uint32> order_, low_;
  std::vector<bool> on_stack_;
  std::vector<uint32> component_;
  std::vector<uint32> stack_;
  std::vector<frame_t> frames_;
  uint32 next_order_ = 0;
};

}  // namespace

std::vector<std::vector<bool>>
entries_on_cycles(const std::vector<std::vector<backref_t>> &direct) {
  components_t components(direct);
  std::vector<std::vector<bool>> on_cycle(direct.size());
  for (uint32 c = 0; c < direct.size(); ++c) {
    on_cycle[c].resize(direct[c].size(), false);
    for (size_t j = 0; j < direct[c].size(); ++j) {
      uint32 parent = direct[c][j].parent;
      // The range test must come first, as of() does not check its index. A structure directly
      // inside itself is flagged too.
      on_cycle[c][j] = parent < direct.size() && components.of(parent) == components.of(c);
    }
  }
  return on_cycle;
}
