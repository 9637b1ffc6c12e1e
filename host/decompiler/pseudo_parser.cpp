// Parser of pseudocode source: header, declarations, statements and the C expression grammar
// with its precedence, into a ctree in byte form.
#include "decompiler/pseudo_parser.hpp"

#include <cctype>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_set>

#include "bytes.hpp"
#include "decompiler/cpp_names.hpp"
#include "decompiler/decompiler_host.hpp"
#include "decompiler/helper_names.hpp"
#include "decompiler/source_names.hpp"
#include "name.hpp"
#include "struct.hpp"
#include "types/type_words.hpp"

namespace {

// Nesting beyond these limits is refused: every walk of the tree is recursive.
constexpr int max_nesting = 400;
// Checked apart from the nesting of the parser, because operator chains are read in a loop: a + b
// + c + d makes the parser no deeper, yet the tree gains a level with each operator.
constexpr int max_tree_depth = 1500;

// Thrown by impl::fail from any depth of the descent; parse_prologue and parse_body catch it and
// turn it into error_.
struct parse_error {
  int line, col;
  qstring what;
};

// Whether a token's text is `s`. The first characters settle almost every test, and the parser
// tests each token against many operators and keywords: no length is taken first.
inline bool text_is(const qstring &text, const char *s) {
  // The test of s[i] for '\0' stops before reading past a shorter s, and the last line refuses a
  // mere prefix: text "<" against "<=" finds '=' at s[1] and is no match.
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i)
    if (s[i] == '\0' || text[i] != s[i]) return false;
  return s[n] == '\0';
}

// Words that may stand between the base type and the declared name. with_name steps over them, so
// the name lands after them.
const std::set<qstring> &declarator_words() {
  static const std::set<qstring> words = {"const",       "volatile",    "__cdecl",  "__stdcall",
                                          "__fastcall",  "__thiscall",  "__pascal", "__usercall",
                                          "__userpurge", "__ptr32",     "__near",   "__far",
                                          "__hidden",    "__struct_ptr"};
  return words;
}

bool is_cc_or_ptr_token(const pseudo_token &t) {
  return (t.kind == tok_kind::punct &&
          (text_is(t.text, "*") || text_is(t.text, "(") || text_is(t.text, "&"))) ||
         (t.kind == tok_kind::ident && declarator_words().count(t.text) != 0);
}

// Joins tokens into declaration text with a name put where an abstract declarator has none.
template <class Tokens>
qstring with_name(const Tokens &toks, size_t from, size_t to, const char *name) {
  // i ends up as the index of the token the name goes in front of. For "int (__cdecl *)(int)" it
  // passes int, the first '(', __cdecl and the star, and stops at ')', giving "int ( __cdecl *
  // name ) ( int )".
  size_t i = from;
  // Base type words first (up to the first punctuator).
  while (i < to && toks[i].kind == tok_kind::ident) ++i;
  // Then pointer stars, qualifiers, conventions and the '(' of nested declarators; the name
  // goes before the first ')', '[' or parameter list.
  while (i < to) {
    const pseudo_token &t = toks[i];
    if (t.kind == tok_kind::punct && text_is(t.text, "(")) {
      // A '(' followed by a star, a convention or another '(' opens a nested declarator; one
      // followed by something else opens a parameter list. So "int (int)" becomes "int name ( int
      // )".
      bool nested = i + 1 < to && is_cc_or_ptr_token(toks[i + 1]);
      if (!nested) break;
      ++i;
      continue;
    }
    if (is_cc_or_ptr_token(t)) {
      ++i;
      continue;
    }
    break;
  }
  qstring text;
  for (size_t k = from; k < to; ++k) {
    if (k == i) {
      text += ' ';
      text += name;
    }
    text += ' ';
    text += toks[k].text;
  }
  // The declarator ran to the last token, as in "char *", so the loop above found no place for the
  // name and it goes at the end.
  if (i >= to) {
    text += ' ';
    text += name;
  }
  return text;
}

// Stands in where calc_type yields no type, and is the result type of a call without a prototype.
typestring int_type() { return get_int_type(4, true); }

// The size of what a pointer points to, 1 for void, functions and types of unknown size
// (arithmetic on them counts bytes, as compilers of the decompiler's C do).
size_t element_size(const typestring &ptr) {
  // Works on a copy, as remove_ptr_or_array changes the type it is called on.
  typestring el = ptr;
  if (!el.remove_ptr_or_array()) return 1;
  size_t s = el.size();
  return s == BADSIZE || s == 0 ? 1 : s;
}

// C counts p + n in elements of *p; the ctree as built counts bytes, as the code does.
cexpr_t *count_in_bytes(cexpr_t *count, size_t elsize) {
  if (elsize == 1) return count;
  if (count->op == cot_num) {
    // In unsigned arithmetic, which wraps as the address arithmetic of the code does where
    // a signed product would overflow.
    count->n->_value = count->numval() * uint64(elsize);
    return count;
  }
  cexpr_t *factor = new cexpr_t();
  factor->put_number(nullptr, elsize, 4, type_signed);
  cexpr_t *e = new cexpr_t(cot_mul, factor, count);
  e->type = count->type;
  return e;
}

// Pointers and arrays count as unsigned, so comparing them selects the unsigned operators. Floats,
// structures and other non-scalars do not.
bool is_unsigned_type(const typestring &t) {
  if (t.is_ptr_or_array()) return true;
  if (!t.is_scalar() || t.is_float()) return false;
  return !t.is_signed();
}

// The operator tables of the parser name the signed form, and this turns it into the unsigned one
// when the operands ask for it. Operators without such a pair, like cot_add or cot_shl, come back
// unchanged.
ctype_t signed_variant(ctype_t sop, bool is_unsigned) {
  if (!is_unsigned) return sop;
  switch (sop) {
    case cot_sge:
      return cot_uge;
    case cot_sle:
      return cot_ule;
    case cot_sgt:
      return cot_ugt;
    case cot_slt:
      return cot_ult;
    case cot_sshr:
      return cot_ushr;
    case cot_sdiv:
      return cot_udiv;
    case cot_smod:
      return cot_umod;
    case cot_asgsshr:
      return cot_asgushr;
    case cot_asgsdiv:
      return cot_asgudiv;
    case cot_asgsmod:
      return cot_asgumod;
    default:
      return sop;
  }
}

// Explicit-stack depth of an expression tree.
int tree_depth(const cexpr_t *root) {
  // Holds nodes still to visit with their depth, the root being 1. Null children are pushed too
  // and dropped when popped.
  std::vector<std::pair<const cexpr_t *, int>> stack{{root, 1}};
  int best = 0;
  while (!stack.empty()) {
    auto [e, d] = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    best = std::max(best, d);
    // Stops as soon as the limit is passed; the result is then just some depth above it, which is
    // enough for the caller's comparison.
    if (best > max_tree_depth) return best;
    stack.push_back({e->x, d + 1});
    stack.push_back({e->y, d + 1});
    stack.push_back({e->z, d + 1});
    if (e->a != nullptr)
      for (const carg_t &c : *e->a) stack.push_back({&c, d + 1});
  }
  return best;
}

}  // namespace

