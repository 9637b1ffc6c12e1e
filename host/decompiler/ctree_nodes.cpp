// ctree nodes: construction, deep copies, moves, destruction, and the reclaiming of nodes that
// an edit abandoned.
//
// replace_by abandons the replaced node's children without freeing them, because a pass may
// have moved them elsewhere in the tree first (an argument list, a new operator node). The
// decompiler remembers the abandoned nodes and, once the pass is over, frees those that no
// live function reaches. Heap nodes live in the node pool, which tells a node allocated now
// from one the plug-in freed itself, so that none is freed again.
#include <cstring>
#include <vector>

#include "decompiler/decompiler_host.hpp"
#include "decompiler/node_pool.hpp"

namespace {

struct node_registry {
  std::vector<cexpr_t *> abandoned_exprs;
  std::vector<carglist_t *> abandoned_arglists;
  std::vector<cfunc_t *> cfuncs;
  ~node_registry() { collect(); }
  bool pending() const { return !abandoned_exprs.empty() || !abandoned_arglists.empty(); }
  // Strikes the candidates a walk of live trees reaches, frees the rest.
  template <class reach_t>
  void collect(reach_t reach);
  void collect();
};

node_registry &registry() {
  static node_registry r;
  return r;
}

char *dup_or_null(const char *s) { return s != nullptr ? qstrdup(s) : nullptr; }

// The candidates of one collection: abandoned nodes and what hangs below them, as long as
// they are still allocated (a node the plug-in freed itself is never read). A candidate
// carries the node pool's mark until a live function is found to reach it.
struct candidates {
  std::vector<cexpr_t *> exprs;
  std::vector<carglist_t *> lists;
  size_t unreached = 0;
  bool empty() const { return unreached == 0; }
  void reached(const void *p) {
    if (unmark_node(p)) --unreached;
  }
};

void gather_candidates(std::vector<cexpr_t *> exprs, std::vector<carglist_t *> lists,
                       candidates *out) {
  auto below = [&](const cexpr_t *e) {
    for (cexpr_t *c : {e->x, e->y, e->z})
      if (c != nullptr) exprs.push_back(c);
    if (e->a != nullptr) lists.push_back(e->a);
  };
  while (!exprs.empty() || !lists.empty()) {
    if (!exprs.empty()) {
      cexpr_t *e = exprs.back();
      exprs.pop_back();
      if (mark_node(e)) {
        out->exprs.push_back(e);
        below(e);
      }
      continue;
    }
    carglist_t *l = lists.back();
    lists.pop_back();
    if (mark_node(l)) {
      out->lists.push_back(l);
      for (const carg_t &c : *l) below(&c);
    }
  }
  out->unreached = out->exprs.size() + out->lists.size();
}

// Walks the live functions' bodies and strikes every candidate it meets; the walk ends as
// soon as no candidate is left. Reading a node's mark costs far less than recording every
// live node, which a pass that abandons anything would pay in full, and unlike a set of the
// candidates it does not grow with the tree.
struct reach_finder {
  candidates &left;
  void expr(const cexpr_t *e) {
    if (e == nullptr || left.empty()) return;
    left.reached(e);
    expr(e->x);
    expr(e->y);
    expr(e->z);
    if (e->a != nullptr) {
      left.reached(e->a);
      for (const carg_t &c : *e->a) expr(&c);
    }
  }
  void insn(const cinsn_t *i) {
    if (i == nullptr || left.empty()) return;
    switch (i->op) {
      case cit_block:
        if (i->cblock != nullptr)
          for (const cinsn_t &s : *i->cblock) insn(&s);
        break;
      case cit_expr:
        expr(i->cexpr);
        break;
      case cit_if:
        if (i->cif != nullptr) {
          expr(&i->cif->expr);
          insn(i->cif->ithen);
          insn(i->cif->ielse);
        }
        break;
      case cit_for:
        if (i->cfor != nullptr) {
          expr(&i->cfor->init);
          expr(&i->cfor->expr);
          expr(&i->cfor->step);
          insn(i->cfor->body);
        }
        break;
      case cit_while:
        if (i->cwhile != nullptr) {
          expr(&i->cwhile->expr);
          insn(i->cwhile->body);
        }
        break;
      case cit_do:
        if (i->cdo != nullptr) {
          expr(&i->cdo->expr);
          insn(i->cdo->body);
        }
        break;
      case cit_switch:
        if (i->cswitch != nullptr) {
          expr(&i->cswitch->expr);
          for (const ccase_t &c : i->cswitch->cases) insn(&c);
        }
        break;
      case cit_return:
        if (i->creturn != nullptr) expr(&i->creturn->expr);
        break;
      default:
        break;
    }
  }
};

template <class reach_t>
void node_registry::collect(reach_t reach) {
  if (!pending()) return;
  candidates garbage;
  std::vector<cexpr_t *> exprs;
  std::vector<carglist_t *> lists;
  exprs.swap(abandoned_exprs);
  lists.swap(abandoned_arglists);
  gather_candidates(std::move(exprs), std::move(lists), &garbage);
  reach_finder walk{garbage};
  reach(walk);
  // What no live function reaches is garbage, its garbage children included. Shells are freed
  // one by one, cut from their children first, so that a child living on elsewhere is never
  // touched and none is freed twice.
  auto detach = [](cexpr_t *e) {
    e->x = e->y = e->z = nullptr;
    e->a = nullptr;
  };
  // Every candidate is still allocated here (the walk frees nothing), so its mark is read
  // before any of them goes.
  std::vector<cexpr_t *> dead_exprs;
  std::vector<carglist_t *> dead_lists;
  for (cexpr_t *e : garbage.exprs)
    if (unmark_node(e)) dead_exprs.push_back(e);
  for (carglist_t *l : garbage.lists)
    if (unmark_node(l)) dead_lists.push_back(l);
  for (cexpr_t *e : dead_exprs) {
    detach(e);
    delete e;
  }
  for (carglist_t *l : dead_lists) {
    for (carg_t &c : *l) detach(&c);
    delete l;
  }
}

void node_registry::collect() {
  collect([this](reach_finder &walk) {
    for (cfunc_t *f : cfuncs) walk.insn(&f->body);
  });
}

}  // namespace

