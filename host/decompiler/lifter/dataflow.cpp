// Blocks are run in reverse post-order. A location whose value every predecessor leaves as
// the same frame address or entry value starts the block as that constant; any other value
// that reaches a block is read through the location's variable. Back edges can contradict
// what a loop header assumed, and the code can take a slot's address late in the function:
// both make the run start again with the new knowledge, which only grows, so the runs end.
#include "decompiler/lifter/dataflow.hpp"

#include <algorithm>

namespace lifter {

namespace {

using value_map = std::map<int, eptr>;

std::vector<int> reverse_post_order(const flow_graph &g) {
  std::vector<int> order;
  std::vector<char> state(g.blocks.size(), 0);
  std::vector<std::pair<int, size_t>> stack{{0, 0}};
  state[0] = 1;
  while (!stack.empty()) {
    auto &[b, next] = stack.back();
    const block &bl = g.blocks[size_t(b)];
    if (next < bl.succ.size()) {
      int s = bl.succ[next++];
      if (state[size_t(s)] == 0) {
        state[size_t(s)] = 1;
        stack.push_back({s, 0});
      }
    } else {
      order.push_back(b);
      stack.pop_back();
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

// What a location holds when the block leaves, as its successors see it: nullptr when only
// its variable can hold it.
eptr out_value(const block_state &st, int loc) {
  auto f = st.final.find(loc);
  if (f != st.final.end()) return is_constant_value(f->second) ? f->second : nullptr;
  auto i = st.in.find(loc);
  if (i != st.in.end()) return i->second;
  return loc == ESP ? stackaddr(0, 0) : entry_input(loc);
}

// The full value (constant or not) the block leaves in loc, in the block's own terms.
eptr leave_value(const block_state &st, int loc) {
  auto f = st.final.find(loc);
  if (f != st.final.end()) return f->second;
  auto i = st.in.find(loc);
  if (i != st.in.end()) return i->second != nullptr ? i->second : input(loc);
  return loc == ESP ? stackaddr(0, 0) : entry_input(loc);
}

bool same_or_null(const eptr &a, const eptr &b) {
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  return same(a, b);
}

// A predecessor's flags in the successor's terms, nullptr when they cannot be carried.
eptr rebase(const eptr &e, const block_state &p, const value_map &in) {
  if (e == nullptr) return nullptr;
  for (const auto &[loc, v] : p.final) {
    if (loc == ESP || !same(v, e) || v->k == ek::num) continue;
    auto it = in.find(loc);
    if (it == in.end()) return entry_input(loc);
    return it->second != nullptr ? it->second : input(loc);
  }
  if (e->k == ek::input && e->base == IN_BLOCK && p.final.count(e->loc) != 0) return nullptr;
  if (e->a.empty()) return e;
  expr copy = *e;
  for (eptr &x : copy.a) {
    x = rebase(x, p, in);
    if (x == nullptr) return nullptr;
  }
  return std::make_shared<const expr>(copy);
}

struct run_result {
  std::vector<block_state> states;
  std::set<std::pair<int, int>> conflicts;  // (block, location) a back edge contradicts
};

run_result run_all(machine_context &m, const std::vector<int> &rpo,
                   const std::set<std::pair<int, int>> &forced) {
  const flow_graph &g = m.g;
  run_result r;
  r.states.resize(g.blocks.size());
  std::vector<char> done(g.blocks.size(), 0);
  m.stmts.clear();
  m.call_eas.clear();
  for (int b : rpo) {
    const block &bl = g.blocks[size_t(b)];
    value_map in;
    flags_state flags;
    if (b != 0) {
      std::set<int> locs;
      for (int p : bl.pred) {
        if (!done[size_t(p)]) continue;
        for (auto &[l, v] : r.states[size_t(p)].in) locs.insert(l);
        for (auto &[l, v] : r.states[size_t(p)].final) locs.insert(l);
      }
      for (int l : locs) {
        eptr agreed;
        bool first = true, agree = true;
        for (int p : bl.pred) {
          if (!done[size_t(p)]) continue;
          eptr v = out_value(r.states[size_t(p)], l);
          if (first)
            agreed = v;
          else if (!same_or_null(agreed, v))
            agree = false;
          first = false;
        }
        if (!agree || forced.count({b, l}) != 0) agreed = nullptr;
        if (l == ESP && agreed == nullptr)
          throw lift_error{bl.start, "the stack pointer differs between the paths that reach here"};
        if (agreed != nullptr && agreed->k == ek::input && agreed->base == IN_ENTRY &&
            agreed->loc == l)
          continue;  // the entry value, as a location nobody touched
        in[l] = agreed;
      }
      if (bl.pred.size() == 1 && done[size_t(bl.pred[0])]) {
        const block_state &p = r.states[size_t(bl.pred[0])];
        flags = p.flags_out;
        if (flags.k != flags_state::none) {
          flags.a = rebase(flags.a, p, in);
          if (flags.b != nullptr) flags.b = rebase(flags.b, p, in);
          if (flags.a == nullptr || (p.flags_out.b != nullptr && flags.b == nullptr))
            flags = flags_state();
        }
      }
    }
    r.states[size_t(b)] = run_block(m, b, in, flags);
    done[size_t(b)] = 1;
  }
  // Every edge, back edges too, must agree with the constants its target assumed.
  for (size_t b = 0; b < g.blocks.size(); ++b) {
    if (!done[b] || b == 0) continue;
    for (int p : g.blocks[b].pred) {
      if (!done[size_t(p)]) continue;
      const block_state &ps = r.states[size_t(p)];
      std::set<int> locs;
      for (auto &[l, v] : r.states[b].in) locs.insert(l);
      for (auto &[l, v] : ps.final) locs.insert(l);
      for (int l : locs) {
        auto it = r.states[b].in.find(l);
        eptr assumed =
            it != r.states[b].in.end() ? it->second : (l == ESP ? stackaddr(0, 0) : entry_input(l));
        if (assumed == nullptr) continue;
        if (!same_or_null(assumed, out_value(ps, l))) {
          if (l == ESP)
            throw lift_error{g.blocks[b].start,
                             "the stack pointer differs between the paths that reach here"};
          r.conflicts.insert({int(b), l});
        }
      }
    }
  }
  return r;
}

// Inputs that are the block's start values (base IN_BLOCK) only.
void block_inputs(const eptr &e, std::set<int> *out) {
  if (e == nullptr) return;
  if (e->k == ek::input && e->base == IN_BLOCK) out->insert(e->loc);
  for (const eptr &x : e->a) block_inputs(x, out);
}

eptr marked_input(int loc) {
  expr e;
  e.k = ek::input;
  e.loc = loc;
  e.base = 3;
  return std::make_shared<const expr>(e);
}

eptr substitute(const eptr &e, const std::map<int, eptr> &assigned) {
  if (e == nullptr) return e;
  for (const auto &[l, v] : assigned)
    if (v->k != ek::num && same(v, e)) return marked_input(l);
  if (e->a.empty()) return e;
  expr copy = *e;
  for (eptr &x : copy.a) x = substitute(x, assigned);
  return std::make_shared<const expr>(copy);
}

eptr unmark(const eptr &e) {
  if (e->k == ek::input && e->base == 3) return input(e->loc);
  if (e->a.empty()) return e;
  expr copy = *e;
  for (eptr &x : copy.a) x = unmark(x);
  return std::make_shared<const expr>(copy);
}

eptr replace_input(const eptr &e, int loc, const eptr &with) {
  if (e == nullptr) return e;
  if (e->k == ek::input && e->base == IN_BLOCK && e->loc == loc) return with;
  if (e->a.empty()) return e;
  expr copy = *e;
  for (eptr &x : copy.a) x = replace_input(x, loc, with);
  return std::make_shared<const expr>(copy);
}

int save_value(machine_context &m, const eptr &v, int loc, ea_t ea) {
  stmt s;
  s.k = stmt_kind::snapshot;
  s.rhs = v;
  s.loc = loc;
  s.ea = ea;
  return m.add_stmt(std::move(s));
}

// The block's assignments to the variables its successors read, ordered so that none reads
// a variable an earlier one already changed, and its condition in terms of the new values.
void close_block(machine_context &m, lifted_block &lb, const std::set<int> &need, ea_t ea) {
  block_state &st = lb.st;
  std::map<int, eptr> todo;
  for (int l : need) {
    eptr v = leave_value(st, l);
    if (v->k == ek::input && v->base == IN_BLOCK && v->loc == l) continue;
    if (v->k == ek::undef) continue;  // a call left it unknown: nothing to assign
    todo[l] = v;
  }
  if (todo.empty()) return;
  std::map<int, eptr> assigned = todo;
  // Old values the condition needs are kept before the assignments run.
  for (eptr *e : {&st.cond, &st.index}) {
    if (*e == nullptr) continue;
    *e = substitute(*e, assigned);  // the new values, marked apart from the old
    std::set<int> before;
    block_inputs(*e, &before);
    for (int l : before) {
      if (todo.count(l) == 0) continue;
      int id = save_value(m, input(l), l, ea);
      lb.tail.push_back(id);
      *e = replace_input(*e, l, result(id));
    }
    *e = unmark(*e);
  }
  while (!todo.empty()) {
    int pick = -1;
    for (auto &[l, v] : todo) {
      bool read_by_other = false;
      for (auto &[l2, v2] : todo) {
        if (l2 == l) continue;
        std::set<int> ins;
        block_inputs(v2, &ins);
        if (ins.count(l) != 0) read_by_other = true;
      }
      if (!read_by_other) {
        pick = l;
        break;
      }
    }
    if (pick < 0) {
      // A cycle of moves: one old value is kept aside first.
      int l = todo.begin()->first;
      int id = save_value(m, input(l), l, ea);
      lb.tail.push_back(id);
      for (auto &[l2, v2] : todo)
        if (l2 != l) v2 = replace_input(v2, l, result(id));
      continue;
    }
    stmt s;
    s.k = stmt_kind::assign;
    s.lhs = input(pick);
    s.rhs = todo[pick];
    s.loc = pick;
    s.ea = ea;
    lb.tail.push_back(m.add_stmt(std::move(s)));
    todo.erase(pick);
  }
}

}  // namespace

void run_dataflow(machine_context &m, lifted_body *out) {
  const flow_graph &g = m.g;
  out->rpo = reverse_post_order(g);
  std::set<std::pair<int, int>> forced;
  run_result r;
  for (int round = 0;; ++round) {
    m.escaped.clear();
    r = run_all(m, out->rpo, forced);
    size_t before = forced.size() + m.addressed.size();
    for (auto &c : r.conflicts) forced.insert(c);
    for (auto &e : m.escaped) m.addressed.insert(e);
    if (forced.size() + m.addressed.size() == before) break;
    if (round > 64) throw lift_error{g.blocks[0].start, "the frame's values do not settle"};
  }
  // Liveness of the variables: which locations each block reads at its start.
  size_t n = g.blocks.size();
  std::vector<std::set<int>> uses(n), live_in(n);
  for (size_t b = 0; b < n; ++b) {
    const block_state &st = r.states[b];
    for (int id : st.stmts) {
      const stmt &s = m.stmts[size_t(id)];
      block_inputs(s.lhs, &uses[b]);
      block_inputs(s.rhs, &uses[b]);
    }
    block_inputs(st.cond, &uses[b]);
    block_inputs(st.index, &uses[b]);
    block_inputs(st.ret, &uses[b]);
    live_in[b] = uses[b];
  }
  auto need_of = [&](size_t b) {
    std::set<int> need;
    for (int s : g.blocks[b].succ)
      for (int l : live_in[size_t(s)]) need.insert(l);
    return need;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = out->rpo.rbegin(); it != out->rpo.rend(); ++it) {
      size_t b = size_t(*it);
      std::set<int> li = uses[b];
      for (int l : need_of(b)) block_inputs(leave_value(r.states[b], l), &li);
      if (li != live_in[b]) {
        live_in[b] = std::move(li);
        changed = true;
      }
    }
  }
  out->blocks.resize(n);
  for (size_t b = 0; b < n; ++b) {
    out->blocks[b].st = std::move(r.states[b]);
    const block &bl = g.blocks[b];
    ea_t last = m.g.insns[bl.last - 1].ea;
    close_block(m, out->blocks[b], need_of(b), last);
  }
}

}  // namespace lifter
