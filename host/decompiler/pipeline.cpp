// Decompiling a function: parse its pseudocode source against the database, set up its
// variables from the prototype the database applies, apply the user's settings, and run the
// maturity pipeline with its events and the type-driven simplification.
#include "bytes.hpp"
#include "decompiler/decompiler_host.hpp"
#include "decompiler/lifter/lifter.hpp"
#include "decompiler/pseudo_parser.hpp"
#include "decompiler/user_lvars.hpp"
#include "kernel/database.hpp"
#include "name.hpp"

void assign_item_eas(cfunc_t *func, func_t *pfn, const std::vector<ea_t> *call_eas,
                     const root_step &first, const root_step &then = nullptr,
                     const std::function<void(cinsn_t *)> &each_insn = nullptr);

namespace {

bool fail(hexrays_failure_t *hf, merror_t code, ea_t ea, const qstring &text) {
  if (hf != nullptr) {
    hf->code = code;
    hf->errea = ea;
    hf->str = text;
  }
  return false;
}

// "[esp+4h]", "[sp+0h] [bp-4h]", "[ebp-8h]": the first bracket gives the stack offset.
bool parse_stack_comment(const qstring &c, uint32 *off) {
  size_t lb = c.find('[');
  if (lb == qstring::npos) return false;
  size_t sign = c.find_first_of("+-", lb);
  size_t rb = c.find(']', lb);
  if (sign == qstring::npos || rb == qstring::npos || sign > rb) return false;
  qstring num = c.substr(sign + 1, rb - sign - 1);
  bool hex = !num.empty() && (num.back() == 'h' || num.back() == 'H');
  if (hex) num.pop_back();
  if (num.empty() || num.size() > 7) return false;
  char *end = nullptr;
  unsigned long v = strtoul(num.c_str(), &end, hex ? 16 : 10);
  if (end == nullptr || *end != '\0') return false;
  *off = uint32(v) & LOC_VALUE_MASK;
  if (c[sign] == '-')
    *off = (0x1000000 - uint32(v)) & LOC_VALUE_MASK;  // below the frame: kept distinct
  return true;
}

// A declaration's location: the register or stack slot its comment names; otherwise a slot
// of its own below the arguments, in declaration order.
uint32 local_location(const source_decl &d, int ordinal) {
  qstring c = d.comment;
  size_t sp = c.find_first_of(" \t");
  qstring word = sp == qstring::npos ? c : c.substr(0, sp);
  int reg = str2reg(word.c_str());
  if (reg >= 0) return LOC_REG | uint32(reg);
  uint32 off;
  if (parse_stack_comment(c, &off)) return LOC_STACK | off;
  return LOC_STACK | (0x800000 + uint32(ordinal) * 4);
}

int type_width(const qtype &t) {
  size_t s = get_type_size(idati, t.c_str());
  return s == BADSIZE || s == 0 ? 4 : int(s);
}

uint32 arg_location(const funcarg_info_t &a, size_t i) {
  if (a.argloc.kind == ALOC_REG || a.argloc.kind == ALOC_REG2)
    return LOC_REG | uint32(a.argloc.reg1 & 0xFFFF);
  if (a.argloc.kind == ALOC_STACK)
    return LOC_STACK | ((uint32(a.argloc.stkoff) + 4) & LOC_VALUE_MASK);
  return LOC_STACK | uint32(4 + 4 * i);
}

struct function_setup {
  func_t *pfn;
  cfunc_t *func;
  source_header hdr;
  std::vector<source_decl> decls;
  user_lvar_settings settings;
  func_type_info_t fi;
  // The type each variable has in the source, which the source's arithmetic was written for.
  qvector<typestring> source_types;

  qstring display_name(const qstring &src) const {
    auto it = settings.find(src);
    return it != settings.end() && !it->second.name.empty() ? it->second.name : src;
  }

  // The prototype shown: the one applied in the database, else the source header's.
  void prototype() {
    qtype t, f;
    if (!get_tinfo(pfn->startEA, &t, &f) || t.empty() || !is_type_func(t[0]) ||
        build_funcarg_info(idati, t.c_str(), f.c_str(), &fi, 0) < 0) {
      build_funcarg_info(idati, hdr.type.c_str(), hdr.fields.c_str(), &fi, 0);
    }
  }