// Turns the type into a declaration of a placeholder name, which parse_decl needs, and throws that
// name away. *type and *fields are written only on success, and fields may be null. Text without a
// token gives false.
bool parse_abstract_type(const qstring &text, qtype *type, qtype *fields) {
  pseudo_lexer_result lx;
  if (!tokenize_pseudocode(text, &lx)) return false;
  // Leaves out the end token, which a successful tokenize_pseudocode puts last, so the size is at
  // least 1 here.
  size_t n = lx.tokens.size() - 1;
  if (n == 0) return false;
  qstring decl = with_name(lx.tokens, 0, n, "__quillon_abstract") + ";";
  qstring name;
  qtype t, f;
  if (!parse_decl(idati, decl.c_str(), &name, &t, &f, PT_VAR | PT_SIL) || t.empty()) return false;
  *type = t;
  if (fields != nullptr) *fields = f;
  return true;
}

// Recursive descent over a token stream. parse_prologue runs header and declarations, and
// parse_body then indexes the variables and reads statements from where pos was left. Reading goes
// through cur, ahead, is, expect and next, which load tokens into window on demand. Expression
// methods return a node the caller owns, and hold finished parts in a unique_ptr while later parts
// may still throw through fail.
struct pseudo_parser::impl {
  impl(const qstring &name, const qstring &source) : funcname(name), text(source) {}
  qstring funcname;
  const qstring &text;     // the caller's (a big function's source is not copied)
  pseudo_lexer_result lx;  // the comments of the text (its tokens are read from the stream)
  // The tokens from index `window_base` on, read from the stream as the parser asks for
  // them; those before the statement of the body being read are dropped, so that a large
  // function never holds the tokens of all its text.
  std::unique_ptr<pseudo_token_stream> stream;
  // (A deque: a token stays where it is while later ones are read; readers hold references.)
  mutable std::deque<pseudo_token> window;
  // Token index of window.front(). It grows by one with each token dropped, so token i is at
  // window[i - window_base].
  size_t window_base = 0;
  // The current token, looked up once per position: the parser asks for it again and again.
  mutable size_t cur_pos = SIZE_MAX;
  // Stays valid while the window grows at the back, and drop_read_tokens removes only tokens
  // before pos.
  mutable const pseudo_token *cur_tok = nullptr;
  // Index of the current token, counted from the start of the text and not of the window. It may
  // be assigned directly, since cur notices the change by comparing with cur_pos.
  size_t pos = 0;
  // Null until parse_body sets it; the header and the declarations do not use it.
  mbl_array_t *mba = nullptr;
  int nesting = 0;
  // Shared by goto statements and label definitions, so whichever comes first fixes the number.
  std::map<qstring, int> labels;  // label name -> number
  // Names of variables (not types), and the first variable of each: every identifier of
  // the body is looked up, so a scan of the variables per name would grow with both.
  source_names variable_names;

  // The instructions between an __asm statement's braces: one per line, each line's
  // surrounding blanks dropped, blank lines skipped.
  qstring asm_lines(size_t from, size_t to) const {
    // from and to are byte offsets into text, not token indices. For "mov eax, 1", a blank line
    // and an indented "ret" the result is "mov eax, 1\nret", with no newline at the end.
    qstring out;
    size_t i = from;
    while (i < to) {
      size_t e = i;
      while (e < to && text[e] != '\n') ++e;
      size_t a = i, b = e;
      while (a < b && isspace((unsigned char)text[a])) ++a;
      while (b > a && isspace((unsigned char)text[b - 1])) --b;
      if (b > a) {
        if (!out.empty()) out += "\n";
        out += qstring(text.c_str() + a, b - a);
      }
      i = e + 1;
    }
    return out;
  }

  // Token i; past the end, the end token. The text tokenized whole before, so the stream
  // cannot fail here.
  const pseudo_token &tok(size_t i) const {
    // The subtraction is unsigned: for i below window_base it wraps to a huge value, fails this
    // test and is caught by the next line.
    if (i - window_base < window.size()) return window[i - window_base];  // read already
    if (i < window_base) interr(50004);  // a dropped token: a reader kept an index too long
    // Reads up to token i or the end token, whichever comes first. next() does not step past the
    // end token, so dropping read tokens leaves it in the window.
    while (i - window_base >= window.size() &&
           (window.empty() || window.back().kind != tok_kind::end)) {
      window.emplace_back();
      if (!stream->next(&window.back())) interr(50003);
    }
    // An index beyond the end is clamped to the last token, which is then the end token.
    return window[std::min(i - window_base, window.size() - 1)];
  }
  // Gives with_name the indexing it expects, so the template works on the stream as it does on a
  // vector.
  struct token_view {
    const impl &p;
    const pseudo_token &operator[](size_t i) const { return p.tok(i); }
  };
  // Tokens before the current one are no longer needed (nothing refers to them).
  void drop_read_tokens() {
    // The pop and the increment belong together, or the indices of the remaining tokens would
    // shift. Callers must hold no reference to a token before pos.
    while (window_base < pos && !window.empty()) {
      window.pop_front();
      ++window_base;
    }
  }
  const pseudo_token &cur() const {
    // SIZE_MAX in cur_pos marks that nothing has been looked up yet.
    if (cur_pos != pos) {
      cur_tok = &tok(pos);
      cur_pos = pos;
    }
    return *cur_tok;
  }
  const pseudo_token &ahead(size_t k) const { return tok(pos + k); }
  // Does not return. Unwinding runs the unique_ptr guards, which free the parts of the tree not
  // yet attached to it.
  [[noreturn]] void fail(const pseudo_token &t, const qstring &what) {
    throw parse_error{t.line, t.col, what};
  }
  bool is(const char *punct) const {
    return cur().kind == tok_kind::punct && text_is(cur().text, punct);
  }
  bool is_word(const char *w) const {
    return cur().kind == tok_kind::ident && text_is(cur().text, w);
  }
  void next() {
    // Stays on the end token, so loops that call next must test for the end themselves.
    if (cur().kind != tok_kind::end) ++pos;
  }
  void expect(const char *punct) {
    if (!is(punct)) fail(cur(), qformat("expected '%s'", punct) + found());
    next();
  }
  // The end token has no text to quote, hence its own wording.
  qstring found() const {
    if (cur().kind == tok_kind::end) return " at the end of the text";
    return qformat(", found '%s'", cur().text.c_str());
  }

  // Counts open calls of statement, assignment and unary for as long as it lives. A parenthesis
  // passes through both assignment and unary and so costs two levels, which puts the limit near
  // 200 nested parentheses.
  struct nest_guard {
    impl &p;
    explicit nest_guard(impl &q) : p(q) {
      if (++p.nesting > max_nesting) p.fail(p.cur(), "nesting too deep");
    }
    ~nest_guard() { --p.nesting; }
  };

