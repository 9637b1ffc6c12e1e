// The emitter walks the graph from the entry. A block is written where it is first reached;
// reaching it again is a goto (or continue / break when it is the head or the exit of the
// loop being written). That keeps every path's statements in the order the code runs them,
// whatever the shape, and the shapes compilers make come out as plain C.
#include "decompiler/lifter/structure.hpp"

#include <algorithm>
#include <functional>

namespace lifter {

namespace {

// Turns a block graph into a tree of statement nodes. Post-dominators and loop tables come first;
// then seq writes blocks in a row and hands loop heads, two-way ends and jump tables to loop,
// branch and table, which call seq again for the nested parts. The stack ctx_ holds the loops and
// switches being written and emitted_ the blocks already placed; together they decide whether an
// edge becomes continue, break or goto. A last pass rewrites endless loops as while or do-while
// where their shape allows.
constexpr int NONE = -1;

// Immediate post-dominators over the reversed graph, with one virtual exit after every block
// that leaves the function (Cooper, Harvey and Kennedy's iteration).
std::vector<int> post_dominators(const flow_graph &g) {
  size_t n = g.blocks.size();
  // The virtual exit takes index n, one past the real blocks, so the work arrays have n + 1
  // entries.
  int exit = int(n);
  std::vector<std::vector<int>> rsucc(n + 1), rpred(n + 1);
  for (size_t b = 0; b < n; ++b) {
    const block &bl = g.blocks[b];
    if (bl.succ.empty()) {
      rsucc[size_t(exit)].push_back(int(b));
      rpred[b].push_back(exit);
    }
    for (int s : bl.succ) {
      rsucc[size_t(s)].push_back(int(b));
      rpred[b].push_back(s);
    }
  }
  // Post-order of the reversed graph from the exit.
  std::vector<int> order, number(n + 1, -1);
  std::vector<char> seen(n + 1, 0);
  std::vector<std::pair<int, size_t>> stack{{exit, 0}};
  seen[size_t(exit)] = 1;
  while (!stack.empty()) {
    // b and k refer into the stack, so k is advanced before push_back, which may move the
    // elements, and neither is used after it.
    auto &[b, k] = stack.back();
    if (k < rsucc[size_t(b)].size()) {
      int s = rsucc[size_t(b)][k++];
      if (!seen[size_t(s)]) {
        seen[size_t(s)] = 1;
        stack.push_back({s, 0});
      }
    } else {
      number[size_t(b)] = int(order.size());
      order.push_back(b);
      stack.pop_back();
    }
  }
  std::vector<int> idom(n + 1, NONE);
  idom[size_t(exit)] = exit;
  // Climbs from both blocks towards the exit, which has the highest number, until they meet. For 0
  // -> 1, 2 -> 3 the numbers are 0, 1, 2, 3 and the exit's is 4; intersect(2, 1) lifts 1 to 3,
  // then 2 to 3, and gives 3.
  auto intersect = [&](int a, int b) {
    while (a != b) {
      while (number[size_t(a)] < number[size_t(b)]) a = idom[size_t(a)];
      while (number[size_t(b)] < number[size_t(a)]) b = idom[size_t(b)];
    }
    return a;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    // Highest number first, so a block is visited after at least one of its successors has a
    // value.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      int b = *it;
      if (b == exit) continue;
      int nd = NONE;
      for (int p : rpred[size_t(b)]) {
        // Not computed yet, or a successor that cannot reach the exit and so stays NONE.
        if (idom[size_t(p)] == NONE) continue;
        nd = nd == NONE ? p : intersect(p, nd);
      }
      if (nd != idom[size_t(b)]) {
        idom[size_t(b)] = nd;
        changed = true;
      }
    }
  }
  std::vector<int> out(n, NONE);
  // NONE covers two cases: the paths meet only at the virtual exit, or the block never reaches an
  // exit, as in an endless loop.
  for (size_t b = 0; b < n; ++b) out[b] = idom[b] == exit ? NONE : idom[b];
  return out;
}

struct context {
  enum kind { loop, sw } k;
  int head = NONE, exit = NONE;
};

class emitter {
 public:
  emitter(const flow_graph &g, const lifted_body &body, std::vector<char> *labelled)
      : g_(g), body_(body), labelled_(*labelled) {
    size_t n = g.blocks.size();
    ipdom_ = post_dominators(g);
    emitted_.assign(n, 0);
    labelled_.assign(n, 0);
    // Blocks absent from rpo keep index n and so compare after those in it.
    rpo_index_.assign(n, int(n));
    for (size_t i = 0; i < body.rpo.size(); ++i) rpo_index_[size_t(body.rpo[i])] = int(i);
    // Must come last: it reads ipdom_ and rpo_index_.
    find_loops();
  }

