// Names are given as the text is written: arguments first (from the applied or library
// prototype when it fits the code, else a1...), then each local in the order it first
// appears, numbered after the arguments as Hex-Rays numbers its variables.
#include "decompiler/lifter/writer.hpp"

#include <algorithm>
#include <functional>

#include "decompiler/helper_names.hpp"
#include "funcs.hpp"
#include "name.hpp"
#include "typeinf.hpp"

namespace lifter {

namespace {

struct use_counts {
  std::vector<int> count;     // by statement id: references to its result
  std::vector<char> printed;  // statements that print
};

class function_writer : public namer {
 public:
  function_writer(func_t *pfn, machine_context &m, const lifted_body &body)
      : pfn_(pfn), m_(m), body_(body) {}

  written_function write() {
    count_uses();
    // A value nobody reads is no return value: the function is void, as its callers see it.
    if (returns_value_ && !callers_read_eax(pfn_->startEA, m_.callees.dec())) drop_returns();
    inline_returns();
    collect_arguments();
    std::vector<char> labelled;
    auto empty = [&](int b) { return printed_in(b) == 0; };
    std::vector<snode> tree = structure_body(m_.g, body_, empty, &labelled);
    labelled_ = labelled;
    name_loop_counters(tree);
    std::string lines;
    // The return at the end of a function without a value is not written.
    if (!tree.empty() && tree.back().k == snode::ret && !returns_value_ &&
        tree.back().label_block < 0)
      tree.pop_back();
    list(tree, 1, &lines);
    written_function w;
    w.text = header() + "\n{\n";
    for (const auto &d : decls_) w.text += "  " + d + "\n";
    if (!decls_.empty()) w.text += "\n";
    w.text += lines + "}\n";
    w.call_eas = std::move(call_order_);
    return w;
  }

  // namer
  std::string input_name(int loc, int base) override {
    if (is_arg_slot(loc)) return arg_name(arg_position_of_slot(loc));
    if (base == IN_ENTRY && loc < FIRST_SLOT) {
      auto it = std::find(reg_args_.begin(), reg_args_.end(), loc);
      if (it != reg_args_.end()) return arg_name(int(it - reg_args_.begin()));
    }
    return location_var(loc);
  }
  std::string result_name(int id) override {
    auto it = result_names_.find(id);
    if (it != result_names_.end()) return it->second;
    const stmt &s = m_.stmts[size_t(id)];
    std::string n = new_local(s.loc >= 0 && s.loc < 8 ? gpr_name(s.loc) : "");
    result_names_[id] = n;
    return n;
  }
  std::string stack_name(int base, int64_t off) override {
    int loc = m_.slot_loc(base, off);
    if (is_arg_slot(loc)) return arg_name(arg_position_of_slot(loc));
    return location_var(loc);
  }
  std::string call_text(int id) override { return call_expression(id); }
  bool inline_result(int id) override { return inlined_.count(id) != 0; }
  std::string ret_type(int id) override {
    return id >= 0 && size_t(id) < uses_.count.size() && uses_.count[size_t(id)] > 0 ? "int"
                                                                                     : "void";
  }

 private:
  func_t *pfn_;
  machine_context &m_;
  const lifted_body &body_;
  use_counts uses_;
  std::set<int> inlined_;  // calls written inside their block's return
  std::vector<int> reg_args_;
  int stack_args_ = 0;
  std::vector<std::string> arg_names_, arg_types_;
  std::string proto_header_;
  std::map<int, std::string> loc_names_, result_names_;
  std::map<int, std::string> counter_names_;  // for loops' variables: i, j, k... by location
  std::vector<std::string> decls_;
  std::vector<char> labelled_;
  std::map<int, int> label_numbers_;
  std::vector<ea_t> call_order_;
  int next_var_ = 0;
  int step_stmt_ = -1;  // the induction step a for loop's header prints instead of its body
  bool returns_value_ = false;
  bool dropped_ = false;  // the code leaves a value in eax that no caller reads