void collect_abandoned_nodes() { registry().collect(); }

bool abandoned_nodes_pending() { return registry().pending(); }

void collect_abandoned_nodes_below(cexpr_t *root) {
  registry().collect([root](reach_finder &walk) { walk.expr(root); });
}

void register_cfunc(cfunc_t *f) { registry().cfuncs.push_back(f); }

void unregister_cfunc(cfunc_t *f) { std::erase(registry().cfuncs, f); }

void abandon_expr(cexpr_t *e) {
  if (e != nullptr) registry().abandoned_exprs.push_back(e);
}

void abandon_arglist(carglist_t *a) {
  if (a != nullptr) registry().abandoned_arglists.push_back(a);
}

// ---------------------------------------------------------------------------------------------
// Allocation.
void *citem_t::operator new(size_t size) { return allocate_node(size); }

void citem_t::operator delete(void *ptr) { free_node(ptr); }

void *carglist_t::operator new(size_t size) { return allocate_node(size); }

void carglist_t::operator delete(void *ptr) { free_node(ptr); }

// ---------------------------------------------------------------------------------------------
// Numbers and variable references.
uint64 cnumber_t::value(const typestring &type) const {
  size_t size = type.size();
  if (size == BADSIZE || size == 0 || size > 8)
    size = size_t(nbytes > 0 && nbytes <= 8 ? nbytes : 8);
  if (size >= 8) return _value;
  uint64 mask = (uint64(1) << (size * 8)) - 1;
  uint64 v = _value & mask;
  bool is_signed = type.empty() ? sign == type_signed : type.is_signed();
  if (is_signed && (v & (uint64(1) << (size * 8 - 1))) != 0) v |= ~mask;
  return v;
}

void cnumber_t::assign(uint64 v, int nb, type_sign_t s) {
  _value = v;
  nbytes = nb;
  sign = s;
}

lvar_t &var_ref_t::getv() const {
  if (mba == nullptr || idx < 0 || size_t(idx) >= mba->vars.size()) interr(50001);
  return mba->vars[idx];
}

// ---------------------------------------------------------------------------------------------
// Expressions.
cexpr_t::cexpr_t(ctype_t o, cexpr_t *_x, cexpr_t *_y, cexpr_t *_z)
    : citem_t(o), x(_x), y(_y), z(_z) {}