  void variables() {
    lvars_t &vars = func->mba->vars;
    std::vector<bool> used(hdr.argnames.size(), false);
    for (size_t i = 0; i < fi.size(); ++i) {
      funcarg_info_t &a = fi[i];
      int src = -1;
      for (size_t k = 0; k < hdr.argnames.size() && src < 0; ++k)
        if (!used[k] && !a.name.empty() &&
            (hdr.argnames[k] == a.name || display_name(hdr.argnames[k]) == a.name))
          src = int(k);
      if (src < 0 && a.name.empty() && i < hdr.argnames.size() && !used[i]) src = int(i);
      lvar_t v;
      v.srcname =
          src >= 0 ? hdr.argnames[src] : (a.name.empty() ? qformat("a%d", int(i + 1)) : a.name);
      if (src >= 0) used[src] = true;
      v.name = a.name.empty() ? v.srcname : a.name;
      v.tif = typestring(a.type, a.fields);
      v.width = type_width(a.type);
      v.flags = LVAR_ARG;
      v.argidx = int(i);
      v.location = arg_location(a, i);
      v.defea = pfn->startEA;
      func->argidx.push_back(int(vars.size()));
      vars.push_back(v);
      source_types.push_back(src >= 0 ? typestring(hdr.argtypes[src]) : v.tif);
    }
    int ordinal = 0;
    // Arguments the prototype no longer has but the body still uses become locals.
    for (size_t k = 0; k < hdr.argnames.size(); ++k) {
      if (used[k]) continue;
      lvar_t v;
      v.srcname = v.name = hdr.argnames[k];
      v.tif = typestring(hdr.argtypes[k]);
      v.width = type_width(hdr.argtypes[k]);
      v.location = LOC_STACK | (0x400000 + uint32(k) * 4);
      v.defea = pfn->startEA;
      vars.push_back(v);
      source_types.push_back(v.tif);
    }
    for (const source_decl &d : decls) {
      lvar_t v;
      v.srcname = v.name = d.name;
      v.tif = typestring(d.type, d.fields);
      v.width = type_width(d.type);
      v.location = local_location(d, ordinal++);
      v.loctext = d.comment;
      v.defea = pfn->startEA;
      vars.push_back(v);
      source_types.push_back(v.tif);
    }
    apply_user_lvars(settings, &vars);
    // The shown prototype names the arguments as the variables are named now.
    func_type_info_t shown = fi;
    for (size_t i = 0; i < shown.size(); ++i) shown[i].name = vars[func->argidx[i]].name;
    for (size_t i = 0; i < shown.size(); ++i) {
      shown[i].type = vars[func->argidx[i]].tif.type();
      shown[i].fields = vars[func->argidx[i]].tif.fields();
    }
    if (!build_func_type(&func->functype, &func->funcfields, shown)) {
      func->functype = hdr.type;
      func->funcfields = hdr.fields;
    }
  }
};

// In a function that returns nothing, `return e;` keeps what e does and returns nothing:
// the last statement of the body becomes `e;` (or goes, when e does nothing), an early exit
// stays an exit, `return;` (after `e;` when e does something).
bool has_side_effects(const cexpr_t *e) {
  if (e == nullptr) return false;
  if (e->op == cot_call || is_assignment(e->op) || e->op == cot_preinc || e->op == cot_predec ||
      e->op == cot_postinc || e->op == cot_postdec)
    return true;
  if (has_side_effects(e->x) || has_side_effects(e->y) || has_side_effects(e->z)) return true;
  if (e->a != nullptr)
    for (const carg_t &c : *e->a)
      if (has_side_effects(&c)) return true;
  return false;
}

// The empty statement left where a block's last return went.
void drop_empty_last(cinsn_t *body) {
  if (body->op == cit_block && !body->cblock->empty() && body->cblock->back().op == cit_empty &&
      body->cblock->back().label_num < 0)
    body->cblock->pop_back();
}

void drop_return_value(cinsn_t *i, bool last) {
  if (i->creturn->expr.op == cot_empty) return;
  bool effects = has_side_effects(&i->creturn->expr);
  cexpr_t *value = effects ? new cexpr_t(std::move(i->creturn->expr)) : nullptr;
  i->creturn->expr.cleanup();
  if (value == nullptr) {
    if (last) {  // a value-less return that ends the body says nothing
      int label = i->label_num;
      ea_t ea = i->ea;
      i->cleanup();
      i->op = cit_empty;
      i->label_num = label;
      i->ea = ea;
    }
    return;
  }
  if (last) {
    int label = i->label_num;
    ea_t ea = i->ea;
    i->cleanup();
    i->op = cit_expr;
    i->cexpr = value;
    i->label_num = label;
    i->ea = ea;
    return;
  }
  // { e; return; } in the return's place; the label stays on the block.
  cinsn_t ret(std::move(*i));
  i->op = cit_block;
  i->cblock = new cblock_t();
  i->label_num = ret.label_num;
  i->ea = ret.ea;
  ret.label_num = -1;
  cinsn_t *stmt = cinsn_t::new_expr(value);
  stmt->ea = ret.ea;
  i->cblock->push_back(std::move(*stmt));
  delete stmt;
  i->cblock->push_back(std::move(ret));
}

void drop_return_values(cinsn_t *i, bool last) {
  if (i == nullptr) return;
  switch (i->op) {
    case cit_block:
      for (auto it = i->cblock->begin(); it != i->cblock->end(); ++it)
        drop_return_values(&*it, last && std::next(it) == i->cblock->end());
      if (last) drop_empty_last(i);
      break;
    case cit_if:
      drop_return_values(i->cif->ithen, false);
      drop_return_values(i->cif->ielse, false);
      break;
    case cit_for:
      drop_return_values(i->cfor->body, false);
      break;
    case cit_while:
      drop_return_values(i->cwhile->body, false);
      break;
    case cit_do:
      drop_return_values(i->cdo->body, false);
      break;
    case cit_switch:
      for (ccase_t &c : i->cswitch->cases) drop_return_values(&c, false);
      break;
    case cit_return:
      drop_return_value(i, last);
      break;
    default:
      break;
  }
}

bool returns_void(const cfunc_t *f) {
  func_type_info_t fi;
  if (build_funcarg_info(idati, f->functype.c_str(), f->funcfields.c_str(), &fi, 0) < 0)
    return false;
  return fi.rettype.empty() || fi.rettype == qtype(1, BTF_VOID);
}

// Types an edit left for the decompiler to derive are filled in after every pass.
struct type_filler : public ctree_visitor_t {
  lvars_t &vars;
  print_size *size;  // counts the expressions met, when given
  type_filler(lvars_t &v, print_size *s) : ctree_visitor_t(CV_POST), vars(v), size(s) {}
  int idaapi leave_expr(cexpr_t *e) override {
    if (size != nullptr) size->add_expr();
    if (e->type.empty()) {
      e->type = e->calc_type();
      if (e->type.empty()) e->type = get_int_type(4, true);
    }
    return 0;
  }
};

void fill_types(cfunc_t *func, citem_t *item, print_size *size = nullptr) {
  type_filler f(func->mba->vars, size);
  f.apply_to(item, nullptr);
}

void after_pass(cfunc_t *func) {
  collect_abandoned_nodes();
  fill_types(func, &func->body);
}

// From the counting of pointer arithmetic to the simplification's type fill, nothing but
// these passes sees the tree, and each pass's work on an expression root reads that root
// alone (with the variables and the database's types): every root is taken through all of
// them in turn, where a walk per pass would read the whole tree once each. `fill_first`: the
// types the first maturity level fills are filled first. What the simplification of a root
// abandoned is reclaimed as soon as the root is done (its rewrites stay inside the root): the
// collection reads that root, still in the cache, instead of every live function's tree.
void take_through_passes(cfunc_t *func, cexpr_t *root, bool fill_first, print_size *size) {
  bool own_garbage = !abandoned_nodes_pending();
  if (fill_first) fill_types(func, root);
  count_pointer_arithmetic_in_elements(root);
  simplify_expression(root);
  fill_types(func, root, size);
  if (own_garbage) collect_abandoned_nodes_below(root);
}

// The walk that takes the roots through the passes when the levels before were heard, and
// counts what the function prints.
struct root_passes : public ctree_visitor_t {
  cfunc_t *func;
  print_size size;
  explicit root_passes(cfunc_t *f) : ctree_visitor_t(CV_FAST), func(f) {}
  int idaapi visit_insn(cinsn_t *i) override {
    size.add_insn(i);
    return 0;
  }
  int idaapi visit_expr(cexpr_t *e) override {
    take_through_passes(func, e, false, &size);
    prune_now();
    return 0;
  }
};

// Between two levels only a callback can have edited the tree: with none listening, the
// types stand as the fill after the first level left them, and another walk would find
// nothing to do.
void raise_maturity(cfunc_t *func, ctree_maturity_t level) {
  func->maturity = level;
  bool heard = hexrays_callbacks_installed();
  raise_hexrays_event(hxe_maturity, func, level);
  if (heard || level == CMAT_BUILT) after_pass(func);
}

// The ctree in byte form and the variables. The parser and its tokens go as soon as the tree
// stands: they are the larger part of a big function's source and must not stay alive
// beside the passes and the printed lines.
bool parse_source(func_t *pfn, cfunc_t *func, const qstring &name, const qstring &text,
                  hexrays_failure_t *hf) {
  function_setup setup{pfn, func, {}, {}, load_user_lvars(pfn->startEA), {}, {}};
  pseudo_parser parser(name, text);
  if (!parser.parse_prologue(&setup.hdr, &setup.decls))
    return fail(hf, MERR_SYNTAX, pfn->startEA, parser.error());
  setup.prototype();
  setup.variables();
  // The body is read with the types its text was written for; the tree takes the types the
  // variables have now as its addresses are given.
  lvars_t &vars = func->mba->vars;
  for (size_t i = 0; i < vars.size(); ++i) std::swap(vars[i].tif, setup.source_types[i]);
  bool parsed = parser.parse_body(func->mba, &func->body);
  for (size_t i = 0; i < vars.size(); ++i) std::swap(vars[i].tif, setup.source_types[i]);
  if (!parsed) {
    vars.clear();
    return fail(hf, MERR_SYNTAX, pfn->startEA, parser.error());
  }
  return true;
}

}  // namespace