  // ---------------------------------------------------------------------------------------
  // Types.
  bool is_type_name(const pseudo_token &t) const {
    if (t.kind != tok_kind::ident) return false;
    // The order decides: a type word is a type whatever else bears the name, then a declared
    // variable hides a type of the same name, and the database's types come last. With a variable
    // named like a structure, "(name)" is thus a parenthesized value and not a cast.
    if (is_type_word(t.text)) return true;
    if (variable_names.declared(t.text)) return false;
    return get_named_type(idati, t.text.c_str(), NTF_TYPE) != 0;
  }

  // Token index of the ')' matching the '(' at index open.
  size_t matching_paren(size_t open) {
    int depth = 0;
    for (size_t i = open;; ++i) {
      const pseudo_token &t = tok(i);
      if (t.kind == tok_kind::end) break;
      if (t.kind == tok_kind::punct && (text_is(t.text, "(") || text_is(t.text, "["))) {
        ++depth;
      } else if (t.kind == tok_kind::punct && (text_is(t.text, ")") || text_is(t.text, "]"))) {
        if (--depth == 0) return i;
      }
    }
    fail(tok(open), "unbalanced parentheses");
  }

  // Takes the tokens from `from` up to but not including `to`. When parse_decl refuses them, its
  // message is cut after the first ": " and reported at the position of the first token instead.
  typestring type_of_tokens(size_t from, size_t to) {
    qstring decl = with_name(token_view{*this}, from, to, "__quillon_abstract") + ";";
    qstring name;
    qtype t, f;
    if (!parse_decl(idati, decl.c_str(), &name, &t, &f, PT_VAR | PT_SIL) || t.empty()) {
      qstring why = parse_decl_error();
      size_t colon = why.find(": ");
      fail(tok(from),
           "bad type" + (colon != qstring::npos ? ": " + why.substr(colon + 2) : qstring()));
    }
    return typestring(t, f);
  }

  // ---------------------------------------------------------------------------------------
  // Header and declarations.

  // The header's text from token `from` to `to`, with a C++ name (one::f1, five::~five,
  // operator new) put aside in *cpp and a plain one in its place, which C declarations take.
  qstring header_without_cpp_name(size_t from, size_t to, qstring *cpp) {
    auto punct = [&](size_t i, const char *p) {
      return tok(i).kind == tok_kind::punct && tok(i).text == p;
    };
    // begin == to means that no C++ name has been found.
    size_t begin = to;
    // The name starts at the first identifier that is "operator" or is followed by "::".
    for (size_t i = from; i < to && begin == to; ++i) {
      const pseudo_token &t = tok(i);
      if (t.kind == tok_kind::ident && text_is(t.text, "operator"))
        begin = i;
      else if (t.kind == tok_kind::ident && i + 1 < to && punct(i + 1, "::"))
        begin = i;
    }
    const pseudo_token &first = tok(from);
    // Cuts the source itself, not joined tokens. The token at `to` is the '{', which is left out.
    if (begin == to) return text.substr(first.offset, tok(to).offset - first.offset);
    size_t end = begin;  // one past the name's last token
    // Walks the parts of the name, going on after each "::". For five::~five it passes five, the
    // "::", the tilde and five, and stops at the '('.
    while (end < to) {
      const pseudo_token &t = tok(end);
      if (t.kind == tok_kind::ident && text_is(t.text, "operator")) {
        ++end;
        if (end < to && tok(end).kind == tok_kind::ident) ++end;  // new, delete
        if (end + 1 < to && punct(end, "[") && punct(end + 1, "]")) end += 2;
        if (end + 1 < to && punct(end, "(") && punct(end + 1, ")")) end += 2;
        break;
      }
      if (punct(end, "~")) ++end;
      if (end >= to || tok(end).kind != tok_kind::ident) break;
      ++end;
      if (end < to && punct(end, "::")) {
        ++end;
        continue;
      }
      break;
    }
    for (size_t i = begin; i < end; ++i) {
      const pseudo_token &t = tok(i);
      if (t.kind == tok_kind::ident && text_is(t.text, "operator") && !cpp->empty() &&
          cpp->back() != ':')
        *cpp += " ";
      if (i > begin && tok(i - 1).kind == tok_kind::ident && t.kind == tok_kind::ident)
        *cpp += " ";  // operator new
      *cpp += t.text;
    }
    // Byte offsets around the name. "int __thiscall five::~five(five *this)" becomes "int
    // __thiscall __quillon_cpp_name (five *this)", with five::~five in *cpp.
    size_t cut = tok(begin).offset, resume = tok(end).offset;
    return text.substr(first.offset, cut - first.offset) + "__quillon_cpp_name " +
           text.substr(resume, tok(to).offset - resume);
  }
  void header(source_header *h) {
    size_t start = pos;
    // The header is whatever stands before the first '{', so its end is found without
    // understanding it.
    while (!is("{")) {
      if (cur().kind == tok_kind::end) fail(cur(), "expected '{' after the function header");
      next();
    }
    if (pos == start) fail(cur(), "missing function header");
    const pseudo_token &first = tok(start);
    qstring cpp;
    qstring decl = header_without_cpp_name(start, pos, &cpp) + ";";
    qstring name;
    // Being a valid declaration is not enough: the type must be a function, or a variable followed
    // by a brace would pass as a header.
    if (!parse_decl(idati, decl.c_str(), &name, &h->type, &h->fields, PT_VAR | PT_SIL) ||
        h->type.empty() || !is_type_func(h->type[0]))
      fail(first, "bad function header: " + qstring(parse_decl_error()));
    // With a C++ name, parse_decl saw the placeholder, so the name put aside is the one to keep.
    h->name = cpp.empty() ? name : cpp;
    func_type_info_t fi;
    if (build_funcarg_info(idati, h->type.c_str(), h->fields.c_str(), &fi, 0) < 0)
      fail(first, "bad function header");
    for (size_t i = 0; i < fi.size(); ++i) {
      // A parameter without a name is called by its position counted from 1: the second one
      // becomes a2.
      qstring an = fi[i].name.empty() ? qformat("a%d", int(i + 1)) : fi[i].name;
      h->argnames.push_back(an);
      // argnames and argtypes grow together, so the same index refers to the same parameter in
      // both.
      h->argtypes.push_back(fi[i].type);
      variable_names.declare(an);
    }
    // The loop above stopped at this brace, so this just steps into the body.
    expect("{");
  }

  // A type name starts a declaration; a class name followed by :: starts a C++ name
  // (five::five(v1);), however the class's own type is named.
  bool at_declaration() const {
    return is_type_name(cur()) &&
           !(ahead(1).kind == tok_kind::punct && text_is(ahead(1).text, "::"));
  }