  // Which statements print, and how often each result is read.
  void count_uses() {
    size_t n = m_.stmts.size();
    uses_.count.assign(n, 0);
    uses_.printed.assign(n, 0);
    std::vector<int> work;
    std::function<void(const eptr &)> visit = [&](const eptr &e) {
      std::vector<int> res;
      inputs_of(e, nullptr, &res);
      for (int id : res) {
        if (uses_.count[size_t(id)]++ == 0 && m_.stmts[size_t(id)].k == stmt_kind::snapshot) {
          uses_.printed[size_t(id)] = 1;
          work.push_back(id);
        }
      }
    };
    for (const lifted_block &lb : body_.blocks) {
      auto each = [&](int id) {
        const stmt &s = m_.stmts[size_t(id)];
        if (s.k == stmt_kind::snapshot || s.k == stmt_kind::opaque) return;
        uses_.printed[size_t(id)] = 1;
        visit(s.lhs);
        visit(s.rhs);
      };
      for (int id : lb.st.stmts) each(id);
      for (int id : lb.tail) each(id);
      visit(lb.st.cond);
      visit(lb.st.index);
      if (!dropped_) visit(lb.st.ret);
      if (lb.st.ret != nullptr && !dropped_) returns_value_ = true;
    }
    while (!work.empty()) {
      int id = work.back();
      work.pop_back();
      visit(m_.stmts[size_t(id)].rhs);
    }
  }

  void drop_returns() {
    returns_value_ = false;
    std::fill(uses_.count.begin(), uses_.count.end(), 0);
    std::fill(uses_.printed.begin(), uses_.printed.end(), 0);
    dropped_ = true;
    returns_value_ = false;
    count_uses();
    returns_value_ = false;
  }

  int printed_in(int b) const {
    int k = 0;
    const lifted_block &lb = body_.blocks[size_t(b)];
    for (int id : lb.st.stmts) k += uses_.printed[size_t(id)];
    for (int id : lb.tail) k += uses_.printed[size_t(id)];
    return k;
  }

  // `return f(x);` when the call is the block's last statement and nothing else reads it.
  void inline_returns() {
    for (const lifted_block &lb : body_.blocks) {
      const eptr &r = lb.st.ret;
      if (dropped_ || r == nullptr || r->k != ek::result) continue;
      int id = r->id;
      if (m_.stmts[size_t(id)].k != stmt_kind::call || uses_.count[size_t(id)] != 1) continue;
      int last = -1;
      for (int s : lb.st.stmts)
        if (uses_.printed[size_t(s)]) last = s;
      for (int s : lb.tail)
        if (uses_.printed[size_t(s)]) last = s;
      if (last != id) continue;
      inlined_.insert(id);
      uses_.printed[size_t(id)] = 0;
    }
  }

  bool is_arg_slot(int loc) const {
    if (loc < FIRST_SLOT) return false;
    const frame_slot &s = m_.slots[size_t(loc - FIRST_SLOT)];
    return s.base == 0 && s.off >= 4 && s.off % 4 == 0;
  }
  int arg_position_of_slot(int loc) const {
    return int(reg_args_.size()) + int((m_.slots[size_t(loc - FIRST_SLOT)].off - 4) / 4);
  }
  std::string arg_name(int pos) {
    if (pos >= 0 && size_t(pos) < arg_names_.size() && !arg_names_[size_t(pos)].empty())
      return arg_names_[size_t(pos)];
    return "a" + std::to_string(pos + 1);
  }