  std::vector<snode> run() {
    std::vector<snode> out;
    seq(0, NONE, &out);
    return out;
  }

 private:
  const flow_graph &g_;
  const lifted_body &body_;
  std::vector<char> &labelled_;
  std::vector<int> ipdom_, rpo_index_;
  // Set once a block's code node is written; a later edge to that block has to be a jump.
  std::vector<char> emitted_;
  std::vector<std::vector<char>> loop_body_;  // per header, membership; empty when no loop
  std::vector<int> loop_exit_;
  // Innermost last. loop and table push their entry before writing the body and pop it afterwards.
  std::vector<context> ctx_;

  void find_loops() {
    size_t n = g_.blocks.size();
    loop_body_.assign(n, {});
    loop_exit_.assign(n, NONE);
    // Back edges: to a block on the depth-first path.
    std::vector<char> state(n, 0);
    std::vector<std::vector<int>> latches(n);
    std::vector<std::pair<int, size_t>> stack{{0, 0}};
    state[0] = 1;
    while (!stack.empty()) {
      auto &[b, k] = stack.back();
      const block &bl = g_.blocks[size_t(b)];
      if (k < bl.succ.size()) {
        int s = bl.succ[k++];
        if (state[size_t(s)] == 1)
          latches[size_t(s)].push_back(b);
        else if (state[size_t(s)] == 0) {
          state[size_t(s)] = 1;
          stack.push_back({s, 0});
        }
      } else {
        state[size_t(b)] = 2;
        stack.pop_back();
      }
    }
    for (size_t h = 0; h < n; ++h) {
      if (latches[h].empty()) continue;
      std::vector<char> in(n, 0);
      // Marking the head first stops the backward walk there, so its predecessors outside the loop
      // are not pulled in. A block that loops to itself gets a body of one.
      in[h] = 1;
      std::vector<int> work(latches[h].begin(), latches[h].end());
      while (!work.empty()) {
        int b = work.back();
        work.pop_back();
        if (in[size_t(b)]) continue;
        in[size_t(b)] = 1;
        for (int p : g_.blocks[size_t(b)].pred) work.push_back(p);
      }
      // The head's post-dominator serves as exit when it lies outside the body. In 1 -> 2 -> {1,
      // 3} it is 2, which is inside, so the scan below finds 3. A loop that no edge leaves keeps
      // NONE.
      int exit = NONE;
      int pd = ipdom_[h];
      if (pd != NONE && !in[size_t(pd)]) exit = pd;
      for (size_t b = 0; b < n && exit == NONE; ++b) {
        if (!in[b]) continue;
        for (int s : g_.blocks[b].succ)
          if (!in[size_t(s)] && (exit == NONE || rpo_index_[size_t(s)] < rpo_index_[size_t(exit)]))
            exit = s;
      }
      loop_body_[h] = std::move(in);
      loop_exit_[h] = exit;
    }
  }

  const context *innermost_loop(bool *through_switch) const {
    *through_switch = false;
    // A switch passed on the way out matters because a C break there would leave the switch and
    // not the loop; continue is not affected.
    for (auto it = ctx_.rbegin(); it != ctx_.rend(); ++it) {
      if (it->k == context::loop) return &*it;
      *through_switch = true;
    }
    return nullptr;
  }

  // A jump to b from inside the current region, when it cannot simply be written there.
  bool jump_node(int b, snode *out, bool mark = true) {
    bool through_switch;
    const context *l = innermost_loop(&through_switch);
    if (l != nullptr && b == l->head) {
      out->k = snode::cont;
      return true;
    }
    if (l != nullptr && b == l->exit && !through_switch) {
      out->k = snode::brk;
      return true;
    }
    // Break leaves a switch only from directly inside it, so the switch must be the innermost
    // context.
    for (const context &c : ctx_)
      if (c.k == context::sw && c.exit == b && &c == &ctx_.back()) {
        out->k = snode::brk;
        return true;
      }
    // Heads and exits of enclosing contexts get a goto even when not written yet: writing them
    // here would pull the enclosing construct's code into this one.
    bool outer_target = false;
    for (const context &c : ctx_)
      if (b == c.head || b == c.exit) outer_target = true;
    if (emitted_[size_t(b)] || outer_target) {
      out->k = snode::go;
      out->block = b;
      // A mere probe passes mark = false, so no label is printed for a goto that may not be
      // written.
      if (mark) labelled_[size_t(b)] = 1;
      return true;
    }
    return false;
  }

  void code(int b, std::vector<snode> *out) {
    emitted_[size_t(b)] = 1;
    snode s;
    s.k = snode::code;
    s.block = b;
    s.label_block = b;
    out->push_back(std::move(s));
  }