  // Reads declarations until a token does not start one, and leaves pos there for parse_body.
  // Needs the comments gathered by scan_pseudocode in lx.
  void declarations(std::vector<source_decl> *decls) {
    std::unordered_set<qstring>
        names;  // of the declarations so far: a scan per declaration is quadratic
    while (at_declaration()) {
      const pseudo_token &first = cur();
      size_t start = pos;
      // Looks for the ';' before parsing anything. A brace on the way means it is missing, and the
      // error then points to the declaration and not somewhere in the statements.
      while (!is(";")) {
        if (cur().kind == tok_kind::end || is("{") || is("}"))
          fail(first, "expected ';' after the declaration");
        next();
      }
      const pseudo_token &semi = cur();
      qstring decl = text.substr(first.offset, semi.offset - first.offset) + ";";
      source_decl d;
      if (!parse_decl(idati, decl.c_str(), &d.name, &d.type, &d.fields, PT_VAR | PT_SIL) ||
          d.type.empty() || d.name.empty()) {
        qstring why = parse_decl_error();
        size_t colon = why.find(": ");
        fail(tok(start), "bad declaration" +
                             (colon != qstring::npos ? ": " + why.substr(colon + 2) : qstring()));
      }
      if (!names.insert(d.name).second) fail(first, qformat("'%s' declared twice", d.name.c_str()));
      d.line = semi.line;
      // A comment belongs to the declaration whose ';' is on the same line: "int v1; // eax" gives
      // d.comment "eax".
      auto c = lx.line_comments.find(semi.line);
      if (c != lx.line_comments.end()) d.comment = c->second;
      // Done before the next round, so that from here on is_type_name takes the name for a
      // variable even if a type has it too.
      variable_names.declare(d.name);
      decls->push_back(std::move(d));
      next();
    }
  }

  // ---------------------------------------------------------------------------------------
  // Names.
  void index_variables() {
    // Maps each source name to its index in mba->vars. The names known from the prologue serve to
    // tell variables from types; the index is what find_var returns.
    variable_names.clear_variables();
    variable_names.reserve(mba->vars.size());
    for (size_t i = 0; i < mba->vars.size(); ++i)
      variable_names.add_variable(mba->vars[i].srcname, int(i));
  }

  // Callers take a negative result to mean that no variable has this name.
  int find_var(const qstring &name) const { return variable_names.variable(name); }

  // A global as the source reads it: data is untyped there (the source was written before
  // its type was known), except where only its type can make sense of the text (a member, a
  // subscript, a call or a dereference of it); functions keep their prototypes.
  static typestring source_object_type(ea_t ea) {
    func_t *pfn = get_func(ea);
    // Only the start address of a function counts; an address inside one is treated as data.
    if (pfn != nullptr && pfn->startEA == ea) return object_type(ea);
    return untyped_object_type(ea);
  }

  static void use_database_type(cexpr_t *e) {
    // Other nodes keep the type they have. unary_op calls this before a dereference, and postfix
    // before a call, a subscript or a member access.
    if (e->op == cot_obj) e->type = object_type(e->obj_ea);
  }

  cexpr_t *name_expr(const pseudo_token &t, bool called) {
    int idx = find_var(t.text);
    if (idx >= 0) return new cexpr_t(mba, mba->vars[idx]);
    ea_t ea = get_name_ea(BADADDR, t.text.c_str());
    if (ea != BADADDR && get_struc(ea) == nullptr) {  // a structure's name is no object
      cexpr_t *e = new cexpr_t();
      e->op = cot_obj;
      e->obj_ea = ea;
      e->type = source_object_type(ea);
      return e;
    }
    if (!called) fail(t, qformat("unknown name '%s'", t.text.c_str()));
    if (!is_decompiler_helper(t.text.c_str()))
      fail(t, qformat("call of '%s', which is no name of the database and no helper of the "
                      "decompiler",
                      t.text.c_str()));
    cexpr_t *h = new cexpr_t();
    h->op = cot_helper;
    // A copy of its own, since the token goes away once its statement has been read.
    h->helper = qstrdup(t.text.c_str());
    return h;
  }

  // ---------------------------------------------------------------------------------------
  // Expressions, lowest precedence first.
  cexpr_t *full_expression() {
    const pseudo_token &start = cur();
    cexpr_t *e = comma();
    if (tree_depth(e) > max_tree_depth) {
      delete e;
      fail(start, "expression too deeply nested");
    }
    return e;
  }

  cexpr_t *comma() {
    cexpr_t *e = assignment();
    while (is(",")) {
      next();
      // The left side is owned here while the right side is parsed, as that may throw.
      std::unique_ptr<cexpr_t> guard(e);
      cexpr_t *r = assignment();
      e = binary(cot_comma, guard.release(), r);
    }
    return e;
  }

  // Takes ownership of both operands. With an int pointer p, both p + 2 and 2 + p become p plus 8
  // bytes. When both sides are pointers, as in p - q, nothing is scaled.
  cexpr_t *binary(ctype_t op, cexpr_t *l, cexpr_t *r) {
    if (op == cot_add && !l->type.is_ptr_or_array() && r->type.is_ptr_or_array())
      std::swap(l, r);  // n + p is p + n
    if ((op == cot_add || op == cot_sub || op == cot_asgadd || op == cot_asgsub) &&
        l->type.is_ptr_or_array() && !r->type.is_ptr_or_array())
      r = count_in_bytes(r, element_size(l->type));
    cexpr_t *e = new cexpr_t(op, l, r);
    e->type = e->calc_type();
    if (e->type.empty()) e->type = int_type();
    return e;
  }

  // Calls itself for the right side, so a = b = c is read as a = (b = c).
  cexpr_t *assignment() {
    static const std::pair<const char *, ctype_t> ops[] = {
        {"=", cot_asg},      {"|=", cot_asgbor},  {"^=", cot_asgxor}, {"&=", cot_asgband},
        {"+=", cot_asgadd},  {"-=", cot_asgsub},  {"*=", cot_asgmul}, {">>=", cot_asgsshr},
        {"<<=", cot_asgshl}, {"/=", cot_asgsdiv}, {"%=", cot_asgsmod}};
    nest_guard g(*this);
    cexpr_t *l = ternary();
    for (auto &[text, op] : ops) {
      if (is(text)) {
        next();
        std::unique_ptr<cexpr_t> guard(l);
        cexpr_t *r = assignment();
        guard.release();
        // The left type decides the signedness, which suits >>= where the count has no say. For /=
        // and %= an unsigned right side is enough too.
        bool uns = is_unsigned_type(l->type) ||
                   ((op == cot_asgsdiv || op == cot_asgsmod) && is_unsigned_type(r->type));
        return binary(signed_variant(op, uns), l, r);
      }
    }
    return l;
  }

  // The middle part may hold commas, as it ends at the ':'. The last part calls ternary again, so
  // a ? b : c ? d : e groups as a ? b : (c ? d : e).
  cexpr_t *ternary() {
    cexpr_t *c = logical_or();
    if (!is("?")) return c;
    std::unique_ptr<cexpr_t> guard_c(c);
    next();
    std::unique_ptr<cexpr_t> guard_a(comma());
    cexpr_t *a = guard_a.get();
    expect(":");
    cexpr_t *b = ternary();
    // Nothing can throw between the last parse and the new node, so the guards let go here and the
    // node takes over the three parts.
    guard_c.release();
    guard_a.release();
    cexpr_t *e = new cexpr_t(cot_tern, c, a, b);
    // The type of the second operand is used; the third one's only if that is empty.
    e->type = a->type.empty() ? b->type : a->type;
    return e;
  }

  typedef cexpr_t *(impl::*level_fn)();
  struct level_op {
    const char *text;
    ctype_t op;
  };