  void collect_arguments() {
    std::set<int> regs;
    int highest = -1;
    std::function<void(const eptr &)> visit = [&](const eptr &e) {
      if (e == nullptr) return;
      if (e->k == ek::input && e->base == IN_ENTRY && e->loc < FIRST_SLOT && e->loc != ESP)
        regs.insert(e->loc);
      int loc = -1;
      if (e->k == ek::input) loc = e->loc;
      if (e->k == ek::stackaddr) loc = m_.slot_loc(e->base, e->v);
      if (loc >= FIRST_SLOT && is_arg_slot(loc))
        highest = std::max(highest, int((m_.slots[size_t(loc - FIRST_SLOT)].off - 4) / 4));
      for (const eptr &x : e->a) visit(x);
    };
    for (size_t id = 0; id < m_.stmts.size(); ++id) {
      if (!uses_.printed[id] && !inlined_.count(int(id))) continue;
      visit(m_.stmts[id].lhs);
      visit(m_.stmts[id].rhs);
    }
    for (const lifted_block &lb : body_.blocks) {
      visit(lb.st.cond);
      visit(lb.st.index);
      if (!dropped_) visit(lb.st.ret);
    }
    // Only this in ecx travels as an argument; other registers read before they are set are
    // shown as their variables (the text has no way to place an argument in a register).
    if (regs.size() == 1 && *regs.begin() == 1) reg_args_.assign(regs.begin(), regs.end());
    // Stack arguments a callee-saved register's entry value is no argument of.
    stack_args_ = highest + 1;
    own_prototype();
    next_var_ = int(reg_args_.size()) + stack_args_;
  }

  // The prototype the database applies, or the library's for the name, when it has the
  // arguments the code reads; it then names them.
  void own_prototype() {
    qtype t, f;
    callee_info ci;
    qstring name = get_name_str(pfn_->startEA);
    bool have = get_tinfo(pfn_->startEA, &t, &f) && !t.empty() && is_type_func(t[0]);
    if (!have) {
      static const char *mains =
          "int __cdecl main(int argc, const char **argv, const char **envp);";
      if (name == "main") {
        qstring n;
        have = parse_decl(idati, mains, &n, &t, &f, PT_SIL);
      }
    }
    if (!have || !reg_args_.empty()) return;
    func_type_info_t fi;
    if (build_funcarg_info(idati, t.c_str(), f.c_str(), &fi, 0) < 0) return;
    uchar cc = fi.cc & CM_CC_MASK;
    if (cc != CM_CC_CDECL && cc != CM_CC_STDCALL && cc != CM_CC_ELLIPSIS && cc != CM_CC_UNKNOWN)
      return;
    if (int(fi.size()) < stack_args_) return;
    stack_args_ = int(fi.size());
    for (const funcarg_info_t &a : fi) arg_names_.push_back(a.name);
    proto_header_ = print_type(idati, t.c_str(), name.c_str(), (const p_list *)f.c_str());
    if (proto_header_.empty()) arg_names_.clear();
  }

  std::string header() {
    qstring name = get_name_str(pfn_->startEA);
    if (name.empty()) name = qformat("sub_%X", pfn_->startEA);
    for (char &c : name)
      if (!isalnum((unsigned char)c) && c != '_') c = '_';  // "__x86.get_pc_thunk.bx"
    if (!proto_header_.empty()) return proto_header_;
    std::string ret = returns_value_ ? "int" : "void";
    int purge = 0;
    for (const block &bl : m_.g.blocks) {
      const insn &l = m_.g.insns[bl.last - 1];
      if (l.id == X86_INS_RET && l.x86.op_count == 1) purge = int(l.x86.operands[0].imm);
    }
    std::string cc = "__cdecl";
    bool thiscall = reg_args_.size() == 1 && reg_args_[0] == 1;
    bool usercall = false;
    if (purge != 0 && !usercall)
      cc = thiscall ? "__thiscall" : "__stdcall";
    else if (thiscall)
      cc = "__thiscall";
    if (usercall) cc = "__usercall";
    std::string h = ret + " " + cc + " " + name;
    if (usercall && returns_value_) h += "@<eax>";
    h += "(";
    int total = int(reg_args_.size()) + stack_args_;
    for (int i = 0; i < total; ++i) {
      if (i > 0) h += ", ";
      std::string n = thiscall && i == 0 ? "this" : arg_name(i);
      h += "int " + n;
      if (usercall && i < int(reg_args_.size()))
        h += std::string("@<") + gpr_name(reg_args_[size_t(i)]) + ">";
    }
    return h + ")";
  }

  std::string new_local(const std::string &comment, const std::string &counter = "") {
    std::string n = "v" + std::to_string(next_var_++);
    if (!counter.empty()) n = counter;  // it keeps its number: the v after it counts on
    decls_.push_back("int " + n + ";" + (comment.empty() ? "" : " // " + comment));
    return n;
  }