cexpr_t::cexpr_t(mbl_array_t *mba, const lvar_t &lv) : citem_t(cot_var) {
  v.mba = mba;
  if (mba != nullptr && &lv >= mba->vars.data() && &lv < mba->vars.data() + mba->vars.size())
    v.idx = int(&lv - mba->vars.data());
  type = lv.tif;
}

namespace {

void copy_content(cexpr_t &to, const cexpr_t &from) {
  to.ea = from.ea;
  to.op = from.op;
  to.label_num = from.label_num;
  to.index = from.index;
  to.x = from.x != nullptr ? new cexpr_t(*from.x) : nullptr;
  to.y = from.y != nullptr ? new cexpr_t(*from.y) : nullptr;
  to.z = from.z != nullptr ? new cexpr_t(*from.z) : nullptr;
  to.a = from.a != nullptr ? new carglist_t(*from.a) : nullptr;
  to.m = from.m;
  to.ptrsize = from.ptrsize;
  to.n = from.n != nullptr ? new cnumber_t(*from.n) : nullptr;
  to.fpc = from.fpc;
  to.obj_ea = from.obj_ea;
  to.refwidth = from.refwidth;
  to.v = from.v;
  to.helper = dup_or_null(from.helper);
  to.string = dup_or_null(from.string);
  to.type = from.type;
  to.exflags = from.exflags;
}

}  // namespace

cexpr_t::cexpr_t(const cexpr_t &r) : citem_t() { copy_content(*this, r); }

cexpr_t::cexpr_t(cexpr_t &&r) noexcept : citem_t() { swap(r); }

cexpr_t &cexpr_t::operator=(const cexpr_t &r) {
  if (this != &r) {
    cexpr_t tmp(r);
    cleanup();
    swap(tmp);
  }
  return *this;
}

cexpr_t &cexpr_t::operator=(cexpr_t &&r) noexcept {
  if (this != &r) {
    cleanup();
    swap(r);
  }
  return *this;
}

cexpr_t::~cexpr_t() { cleanup(); }

namespace {

// Frees the subtrees below a node without recursion: a long flat expression (a sum of many
// terms) is a chain as deep as it is long, deeper than the stack would allow to free
// recursively. Each shell is cut from its children before it is freed.
void free_below(cexpr_t *e) {
  std::vector<cexpr_t *> nodes;
  std::vector<carglist_t *> lists;
  auto take = [&](cexpr_t *n) {
    for (cexpr_t **slot : {&n->x, &n->y, &n->z}) {
      if (*slot != nullptr) nodes.push_back(*slot);
      *slot = nullptr;
    }
    if (n->a != nullptr) lists.push_back(n->a);
    n->a = nullptr;
  };
  take(e);
  while (!nodes.empty() || !lists.empty()) {
    if (!lists.empty()) {
      carglist_t *l = lists.back();
      lists.pop_back();
      for (carg_t &c : *l) take(&c);
      delete l;
      continue;
    }
    cexpr_t *n = nodes.back();
    nodes.pop_back();
    take(n);
    delete n;
  }
}

}  // namespace

void cexpr_t::cleanup() {
  if (x != nullptr || y != nullptr || z != nullptr || a != nullptr) free_below(this);
  delete n;
  qfree(helper);
  qfree(string);
  x = y = z = nullptr;
  a = nullptr;
  n = nullptr;
  helper = string = nullptr;
  op = cot_empty;
  m = 0;
  ptrsize = -1;
  fpc = 0;
  obj_ea = BADADDR;
  refwidth = 0;
  v = var_ref_t();
  type.clear();
  exflags = 0;
}

void cexpr_t::swap(cexpr_t &r) {
  std::swap(ea, r.ea);
  std::swap(op, r.op);
  std::swap(label_num, r.label_num);
  std::swap(x, r.x);
  std::swap(y, r.y);
  std::swap(z, r.z);
  std::swap(a, r.a);
  std::swap(m, r.m);
  std::swap(ptrsize, r.ptrsize);
  std::swap(n, r.n);
  std::swap(fpc, r.fpc);
  std::swap(obj_ea, r.obj_ea);
  std::swap(refwidth, r.refwidth);
  std::swap(v, r.v);
  std::swap(helper, r.helper);
  std::swap(string, r.string);
  std::swap(type, r.type);
  std::swap(exflags, r.exflags);
}