  // Reads one precedence level: operands come from the next tighter level, and the loop folds them
  // to the left, so a - b - c is (a - b) - c.
  cexpr_t *left_assoc(level_fn operand, std::initializer_list<level_op> ops) {
    cexpr_t *e = (this->*operand)();
    while (true) {
      const level_op *hit = nullptr;
      // is compares the whole token, so at most one entry matches; "<" does not match a "<="
      // token.
      for (const level_op &o : ops)
        if (is(o.text)) hit = &o;
      if (hit == nullptr) return e;
      next();
      std::unique_ptr<cexpr_t> guard(e);
      cexpr_t *r = (this->*operand)();
      guard.release();
      bool uns;
      // A shift follows its left operand alone, and a pointer there does not make it unsigned. For
      // the other operators one unsigned side is enough: comparing an int with an unsigned value
      // by < gives cot_ult.
      if (hit->op == cot_sshr)
        uns = is_unsigned_type(e->type) && !e->type.is_ptr_or_array();
      else
        uns = is_unsigned_type(e->type) || is_unsigned_type(r->type);
      e = binary(signed_variant(hit->op, uns), e, r);
    }
  }

  // The levels form a chain in which each names the next tighter one as its operand, so precedence
  // lies in these links alone.
  cexpr_t *logical_or() { return left_assoc(&impl::logical_and, {{"||", cot_lor}}); }
  cexpr_t *logical_and() { return left_assoc(&impl::bit_or, {{"&&", cot_land}}); }
  cexpr_t *bit_or() { return left_assoc(&impl::bit_xor, {{"|", cot_bor}}); }
  cexpr_t *bit_xor() { return left_assoc(&impl::bit_and, {{"^", cot_xor}}); }
  // Looser than equality, as in C: a & b == c is read as a & (b == c).
  cexpr_t *bit_and() { return left_assoc(&impl::equality, {{"&", cot_band}}); }
  cexpr_t *equality() { return left_assoc(&impl::relational, {{"==", cot_eq}, {"!=", cot_ne}}); }
  cexpr_t *relational() {
    return left_assoc(&impl::shift,
                      {{"<", cot_slt}, {">", cot_sgt}, {"<=", cot_sle}, {">=", cot_sge}});
  }
  // Written as the signed shift; left_assoc makes it cot_ushr when the left operand is unsigned.
  cexpr_t *shift() { return left_assoc(&impl::additive, {{"<<", cot_shl}, {">>", cot_sshr}}); }
  cexpr_t *additive() {
    return left_assoc(&impl::multiplicative, {{"+", cot_add}, {"-", cot_sub}});
  }
  cexpr_t *multiplicative() {
    return left_assoc(&impl::unary, {{"*", cot_mul}, {"/", cot_sdiv}, {"%", cot_smod}});
  }

  // The operand is read by unary, so prefixes nest from the right: !*p is !(*p). `at` is the
  // operator's token, for the position of an error.
  cexpr_t *unary_op(ctype_t op, const pseudo_token &at) {
    cexpr_t *x = unary();
    // Must come before the checks below: an untyped global gets its database type here, and so may
    // turn out to be a pointer.
    if (op == cot_ptr) use_database_type(x);
    cexpr_t *e = new cexpr_t(op, x);
    e->ea = BADADDR;
    if (op == cot_ptr) {
      if (!x->type.is_ptr_or_array()) {
        // The text is made before e is deleted, as e owns x and its type.
        qstring t = x->type.print();
        delete e;
        fail(at, qformat("cannot dereference a value of type '%s'", t.c_str()));
      }
      typestring el = x->type;
      el.remove_ptr_or_array();
      size_t sz = el.size();
      // Bytes accessed through the pointer: 4 for an int pointer, -1 if the size of the target is
      // unknown.
      e->ptrsize = sz != BADSIZE ? int(sz) : -1;
    }
    e->type = e->calc_type();
    if (e->type.empty()) e->type = int_type();
    return e;
  }

  cexpr_t *unary() {
    nest_guard g(*this);
    const pseudo_token &t = cur();
    if (t.kind == tok_kind::punct) {
      static const std::pair<const char *, ctype_t> prefix[] = {
          {"-", cot_neg}, {"!", cot_lnot},    {"~", cot_bnot},   {"*", cot_ptr},
          {"&", cot_ref}, {"++", cot_preinc}, {"--", cot_predec}};
      // Applies only when the number follows directly. In -x or -(1) the minus becomes a cot_neg
      // node.
      if (text_is(t.text, "-") &&
          (ahead(1).kind == tok_kind::number || ahead(1).kind == tok_kind::fnumber)) {
        next();
        return negative(primary());  // -1 is one number, as the decompiler makes it
      }
      for (auto &[text, op] : prefix)
        if (t.text == text) {
          next();
          // t is still valid after next(), since tokens are dropped only between the statements of
          // the outermost block.
          return unary_op(op, t);
        }
      // A unary plus leaves no node behind.
      if (text_is(t.text, "+")) {
        next();
        return unary();
      }
      // A '(' before a type name opens a cast; before something else it opens a parenthesized
      // expression, which primary reads.
      if (text_is(t.text, "(") && is_type_name(ahead(1))) return cast();
    }
    if (t.kind == tok_kind::ident && text_is(t.text, "sizeof")) return size_of();
    return postfix(primary());
  }

  // Changes the node in place. It must be a number, which unary has made sure of by looking at the
  // token. The subtraction wraps, so 1 becomes 0xFFFFFFFFFFFFFFFF in _value while the type stays
  // as it was.
  static cexpr_t *negative(cexpr_t *e) {
    if (e->op == cot_fnum)
      e->fpc = -e->fpc;
    else
      e->n->_value = uint64(0) - e->n->_value;
    return e;
  }

  // The operand is read by unary, so (int)a + b casts a alone.
  cexpr_t *cast() {
    const pseudo_token &open = cur();
    size_t close = matching_paren(pos);
    typestring type = type_of_tokens(pos + 1, close);
    // Jumps over the type's tokens, which type_of_tokens has read by index, to the ')'.
    pos = close;
    next();
    (void)open;
    cexpr_t *x = unary();
    cexpr_t *e = new cexpr_t(cot_cast, x);
    e->type = type;
    return e;
  }

  // Yields a 4-byte unsigned number. For sizeof of an expression the operand is parsed just for
  // its type and then freed.
  cexpr_t *size_of() {
    const pseudo_token &at = cur();
    next();
    size_t size;
    if (is("(") && is_type_name(ahead(1))) {
      size_t close = matching_paren(pos);
      typestring type = type_of_tokens(pos + 1, close);
      pos = close;
      next();
      size = type.size();
    } else {
      std::unique_ptr<cexpr_t> x(unary());
      size = x->type.size();
    }
    if (size == BADSIZE) fail(at, "sizeof of a type without a size");
    cexpr_t *e = new cexpr_t();
    e->put_number(nullptr, size, 4, type_unsigned);
    return e;
  }