  // Writes from b until stop; true when it ran into stop (the code after follows).
  bool seq(int b, int stop, std::vector<snode> *out) {
    bool first = true;
    while (true) {
      if (b == NONE) return false;
      // Tested before jump_node, so reaching the merge block ends the sequence without a jump.
      if (b == stop) return true;
      snode j;
      // loop starts its body at the head, which jump_node would turn into a continue; the
      // exception lets the head be written that one time.
      if (!(first && !ctx_.empty() && ctx_.back().k == context::loop && ctx_.back().head == b &&
            !emitted_[size_t(b)]) &&
          jump_node(b, &j)) {
        out->push_back(std::move(j));
        return false;
      }
      first = false;
      // The second half keeps a head from opening its loop again when seq is already writing that
      // loop's body.
      if (!loop_body_[size_t(b)].empty() && !emitted_[size_t(b)] &&
          !(!ctx_.empty() && ctx_.back().k == context::loop && ctx_.back().head == b)) {
        b = loop(b, out);
        continue;
      }
      code(b, out);
      const block &bl = g_.blocks[size_t(b)];
      switch (bl.end) {
        case block_end::fall:
        case block_end::jump:
          b = bl.succ[0];
          continue;
        case block_end::ret:
        case block_end::tailcall: {
          snode r;
          r.k = snode::ret;
          r.block = b;
          out->push_back(std::move(r));
          return false;
        }
        case block_end::stop:
          return false;
        case block_end::branch:
          // b is passed by value and also receives the next block. On false it equals stop, so the
          // result is true when there is a real stop.
          if (!branch(b, stop, out, &b)) return b == stop && b != NONE;
          continue;
        case block_end::table:
          b = table(b, out);
          continue;
      }
    }
  }

  // An if; false when the sequence ends inside it. *next: where the code goes on.
  bool branch(int b, int stop, std::vector<snode> *out, int *next) {
    const block &bl = g_.blocks[size_t(b)];
    int t = bl.succ[0], f = bl.succ[1];
    const eptr &c = body_.blocks[size_t(b)].st.cond;
    snode jt, jf;
    // stop is checked first, since an edge to it needs no jump: falling out of the sequence gets
    // there.
    bool t_jump = t != stop && jump_node_peek(t, &jt);
    bool f_jump = f != stop && jump_node_peek(f, &jf);
    auto make_if = [&](bool negate) {
      snode s;
      s.k = snode::if_;
      s.block = b;
      s.cond = c;
      s.negate = negate;
      return s;
    };
    // Both edges lead to one block, so no if is needed.
    if (t == f) {
      *next = t;
      return true;
    }
    // Neither side has code to write here. If t is stop, the test is inverted around the jump to
    // f; otherwise the jump to t is guarded and f's jump, if it needs one, follows unguarded.
    if ((t_jump || t == stop) && (f_jump || f == stop)) {
      if (t == stop) {
        snode s = make_if(true);
        // Repeats the probe with marking on, so that a goto gets its label.
        jump_node(f, &jf);
        s.body.push_back(jf);
        out->push_back(std::move(s));
      } else {
        snode s = make_if(false);
        jump_node(t, &jt);
        s.body.push_back(jt);
        out->push_back(std::move(s));
        if (f != stop) {
          jump_node(f, &jf);
          out->push_back(jf);
        }
      }
      *next = stop;
      return false;
    }
    // With the jump inside the if, the other side goes on at the same depth and needs no else.
    if (t_jump) {
      snode s = make_if(false);
      jump_node(t, &jt);
      s.body.push_back(jt);
      out->push_back(std::move(s));
      *next = f;
      return true;
    }
    if (f_jump) {
      snode s = make_if(true);
      jump_node(f, &jf);
      s.body.push_back(jf);
      out->push_back(std::move(s));
      *next = t;
      return true;
    }
    // One side is already the end of the sequence, so the other becomes an if without else.
    if (t == stop || f == stop) {
      snode s = make_if(t == stop);
      seq(t == stop ? f : t, stop, &s.body);
      out->push_back(std::move(s));
      *next = stop;
      return false;
    }
    // m is NONE when the arms do not meet again; each is then written to its own end and the
    // caller's sequence stops.
    int m = ipdom_[size_t(b)];
    // One edge goes straight to the merge, so just the other arm is written, inverted when that
    // arm is f.
    if (m == t || m == f) {
      snode s = make_if(m == t);
      seq(m == t ? f : t, m, &s.body);
      out->push_back(std::move(s));
    } else {
      snode s = make_if(false);
      seq(t, m, &s.body);
      seq(f, m, &s.other);
      if (s.body.empty()) {
        s.negate = true;
        std::swap(s.body, s.other);
      }
      out->push_back(std::move(s));
    }
    *next = m;
    return true;
  }