namespace {

// Clears the pointer to `target` inside the subtree of e (not e itself); true when found.
bool unlink_from(cexpr_t *e, const cexpr_t *target) {
  if (e == nullptr) return false;
  cexpr_t **slots[] = {&e->x, &e->y, &e->z};
  for (cexpr_t **s : slots) {
    if (*s == target) {
      *s = nullptr;
      return true;
    }
    if (unlink_from(*s, target)) return true;
  }
  if (e->a != nullptr)
    for (carg_t &c : *e->a)
      if (unlink_from(&c, target)) return true;
  return false;
}

}  // namespace

void cexpr_t::replace_by(cexpr_t *r) {
  if (r == nullptr || r == this) return;
  // r may sit inside this node's old subtree (dropping a cast: e->replace_by(e->x)); cut it
  // out so that the abandoned part never points at it.
  unlink_from(this, r);
  abandon_expr(x);
  abandon_expr(y);
  abandon_expr(z);
  abandon_arglist(a);
  x = y = z = nullptr;
  a = nullptr;
  // This node takes r's content (its index stays: swap leaves it) and r's shell the cleared
  // content, so that freeing the shell frees nothing more.
  cleanup();
  swap(*r);
  delete r;
}

void cexpr_t::put_number(cfunc_t *func, uint64 value, int nbytes, type_sign_t sign) {
  ea_t keep_ea = ea;
  cleanup();
  ea = keep_ea;
  op = cot_num;
  n = new cnumber_t();
  n->assign(value, nbytes, sign);
  type = get_int_type(nbytes, sign != type_unsigned);
}

uint64 cexpr_t::numval() const {
  if (op != cot_num || n == nullptr) interr(50002);
  return n->value(type);
}

bool cexpr_t::is_call_object_of(const citem_t *parent) const {
  return parent != nullptr && parent->op == cot_call && ((const cexpr_t *)parent)->x == this;
}

bool cexpr_t::is_call_arg_of(const citem_t *parent) const {
  if (parent == nullptr || parent->op != cot_call) return false;
  const carglist_t *args = ((const cexpr_t *)parent)->a;
  if (args == nullptr) return false;
  for (const carg_t &c : *args)
    if (&c == this) return true;
  return false;
}

bool cexpr_t::contains_operator(ctype_t needed) const {
  if (op == needed) return true;
  for (const cexpr_t *c : {x, y, z})
    if (c != nullptr && c->contains_operator(needed)) return true;
  if (a != nullptr)
    for (const carg_t &c : *a)
      if (c.contains_operator(needed)) return true;
  return false;
}

void carg_t::consume_cexpr(cexpr_t *e) {
  if (e == nullptr) return;
  // As replace_by: the content changes places, and e's shell goes with the cleared one.
  cleanup();
  swap(*e);
  delete e;
}

carg_t &carglist_t::push_back_moved(cexpr_t *e) {
  emplace_back();
  carg_t &c = back();
  c.consume_cexpr(e);
  c.formal_type = c.type;
  return c;
}

// ---------------------------------------------------------------------------------------------
// Statements.
cif_t::cif_t(const cif_t &r) : ceinsn_t(r) {
  ithen = r.ithen != nullptr ? new cinsn_t(*r.ithen) : nullptr;
  ielse = r.ielse != nullptr ? new cinsn_t(*r.ielse) : nullptr;
}
cif_t::~cif_t() {
  delete ithen;
  delete ielse;
}
cloop_t::cloop_t(const cloop_t &r) : ceinsn_t(r) {
  body = r.body != nullptr ? new cinsn_t(*r.body) : nullptr;
}
cloop_t::~cloop_t() { delete body; }

namespace {

template <class T>
T *clone(const T *p) {
  return p != nullptr ? new T(*p) : nullptr;
}

}  // namespace