  // Reads a literal, a name or a parenthesized expression. t stays usable after next(), so the
  // cases advance first and build the node afterwards.
  cexpr_t *primary() {
    const pseudo_token &t = cur();
    switch (t.kind) {
      case tok_kind::number: {
        next();
        cexpr_t *e = new cexpr_t();
        // Size and signedness come from the lexer, which has worked them out from suffix, radix
        // and value.
        e->put_number(nullptr, t.number, t.nbytes, t.is_unsigned ? type_unsigned : type_signed);
        // Kept so that a hex constant is remembered as one.
        e->n->radix = t.radix;
        return e;
      }
      case tok_kind::charlit: {
        next();
        cexpr_t *e = new cexpr_t();
        // A plain character is 1 byte signed, a wide one 2 bytes unsigned, whose type is then
        // replaced by the wide character type.
        e->put_number(nullptr, t.number, t.wide ? 2 : 1, t.wide ? type_unsigned : type_signed);
        if (t.wide) e->type = wchar_type();
        return e;
      }
      case tok_kind::string: {
        // A copy, because the literals that follow are appended to it and the token must stay as
        // it is.
        qstring value = t.value;
        bool wide = t.wide;
        next();
        while (cur().kind == tok_kind::string) {  // adjacent literals join
          // One L is enough to make the joined literal wide, wherever it stands in the row.
          wide = wide || cur().wide;
          value += cur().value;
          next();
        }
        cexpr_t *e = new cexpr_t();
        e->op = cot_str;
        // Allocated for the node, with one byte more for the terminator. The bytes are those the
        // lexer decoded, for wide literals too.
        e->string = (char *)qalloc(value.size() + 1);
        memcpy(e->string, value.data(), value.size());
        e->string[value.size()] = '\0';
        e->type = make_pointer(wide ? wchar_type() : typestring(qtype(1, BTF_CHAR)));
        return e;
      }
      case tok_kind::ident: {
        if (text_is(t.text, "operator") ||
            (ahead(1).kind == tok_kind::punct && text_is(ahead(1).text, "::")))
          return cpp_name();
        next();
        // After next() the current token is the one behind the name; a '(' there allows the name
        // to be a helper.
        return name_expr(t, is("("));
      }
      case tok_kind::fnumber: {
        next();
        cexpr_t *e = new cexpr_t();
        e->op = cot_fnum;
        e->fpc = t.fnumber;
        e->type = typestring(qtype(1, t.nbytes == 4 ? BTF_FLOAT : BTF_DOUBLE));
        return e;
      }
      case tok_kind::punct:
        // Parentheses leave no node: they only group. comma is used, so (a, b) is accepted here
        // although a call's arguments end at the comma.
        if (text_is(t.text, "(")) {
          next();
          cexpr_t *e = comma();
          std::unique_ptr<cexpr_t> guard(e);
          expect(")");
          return guard.release();
        }
        break;
      default:
        break;
    }
    fail(t, t.kind == tok_kind::end
                ? qstring("expected an expression at the end of the text")
                : qformat("expected an expression, found '%s'", t.text.c_str()));
  }

  static typestring wchar_type() { return typestring(qtype(1, BT_INT16 | BTMT_CHAR)); }

  // A C++ name as the pseudocode shows it: five::five, five::~five, operator new,
  // operator delete[], std::ios_base::Init::Init. It stands for the database's address whose
  // mangled name shows so.
  cexpr_t *cpp_name() {
    // Kept for the error message, which points to the start of the name and not to the token after
    // it.
    const pseudo_token &start = cur();
    qstring name;
    while (true) {
      if (is_word("operator")) {
        // "operator" ends the name: what follows is a word such as new, an empty pair of
        // parentheses or one punctuator. The lexer has joined "==" or "<<" into one token, so one
        // step takes it whole.
        name += "operator";
        next();
        if (cur().kind == tok_kind::ident) {  // new, delete
          name += " " + cur().text;
          next();
          if (is("[") && ahead(1).kind == tok_kind::punct && text_is(ahead(1).text, "]")) {
            name += "[]";
            next();
            next();
          }
        } else if (is("(") && ahead(1).kind == tok_kind::punct && text_is(ahead(1).text, ")")) {
          name += "()";
          next();
          next();
        } else if (cur().kind == tok_kind::punct && !is("(")) {
          name += cur().text;
          next();
        } else {
          fail(cur(), "expected an operator after 'operator'" + found());
        }
        break;
      }
      if (is("~")) {
        name += "~";
        next();
      }
      if (cur().kind != tok_kind::ident) fail(cur(), "expected a name" + found());
      name += cur().text;
      next();
      // Without a "::" the name is complete; with one, the loop reads the next part, which may be
      // a destructor or an operator.
      if (!is("::")) break;
      name += "::";
      next();
    }
    ea_t ea = find_by_shown_name(name);
    if (ea == BADADDR) fail(start, qformat("unknown name '%s'", name.c_str()));
    cexpr_t *e = new cexpr_t();
    e->op = cot_obj;
    e->obj_ea = ea;
    e->type = source_object_type(ea);
    return e;
  }

  // Takes over e and wraps it once per suffix, so p->a[2] becomes the subscript of a member
  // access. guard holds the outermost node made so far.
  cexpr_t *postfix(cexpr_t *e) {
    std::unique_ptr<cexpr_t> guard(e);
    while (true) {
      const pseudo_token &t = cur();
      if (t.kind != tok_kind::punct) break;
      if (text_is(t.text, "(") || text_is(t.text, "[") || text_is(t.text, ".") ||
          text_is(t.text, "->"))
        use_database_type(guard.get());
      if (text_is(t.text, "(")) {
        guard.reset(call(guard.release()));
      } else if (text_is(t.text, "[")) {
        next();
        // The index stays a count of elements here, unlike in p + n, where binary scales it to
        // bytes.
        cexpr_t *i = comma();
        std::unique_ptr<cexpr_t> gi(i);
        expect("]");
        if (!guard->type.is_ptr_or_array())
          fail(t, "subscript of a value that is no pointer or array");
        cexpr_t *n = new cexpr_t(cot_idx, guard.release(), gi.release());
        n->type = n->calc_type();
        guard.reset(n);
      } else if (text_is(t.text, ".") || text_is(t.text, "->")) {
        next();
        const pseudo_token &mt = cur();
        if (mt.kind != tok_kind::ident) fail(mt, "expected a member name");
        next();
        // member takes over the released node and frees it if it fails.
        guard.reset(member(guard.release(), text_is(t.text, "->"), mt));
      } else if (text_is(t.text, "++") || text_is(t.text, "--")) {
        next();
        cexpr_t *n =
            new cexpr_t(text_is(t.text, "++") ? cot_postinc : cot_postdec, guard.release());
        // The result has the type of the operand, without asking calc_type.
        n->type = n->x->type;
        guard.reset(n);
      } else {
        break;
      }
    }
    return guard.release();
  }