  std::string location_var(int loc) {
    if (loc == 1 && reg_args_.size() == 1 && reg_args_[0] == 1) {
      // ecx as this: its variable is the argument
    }
    auto it = loc_names_.find(loc);
    if (it != loc_names_.end()) return it->second;
    std::string comment;
    if (loc < FIRST_SLOT) {
      comment = gpr_name(loc);
    } else {
      const frame_slot &s = m_.slots[size_t(loc - FIRST_SLOT)];
      int64_t lowest = s.base == 0 ? m_.lowest : 0;
      if (s.base != 0)
        for (const frame_slot &o : m_.slots)
          if (o.base == s.base) lowest = std::min(lowest, o.off);
      comment = hex_offset("esp", s.off - lowest);
      if (m_.ebp_base == s.base) comment += " " + hex_offset("ebp", s.off - m_.ebp_off);
    }
    auto counter = counter_names_.find(loc);
    std::string n = new_local(comment, counter != counter_names_.end() ? counter->second : "");
    loc_names_[loc] = n;
    return n;
  }

  static std::string hex_offset(const char *reg, int64_t v) {
    char buf[48];
    snprintf(buf, sizeof buf, "[%s%c%llXh]", reg, v < 0 ? '-' : '+',
             (unsigned long long)(v < 0 ? -v : v));
    return buf;
  }

  std::string call_expression(int id) {
    const stmt &s = m_.stmts[size_t(id)];
    std::string name = s.rhs->a[0]->k == ek::name ? s.rhs->a[0]->text : "";
    // The parser reads a helper's name as a call when the database has the name.
    bool counted = name.empty() || !is_decompiler_helper(name.c_str()) ||
                   get_name_ea(BADADDR, name.c_str()) != BADADDR;
    if (counted) call_order_.push_back(s.k == stmt_kind::call ? m_.call_eas[size_t(id)] : s.ea);
    return print(s.rhs, *this);
  }

  std::string statement(int id) {
    const stmt &s = m_.stmts[size_t(id)];
    switch (s.k) {
      case stmt_kind::call: {
        std::string c = call_expression(id);
        if (uses_.count[size_t(id)] > 0) return result_name(id) + " = " + c + ";";
        return c + ";";
      }
      case stmt_kind::store:
      case stmt_kind::assign: {
        std::string rhs = print(s.rhs, *this);
        return print(s.lhs, *this) + " = " + rhs + ";";
      }
      case stmt_kind::snapshot: {
        std::string rhs = print(s.rhs, *this);
        return result_name(id) + " = " + rhs + ";";
      }
      case stmt_kind::asm_text:
        return "__asm { " + s.text + " }";
      case stmt_kind::memset:
      case stmt_kind::qmemcpy:
        return call_expression(id) + ";";
      case stmt_kind::opaque:
        return "";
    }
    return "";
  }

  std::string label_of(int b) {
    auto it = label_numbers_.find(b);
    if (it == label_numbers_.end())
      it = label_numbers_.emplace(b, int(label_numbers_.size()) + 1).first;
    return "LABEL_" + std::to_string(it->second);
  }

  static std::string pad(int depth) { return std::string(size_t(depth) * 2, ' '); }

  void line(int depth, const std::string &s, std::string *out) { *out += pad(depth) + s + "\n"; }

  void block_code(int b, int depth, std::string *out) {
    const lifted_block &lb = body_.blocks[size_t(b)];
    for (int id : lb.st.stmts)
      if (uses_.printed[size_t(id)] && id != step_stmt_) line(depth, statement(id), out);
    for (int id : lb.tail)
      if (uses_.printed[size_t(id)] && id != step_stmt_) line(depth, statement(id), out);
  }

  // The statement a code node prints last, -1 when it prints none.
  int last_printed(const snode &n) const {
    if (n.k != snode::code) return -1;
    const lifted_block &lb = body_.blocks[size_t(n.block)];
    for (auto it = lb.tail.rbegin(); it != lb.tail.rend(); ++it)
      if (uses_.printed[size_t(*it)]) return *it;
    for (auto it = lb.st.stmts.rbegin(); it != lb.st.stmts.rend(); ++it)
      if (uses_.printed[size_t(*it)]) return *it;
    return -1;
  }