cinsn_t::cinsn_t(const cinsn_t &r) : citem_t() {
  ea = r.ea;
  op = r.op;
  label_num = r.label_num;
  index = r.index;
  cblock = clone(r.cblock);
  cexpr = r.cexpr != nullptr ? new cexpr_t(*r.cexpr) : nullptr;
  cif = clone(r.cif);
  cfor = clone(r.cfor);
  cwhile = clone(r.cwhile);
  cdo = clone(r.cdo);
  cswitch = clone(r.cswitch);
  creturn = clone(r.creturn);
  cgoto = clone(r.cgoto);
  casm = clone(r.casm);
}

cinsn_t::cinsn_t(cinsn_t &&r) noexcept : citem_t() { swap(r); }

cinsn_t &cinsn_t::operator=(const cinsn_t &r) {
  if (this != &r) {
    cinsn_t tmp(r);
    cleanup();
    swap(tmp);
  }
  return *this;
}

cinsn_t &cinsn_t::operator=(cinsn_t &&r) noexcept {
  if (this != &r) {
    cleanup();
    swap(r);
  }
  return *this;
}

cinsn_t::~cinsn_t() { cleanup(); }

void cinsn_t::cleanup() {
  delete cblock;
  delete cexpr;
  delete cif;
  delete cfor;
  delete cwhile;
  delete cdo;
  delete cswitch;
  delete creturn;
  delete cgoto;
  delete casm;
  cblock = nullptr;
  cexpr = nullptr;
  cif = nullptr;
  cfor = nullptr;
  cwhile = nullptr;
  cdo = nullptr;
  cswitch = nullptr;
  creturn = nullptr;
  cgoto = nullptr;
  casm = nullptr;
  op = cit_empty;
}

void cinsn_t::swap(cinsn_t &r) {
  std::swap(ea, r.ea);
  std::swap(op, r.op);
  std::swap(label_num, r.label_num);
  std::swap(cblock, r.cblock);
  std::swap(cexpr, r.cexpr);
  std::swap(cif, r.cif);
  std::swap(cfor, r.cfor);
  std::swap(cwhile, r.cwhile);
  std::swap(cdo, r.cdo);
  std::swap(cswitch, r.cswitch);
  std::swap(creturn, r.creturn);
  std::swap(cgoto, r.cgoto);
  std::swap(casm, r.casm);
}

cexpr_t *cinsn_t::own_expr() {
  switch (op) {
    case cit_expr:
      return cexpr;
    case cit_if:
      return cif != nullptr ? &cif->expr : nullptr;
    case cit_for:
      return cfor != nullptr ? &cfor->expr : nullptr;
    case cit_while:
      return cwhile != nullptr ? &cwhile->expr : nullptr;
    case cit_do:
      return cdo != nullptr ? &cdo->expr : nullptr;
    case cit_switch:
      return cswitch != nullptr ? &cswitch->expr : nullptr;
    case cit_return:
      return creturn != nullptr ? &creturn->expr : nullptr;
    default:
      return nullptr;
  }
}

cinsn_t *cinsn_t::new_block() {
  cinsn_t *i = new cinsn_t(cit_block);
  i->cblock = new cblock_t();
  return i;
}

cinsn_t *cinsn_t::new_expr(cexpr_t *e) {
  cinsn_t *i = new cinsn_t(cit_expr);
  i->cexpr = e;
  if (e != nullptr) i->ea = e->ea;
  return i;
}

// ---------------------------------------------------------------------------------------------
// Functions.
cfunc_t::cfunc_t() {
  mba = new mbl_array_t();
  register_cfunc(this);
}

cfunc_t::~cfunc_t() {
  body.cleanup();
  unregister_cfunc(this);
  collect_abandoned_nodes();
  delete mba;
}

citem_t *cfunc_t::find_item_by_index(int idx) {
  if (idx < 0 || size_t(idx) >= treeitems.size()) return nullptr;
  return treeitems[idx];
}

bool cfunc_t::get_func_type(qtype *type, qtype *fields) const {
  if (functype.empty()) return false;
  if (type != nullptr) *type = functype;
  if (fields != nullptr) *fields = funcfields;
  return true;
}

bool cfunc_t::get_func_type(typestring *type) const {
  if (functype.empty() || type == nullptr) return false;
  *type = typestring(functype, funcfields);
  return true;
}

bool get_func_type(cfunc_t *cfunc, qtype *type, qtype *fields) {
  return cfunc != nullptr && cfunc->get_func_type(type, fields);
}