  // Takes ownership of x. mt is the token of the member name, where errors are reported.
  cexpr_t *member(cexpr_t *x, bool arrow, const pseudo_token &mt) {
    std::unique_ptr<cexpr_t> guard(x);
    typestring s = x->type;
    // Changes the copy s, so for '->' the lookup runs on the type pointed to while x keeps its
    // pointer type.
    if (arrow && !s.remove_ptr_or_array()) fail(mt, "'->' on a value that is no pointer");
    qvector<type_member_t> members;
    bool is_union = false;
    if (!get_udt_members(idati, s.u_str(), s.fields().empty() ? nullptr : s.f_str(), &members,
                         &is_union))
      fail(mt, qformat("'%s' on a value that is no structure", arrow ? "->" : "."));
    for (type_member_t &m : members)
      if (m.name == mt.text) {
        cexpr_t *e = new cexpr_t(arrow ? cot_memptr : cot_memref, guard.release());
        // The members of a union overlap, so an offset could not tell them apart: the index is
        // stored instead, 2 for the third member. In a structure m is the offset.
        e->m = is_union ? uint32(&m - members.data()) : m.offset;
        e->type = typestring(m.type, m.fields);
        if (arrow) e->ptrsize = int(m.size);
        return e;
      }
    fail(mt, qformat("no member '%s' in '%s'", mt.text.c_str(), s.print().c_str()));
  }

  // Takes ownership of callee and expects the '(' as current token.
  cexpr_t *call(cexpr_t *callee) {
    std::unique_ptr<cexpr_t> guard(callee);
    expect("(");
    auto args = std::make_unique<carglist_t>();
    typestring ft = callee->type;
    // A call through a function pointer uses the prototype of the function it points to.
    if (ft.is_ptr()) ft.remove_ptr_or_array();
    func_type_info_t fi;
    bool has_fi = ft.is_func() && build_funcarg_info(idati, resolve_typedef(idati, ft.u_str()),
                                                     nullptr, &fi, 0) >= 0;
    if (has_fi) args->functype = ft;
    if (!is(")")) {
      while (true) {
        // Read with assignment and not comma, since a comma separates arguments here.
        cexpr_t *a = assignment();
        carg_t &c = args->push_back_moved(a);
        size_t k = args->size() - 1;
        // With a prototype of one fixed parameter and three arguments, the first gets its formal
        // type and the other two are marked is_vararg. Without a prototype none is marked.
        if (has_fi && k < fi.size())
          c.formal_type = typestring(fi[k].type);
        else
          c.is_vararg = has_fi;
        if (!is(",")) break;
        next();
      }
    }
    expect(")");
    cexpr_t *e = new cexpr_t();
    e->op = cot_call;
    e->x = guard.release();
    e->a = args.release();
    // An empty return type in the prototype stands for void.
    if (has_fi)
      e->type = fi.rettype.empty() ? typestring(qtype(1, BTF_VOID)) : typestring(fi.rettype);
    else
      e->type = int_type();
    return e;
  }

  // ---------------------------------------------------------------------------------------
  // Statements.
  // `outermost`: the body's own block, between whose statements no token read is referred to.
  void statements_until_brace(cblock_t *block, bool outermost = false) {
    // Leaves the closing '}' unread, so the caller has to step over it.
    while (!is("}")) {
      // Safe for the outermost block alone: in a nested one, the statement calls further up still
      // hold references to their first tokens.
      if (outermost) drop_read_tokens();
      if (cur().kind == tok_kind::end) fail(cur(), "expected '}'" + found());
      // The statement is filled in place inside the block, so if parsing throws, its finished
      // parts hang in the tree that parse_body cleans up.
      block->emplace_back();
      statement(&block->back());
    }
  }

  cexpr_t *condition() {
    expect("(");
    cexpr_t *e = full_expression();
    std::unique_ptr<cexpr_t> g(e);
    expect(")");
    return g.release();
  }

  // Moves the content into a node that is a member of the statement, then frees the emptied one.
  static void put_expr(cexpr_t &slot, cexpr_t *e) {
    slot = std::move(*e);
    delete e;
  }

  // Reads one statement for a branch or a loop body; a braced block counts as one. The caller owns
  // the result.
  cinsn_t *sub_statement() {
    cinsn_t *i = new cinsn_t();
    std::unique_ptr<cinsn_t> g(i);
    statement(i);
    return g.release();
  }

  int label_number(const qstring &name) {
    auto it = labels.find(name);
    // A name seen before keeps its number, so a goto ahead of its label and the label itself
    // agree.
    if (it != labels.end()) return it->second;
    int n;
    // LABEL_ with one to five digits gives its own number, so LABEL_12 is 12. Other names get 1000
    // plus the count of labels known so far: with two known, the next is 1002.
    if (name.compare(0, 6, "LABEL_") == 0 && name.size() > 6 &&
        name.find_first_not_of("0123456789", 6) == qstring::npos && name.size() < 12)
      n = atoi(name.c_str() + 6);
    else
      n = 1000 + int(labels.size());
    labels[name] = n;
    return n;
  }

  void statement(cinsn_t *s) {
    nest_guard g(*this);
    const pseudo_token &t = cur();
    // A name followed by ':' is a label unless it is "default", which belongs to a switch, or a
    // variable.
    if (t.kind == tok_kind::ident && ahead(1).kind == tok_kind::punct &&
        text_is(ahead(1).text, ":") && t.text != "default" && find_var(t.text) < 0) {
      int n = label_number(t.text);
      next();
      next();
      // A label is no statement of its own: the statement after it is read into s, which then
      // carries the number.
      statement(s);
      s->label_num = n;
      return;
    }
    if (is("{")) {
      next();
      s->op = cit_block;
      s->cblock = new cblock_t();
      // Called without `outermost`, since t above and the callers' references must survive the
      // block.
      statements_until_brace(s->cblock);
      next();
      return;
    }
    if (is(";")) {
      next();
      s->op = cit_empty;
      return;
    }
    if (t.kind == tok_kind::ident) {
      if (text_is(t.text, "if")) return if_statement(s);
      if (text_is(t.text, "while")) return while_statement(s);
      if (text_is(t.text, "do")) return do_statement(s);
      if (text_is(t.text, "for")) return for_statement(s);
      if (text_is(t.text, "switch")) return switch_statement(s);
      if (text_is(t.text, "break") || text_is(t.text, "continue")) {
        next();
        expect(";");
        // t still refers to the keyword, although two tokens have been read since.
        s->op = text_is(t.text, "break") ? cit_break : cit_continue;
        return;
      }
      if (text_is(t.text, "return")) {
        next();
        s->op = cit_return;
        s->creturn = new creturn_t();
        if (!is(";")) put_expr(s->creturn->expr, full_expression());
        expect(";");
        return;
      }
      if (text_is(t.text, "goto")) {
        next();
        if (cur().kind != tok_kind::ident) fail(cur(), "expected a label after goto");
        s->op = cit_goto;
        s->cgoto = new cgoto_t();
        // The label need not have been seen yet; label_number gives it a number on the spot.
        s->cgoto->label_num = label_number(cur().text);
        next();
        expect(";");
        return;
      }
      if (text_is(t.text, "__asm")) {
        next();
        expect("{");
        // Byte offset of the first token behind the brace. The tokens are walked just to find the
        // closing brace, while the instructions are cut from the source text.
        size_t from = cur().offset;
        // Braces inside an instruction (a mask register's {k1}) come in pairs.
        for (int inner = 0; inner > 0 || !is("}"); next()) {
          if (cur().kind == tok_kind::end) fail(cur(), "expected '}' after __asm");
          // At depth 0 a '}' ends the loop before reaching the body, so a '}' counted here closes
          // an inner pair.
          if (is("{")) ++inner;
          if (is("}")) --inner;
        }
        qstring text = asm_lines(from, cur().offset);
        next();
        s->op = cit_asm;
        s->casm = new casm_t();
        s->casm->text = text;
        return;
      }
      if (text_is(t.text, "case") || text_is(t.text, "default"))
        fail(t, qformat("'%s' outside a switch", t.text.c_str()));
      if (text_is(t.text, "else")) fail(t, "'else' without 'if'");
    }
    // Variables are collected by parse_prologue before the body is read, so a later declaration
    // cannot be taken up. A C++ name such as five::five(v1) is not caught here, because
    // at_declaration lets it pass.
    if (at_declaration()) fail(t, "declaration after the first statement");
    cexpr_t *e = full_expression();
    std::unique_ptr<cexpr_t> ge(e);
    expect(";");
    s->op = cit_expr;
    s->cexpr = ge.release();
  }