bool build_cfunc(func_t *pfn, cfunc_t *func, hexrays_failure_t *hf) {
  if (pfn == nullptr) return fail(hf, MERR_NOFUNC, BADADDR, "no function");
  func->body.cleanup();
  func->mba->vars.clear();
  func->argidx.clear();
  func->treeitems.clear();
  func->sv.clear();
  func->entry_ea = pfn->startEA;
  func->mba->entry_ea = pfn->startEA;
  func->maturity = CMAT_ZERO;
  qstring name = get_name_str(pfn->startEA);
  if (name.empty()) name = qformat("sub_%X", pfn->startEA);
  // A source wins unless the user asked for the code; without one, the code is lifted.
  auto src = db().pseudocode.find(pfn->startEA);
  bool from_code = src == db().pseudocode.end() || lifted_decompilation(pfn->startEA);
  lifted_source lifted;
  if (from_code) {
    flags_t first = getFlags(pfn->startEA);
    if (src == db().pseudocode.end() && (!isCode(first) || !hasValue(first)))
      return fail(hf, MERR_NOSOURCE, pfn->startEA, name + ": no pseudocode source");
    ea_t errea = pfn->startEA;
    qstring why;
    if (!lift_function(pfn, &lifted, &errea, &why))
      return fail(hf, MERR_INSN, errea, qformat("%s: %X: %s", name.c_str(), errea, why.c_str()));
  }
  if (!parse_source(pfn, func, name, from_code ? lifted.text : src->second, hf)) return false;
  if (returns_void(func)) {
    drop_return_values(&func->body, true);
  }
  // The tree takes the variables' own types root by root as the addresses are given (the
  // returns dropped above read no types).
  const std::vector<ea_t> *call_eas = from_code ? &lifted.call_eas : nullptr;
  auto retype = [](cexpr_t *root) { retype_to_variables(root); };
  print_size size;
  if (hexrays_callbacks_installed()) {
    assign_item_eas(func, pfn, call_eas, retype);
    for (int level = CMAT_BUILT; level <= CMAT_CASTED; ++level)
      raise_maturity(func, ctree_maturity_t(level));
    root_passes passes(func);
    passes.apply_to(&func->body, nullptr);
    size = passes.size;
  } else {
    // No one hears the levels up to the simplification: each root goes through all the
    // passes as soon as it has its addresses, in the one walk that gives them (a root's
    // passes read that root alone), and the first level's collection comes first.
    collect_abandoned_nodes();
    assign_item_eas(
        func, pfn, call_eas, retype,
        [func, &size](cexpr_t *root) { take_through_passes(func, root, true, &size); },
        [&size](cinsn_t *i) { size.add_insn(i); });
    func->maturity = CMAT_CASTED;
  }
  // The collection frees only nodes the tree no longer reaches, which the fill never read.
  // The count of what the tree prints stands unless a callback edits it at the last level.
  collect_abandoned_nodes();
  bool heard = hexrays_callbacks_installed();
  raise_maturity(func, CMAT_FINAL);
  print_cfunc(func, heard ? nullptr : &size);
  return true;
}

cfuncptr_t decompile(func_t *pfn, hexrays_failure_t *hf) {
  if (hf != nullptr) *hf = hexrays_failure_t();
  auto f = std::make_shared<cfunc_t>();
  if (!build_cfunc(pfn, f.get(), hf)) return nullptr;
  return f;
}