  bool jump_node_peek(int b, snode *out) { return jump_node(b, out, false); }

  int loop(int h, std::vector<snode> *out) {
    snode l;
    l.k = snode::loop;
    l.label_block = h;
    ctx_.push_back({context::loop, h, loop_exit_[size_t(h)]});
    // No stop is given: edges back to the head become continue and edges to the exit become break
    // or, from inside a switch, goto.
    seq(h, NONE, &l.body);
    ctx_.pop_back();
    if (!l.body.empty() && l.body[0].k == snode::code && l.body[0].block == h)
      l.body[0].label_block = -1;  // the label stands before the loop
    out->push_back(std::move(l));
    return loop_exit_[size_t(h)];
  }

  int table(int b, std::vector<snode> *out) {
    const block &bl = g_.blocks[size_t(b)];
    int m = ipdom_[size_t(b)];
    snode s;
    s.k = snode::sw;
    s.block = b;
    // With the merge as exit, a jump to it from a nested if in a case becomes a break.
    ctx_.push_back({context::sw, NONE, m});
    // Targets are grouped in order of first appearance. Successors 5, 7, 5 give one case body for
    // values 0 and 2 and another for 1.
    std::vector<int> targets;
    for (size_t i = 0; i < bl.succ.size(); ++i)
      if (std::find(targets.begin(), targets.end(), bl.succ[i]) == targets.end())
        targets.push_back(bl.succ[i]);
    for (int t : targets) {
      std::vector<int64_t> values;
      for (size_t i = 0; i < bl.succ.size(); ++i)
        if (bl.succ[i] == t) values.push_back(int64_t(i));
      std::vector<snode> caseb;
      if (t == m) {
        caseb.push_back(snode{snode::brk});
      } else if (seq(t, m, &caseb)) {
        caseb.push_back(snode{snode::brk});
      }
      s.cases.push_back({values, std::move(caseb)});
    }
    ctx_.pop_back();
    out->push_back(std::move(s));
    return m;
  }
};

bool is_kind(const snode &n, snode::kind k) { return n.k == k; }

// if (c) break; at the head of while (1) makes while (!c); a body ending in
// "if (c) continue; break;" is a do-while.
void tidy(std::vector<snode> *list, const std::function<bool(int)> &empty_block) {
  for (snode &n : *list) {
    // Children come first, so inner loops have their final kind before the outer one is matched.
    tidy(&n.body, empty_block);
    tidy(&n.other, empty_block);
    for (auto &c : n.cases) tidy(&c.second, empty_block);
    if (n.k != snode::loop) continue;
    std::vector<snode> &b = n.body;
    // The end of the body returns to the top anyway, and dropping the continue exposes the
    // patterns below.
    if (!b.empty() && is_kind(b.back(), snode::cont)) b.pop_back();
    if (b.size() >= 2 && is_kind(b.back(), snode::brk)) {
      snode &i = b[b.size() - 2];
      if (i.k == snode::if_ && i.other.empty() && i.body.size() == 1 &&
          is_kind(i.body[0], snode::cont) && i.label_block < 0) {
        n.k = snode::do_loop;
        // The condition is copied out before the pops destroy the node that i refers to.
        n.cond = i.negate ? logical_not(i.cond) : i.cond;
        b.pop_back();
        b.pop_back();
        continue;
      }
    }
    // The head block must hold nothing but the test for the test to move into the while.
    if (b.size() >= 2 && b[0].k == snode::code && empty_block(b[0].block) && b[1].k == snode::if_ &&
        b[1].other.empty() && b[1].body.size() == 1 && is_kind(b[1].body[0], snode::brk)) {
      n.k = snode::while_loop;
      n.block = b[0].block;
      // The loop runs while the break is not taken: "if (!c) break" gives while (c), "if (c)
      // break" gives while (!c).
      n.cond = b[1].negate ? b[1].cond : logical_not(b[1].cond);
      // No label is lost with the head's node, since loop moved it to the loop node.
      b.erase(b.begin(), b.begin() + 2);
    }
  }
}

}  // namespace

// The graph needs at least one block, since writing starts at block 0. labelled is resized and
// cleared here, then filled as gotos are written, so read it after the call.
std::vector<snode> structure_body(const flow_graph &g, const lifted_body &body,
                                  const std::function<bool(int)> &empty_block,
                                  std::vector<char> *labelled) {
  emitter e(g, body, labelled);
  std::vector<snode> out = e.run();
  tidy(&out, empty_block);
  return out;
}

}  // namespace lifter