  void if_statement(cinsn_t *s) {
    next();
    // op and the node behind it are set before the parts are parsed, so that parts already
    // attached are reached by the cleanup in parse_body if a later one throws. The other statement
    // methods work in the same order.
    s->op = cit_if;
    s->cif = new cif_t();
    put_expr(s->cif->expr, condition());
    s->cif->ithen = sub_statement();
    // Checked right after the branch, so an else goes to the nearest if before it.
    if (is_word("else")) {
      next();
      s->cif->ielse = sub_statement();
    }
  }

  void while_statement(cinsn_t *s) {
    next();
    s->op = cit_while;
    s->cwhile = new cwhile_t();
    put_expr(s->cwhile->expr, condition());
    s->cwhile->body = sub_statement();
  }

  void do_statement(cinsn_t *s) {
    next();
    s->op = cit_do;
    s->cdo = new cdo_t();
    // The body comes first in the text, the condition after it, and the statement ends with a ';'
    // of its own.
    s->cdo->body = sub_statement();
    if (!is_word("while")) fail(cur(), "expected 'while' after the body of do" + found());
    next();
    put_expr(s->cdo->expr, condition());
    expect(";");
  }

  void for_statement(cinsn_t *s) {
    next();
    s->op = cit_for;
    s->cfor = new cfor_t();
    expect("(");
    // An omitted part leaves its expression as cfor_t created it; for (;;) sets none of the three.
    if (!is(";")) put_expr(s->cfor->init, full_expression());
    expect(";");
    if (!is(";")) put_expr(s->cfor->expr, full_expression());
    expect(";");
    if (!is(")")) put_expr(s->cfor->step, full_expression());
    expect(")");
    s->cfor->body = sub_statement();
  }

  // A case label's value; the first label's radix is the one all of them print in.
  uint64 case_value(int *radix) {
    bool neg = false;
    if (is("-")) {
      neg = true;
      next();
    }
    const pseudo_token &t = cur();
    if (t.kind != tok_kind::number && t.kind != tok_kind::charlit)
      fail(t, "expected a number after case");
    next();
    if (radix != nullptr && *radix == 0) *radix = t.kind == tok_kind::number ? t.radix : 10;
    return neg ? uint64(-int64(t.number)) : t.number;
  }

  // Reads cases until the closing brace. A body ends at the next case or default, whether or not
  // there is a break, so falling through shows as a body without one.
  void switch_statement(cinsn_t *s) {
    next();
    s->op = cit_switch;
    s->cswitch = new cswitch_t();
    put_expr(s->cswitch->expr, condition());
    // 0 means that no value has been read; a switch with nothing but a default ends up with 10.
    int radix = 0;
    expect("{");
    while (!is("}")) {
      const pseudo_token &t = cur();
      if (!is_word("case") && !is_word("default"))
        fail(t, "expected 'case' or 'default'" + found());
      s->cswitch->cases.emplace_back();
      ccase_t &c = s->cswitch->cases.back();
      // Consecutive labels share one body.
      while (is_word("case") || is_word("default")) {
        bool is_default = is_word("default");
        next();
        // A default label adds no value, so a case reached by default alone has an empty list.
        if (!is_default) c.values.push_back(case_value(&radix));
        expect(":");
      }
      // The body is a block even if it holds one statement or none.
      c.op = cit_block;
      c.cblock = new cblock_t();
      while (!is("}") && !is_word("case") && !is_word("default")) {
        if (cur().kind == tok_kind::end) fail(cur(), "expected '}'" + found());
        c.cblock->emplace_back();
        statement(&c.cblock->back());
      }
    }
    s->cswitch->mvnf.radix = radix != 0 ? radix : 10;
    next();
  }
};

pseudo_parser::pseudo_parser(const qstring &funcname, const qstring &text)
    : p_(new impl(funcname, text)) {}

pseudo_parser::~pseudo_parser() = default;

// Must succeed before parse_body is called, which goes on from the stream and the position left
// here. Reads the text twice: once to check it whole and gather the comments, then token by token.
// On failure error_ names the function, and header and decls may be partly filled.
bool pseudo_parser::parse_prologue(source_header *header, std::vector<source_decl> *decls) {
  // A text that does not tokenize is refused before any of it is read.
  if (!scan_pseudocode(p_->text, &p_->lx)) {
    error_ = p_->funcname + ": " + p_->lx.error;
    return false;
  }
  // The text has passed the same lexer just before, which is why tok treats a failure of this
  // stream as an internal error.
  p_->stream = std::make_unique<pseudo_token_stream>(p_->text);
  try {
    // The header comes first, as it declares the parameter names that decide whether a later word
    // is a type.
    p_->header(header);
    p_->declarations(decls);
  } catch (const parse_error &e) {
    error_ =
        qformat("%s: line %d, column %d: %s", p_->funcname.c_str(), e.line, e.col, e.what.c_str());
    return false;
  }
  return true;
}

// Needs the variables of mba in place, since names in the body are resolved to indices into
// mba->vars. What body held before is discarded.
bool pseudo_parser::parse_body(mbl_array_t *mba, cinsn_t *body) {
  p_->mba = mba;
  // Before any statement is read, as name_expr and the label test rely on find_var.
  p_->index_variables();
  body->cleanup();
  body->op = cit_block;
  body->cblock = new cblock_t();
  try {
    p_->statements_until_brace(body->cblock, true);
    // Steps over the closing brace of the function, after which only the end token may follow.
    p_->next();
    if (p_->cur().kind != tok_kind::end) p_->fail(p_->cur(), "text after the end of the function");
  } catch (const parse_error &e) {
    error_ =
        qformat("%s: line %d, column %d: %s", p_->funcname.c_str(), e.line, e.col, e.what.c_str());
    // Drops the partly built tree, so a failed parse leaves no half-finished body behind.
    body->cleanup();
    return false;
  }
  return true;
}