  bool is_labelled(const snode &n) const {
    return n.label_block >= 0 && labelled_[size_t(n.label_block)];
  }

  // A variable set at a block's end (loc), or -1.
  int assigned_location(int id) const {
    if (id < 0) return -1;
    const stmt &s = m_.stmts[size_t(id)];
    if (s.k != stmt_kind::assign || s.lhs == nullptr || s.lhs->k != ek::input) return -1;
    return s.lhs->loc;
  }

  static bool reads_location(const eptr &e, int loc) {
    std::vector<int> locs;
    inputs_of(e, &locs, nullptr);
    return std::find(locs.begin(), locs.end(), loc) != locs.end();
  }

  // A call in the step would move before the body's calls in the text.
  bool makes_call(const eptr &e) const {
    if (e == nullptr) return false;
    if (e->k == ek::call || (e->k == ek::result && inlined_.count(e->id) != 0)) return true;
    for (const eptr &x : e->a)
      if (makes_call(x)) return true;
    return false;
  }

  // A continue that goes to this loop's test, which in a for loop would run the step first.
  static bool continues(const std::vector<snode> &l) {
    for (const snode &n : l) {
      if (n.k == snode::cont) return true;
      if (n.k == snode::loop || n.k == snode::while_loop || n.k == snode::do_loop) continue;
      if (continues(n.body) || continues(n.other)) return true;
      for (const auto &c : n.cases)
        if (continues(c.second)) return true;
    }
    return false;
  }

  // The step of `for ( v = init; cond; step )`: the statement that ends the loop's body by
  // setting the variable the test reads from its own value; -1 when the loop has none.
  int induction_step(const snode &prev, const snode &loop) const {
    int init = assigned_location(last_printed(prev));
    if (init < 0 || is_labelled(loop) || loop.body.empty() || continues(loop.body)) return -1;
    const snode &last = loop.body.back();
    if (is_labelled(last)) return -1;
    int id = last_printed(last);
    if (assigned_location(id) != init || !reads_location(loop.cond, init)) return -1;
    const eptr &rhs = m_.stmts[size_t(id)].rhs;
    if (!reads_location(rhs, init) || makes_call(rhs)) return -1;
    return id;
  }

  // ++v, --v, v += x, v <<= x... as Hex-Rays writes a step; any other as the assignment.
  std::string step_text(int id) {
    const stmt &s = m_.stmts[size_t(id)];
    std::string v = print(s.lhs, *this);
    int64_t k;
    const eptr &r = s.rhs;
    static const std::set<std::string> compound = {"+", "-", "*", "<<", ">>", "&", "|", "^"};
    if (r->k == ek::binop && compound.count(r->text) != 0 && same(r->a[0], s.lhs)) {
      if ((r->text == "+" || r->text == "-") && is_num(r->a[1], &k) && k == 1 &&
          !r->a[1]->is_address)
        return (r->text == "+" ? "++" : "--") + v;
      return v + " " + r->text + "= " + print(r->a[1], *this);
    }
    return v + " = " + print(r, *this);
  }

  // Hex-Rays calls the variables of for loops i, j, k... in the order the loops come; an
  // argument keeps its name.
  void name_loop_counters(const std::vector<snode> &l) {
    static const char *names[] = {"i", "j", "k", "l", "m", "n"};
    for (size_t k = 0; k < l.size(); ++k) {
      const snode &n = l[k];
      int step = k > 0 && n.k == snode::while_loop ? induction_step(l[k - 1], n) : -1;
      int loc = assigned_location(step);
      if (loc >= 0 && !is_arg_slot(loc) && counter_names_.count(loc) == 0 &&
          counter_names_.size() < sizeof names / sizeof *names)
        counter_names_[loc] = names[counter_names_.size()];
      name_loop_counters(n.body);
      name_loop_counters(n.other);
      for (const auto &c : n.cases) name_loop_counters(c.second);
    }
  }

  // The init is the line just written: it moves into the header.
  void for_loop(const snode &n, int step, int depth, std::string *out) {
    size_t end = out->size() - 1;  // the init's line end
    size_t start = out->rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string init = out->substr(start + pad(depth).size(), end - start - pad(depth).size() - 1);
    out->erase(start);
    std::string cond = print(n.cond, *this);
    line(depth, "for ( " + init + "; " + cond + "; " + step_text(step) + " )", out);
    int outer = step_stmt_;  // an enclosing for loop's step, printed after this loop
    step_stmt_ = step;
    std::string body;
    list(n.body, depth + 1, &body);
    step_stmt_ = outer;
    if (body.empty()) {  // all the loop does is in its header
      line(depth + 1, ";", out);
      return;
    }
    line(depth, "{", out);
    *out += body;
    line(depth, "}", out);
  }

  std::string condition(const snode &n) {
    eptr c = n.cond;
    if (n.negate) c = logical_not(c);
    return print(c, *this);
  }

  void list(const std::vector<snode> &l, int depth, std::string *out) {
    for (size_t k = 0; k < l.size(); ++k) {
      int step = k > 0 && l[k].k == snode::while_loop ? induction_step(l[k - 1], l[k]) : -1;
      if (step >= 0)
        for_loop(l[k], step, depth, out);
      else
        node(l[k], depth, out);
    }
  }

  void node(const snode &n, int depth, std::string *out) {
    if (n.label_block >= 0 && labelled_[size_t(n.label_block)])
      *out += label_of(n.label_block) + ":\n";
    switch (n.k) {
      case snode::code:
        block_code(n.block, depth, out);
        if (n.label_block >= 0 && labelled_[size_t(n.label_block)] && printed_in(n.block) == 0 &&
            m_.g.blocks[size_t(n.block)].end != block_end::ret)
          line(depth, ";", out);
        return;
      case snode::if_:
        line(depth, "if ( " + condition(n) + " )", out);
        line(depth, "{", out);
        list(n.body, depth + 1, out);
        line(depth, "}", out);
        if (!n.other.empty()) {
          line(depth, "else", out);
          line(depth, "{", out);
          list(n.other, depth + 1, out);
          line(depth, "}", out);
        }
        return;
      case snode::loop:
        line(depth, "while ( 1 )", out);
        line(depth, "{", out);
        list(n.body, depth + 1, out);
        line(depth, "}", out);
        return;
      case snode::while_loop:
        line(depth, "while ( " + print(n.cond, *this) + " )", out);
        line(depth, "{", out);
        list(n.body, depth + 1, out);
        line(depth, "}", out);
        return;
      case snode::do_loop:
        line(depth, "do", out);
        line(depth, "{", out);
        list(n.body, depth + 1, out);
        line(depth, "}", out);
        line(depth, "while ( " + print(n.cond, *this) + " );", out);
        return;
      case snode::go:
        line(depth, "goto " + label_of(n.block) + ";", out);
        return;
      case snode::brk:
        line(depth, "break;", out);
        return;
      case snode::cont:
        line(depth, "continue;", out);
        return;
      case snode::ret: {
        const eptr &r = dropped_ ? nullptr : body_.blocks[size_t(n.block)].st.ret;
        if (r != nullptr)
          line(depth, "return " + print(r, *this) + ";", out);
        else if (returns_value_)
          line(depth, "return " + location_var(0) + ";", out);
        else
          line(depth, "return;", out);
        return;
      }
      case snode::sw: {
        line(depth, "switch ( " + print(body_.blocks[size_t(n.block)].st.index, *this) + " )", out);
        line(depth, "{", out);
        for (const auto &c : n.cases) {
          for (int64_t v : c.first) line(depth + 1, "case " + std::to_string(v) + ":", out);
          list(c.second, depth + 2, out);
        }
        line(depth, "}", out);
        return;
      }
    }
  }
};

}  // namespace

written_function write_function(func_t *pfn, machine_context &m, const lifted_body &body) {
  function_writer w(pfn, m, body);
  return w.write();
}

}  // namespace lifter
