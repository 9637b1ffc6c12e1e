// The C declaration parser: declarations of variables and functions, type definitions
// (struct, union, enum, typedef) and #pragma pack, into type strings. Nothing reaches the
// library before the whole input has parsed, so a failed parse changes nothing.
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ida.hpp"
#include "kernel/output.hpp"
#include "types/decl_lexer.hpp"
#include "types/resolve.hpp"
#include "types/type_words.hpp"

namespace {

// An enum, structure or union defined in the type (not only named), behind pointers and arrays.
bool defines_members(const tnode_t &t) {
  if ((t.kind == tnode_t::ENUM || t.kind == tnode_t::UDT) && !t.names.empty()) return true;
  // Follows the element type through pointers and arrays. A reference by name is another kind of
  // node and does not count as a definition.
  return (t.kind == tnode_t::PTR || t.kind == tnode_t::ARRAY) && !t.sub.empty() &&
         defines_members(t.sub[0]);
}

// Thrown from anywhere in the parser and caught in parse_decl and parse_decls, which turn it into
// the error text.
struct parse_error_t {
  int line;
  int col;
  qstring what;
};

// A definition that was parsed and encoded but is not in the library yet. The position is kept for
// commit(), which may find a conflict long after the token has been passed.
struct pending_type_t {
  qstring name;
  qtype type;
  qtype fields;
  int line;
  int col;
};

struct param_t {
  tnode_t type;
  qstring name;
  argloc_t loc;
};

// Either an array suffix or a parameter list. `count` is the array size and is 0 for "[]" as well
// as "[0]"; the other fields are used when is_func is set.
struct suffix_t {
  bool is_func = false;
  uint32 count = 0;
  std::vector<param_t> params;
  bool varargs = false;
  argloc_t retloc;
};

// One level of a declarator: pointers and a calling convention before it, a name or a
// parenthesised inner declarator, then array and function suffixes.
struct level_t {
  // One type byte per star in written order, with the const and volatile bits that follow that
  // star.
  std::vector<type_t> ptrs;
  uchar cc = 0;             // written before the level's stars (or with none)
  uchar cc_after_ptrs = 0;  // written after one of them
  std::unique_ptr<level_t> inner;
  qstring name;
  std::vector<suffix_t> suffixes;
  int line = 1;
  int col = 1;
  // The name sits at the innermost level: for (*(*f)(int))[3] the outer levels have no name of
  // their own. Empty for an abstract declarator.
  const qstring &declared_name() const { return inner ? inner->declared_name() : name; }
};

// What stands before the declarators and is shared by all of them. For a named definition `base`
// is just a reference by name, while `tag_def` holds the body, needed when the definition is
// itself the result.
struct spec_t {
  tnode_t base;
  bool is_typedef = false;
  bool tag_defined = false;  // a named struct/union/enum definition
  qstring tag_name;
  tnode_t tag_def;
};

// Describes the first declarator of a declaration, or the tag if there is no declarator. parse_all
// ignores it and relies on the pending types.
struct decl_result_t {
  bool present = false;
  qstring name;
  tnode_t type;
  bool is_tag = false;
};

// Pending functions carry this mark in `count` until their convention is settled.
constexpr uint32 func_pending = 0x100;

struct keyword_cc_t {
  const char *word;
  uchar cc;
};
constexpr keyword_cc_t cc_keywords[] = {
    {"__cdecl", CM_CC_CDECL},        {"__stdcall", CM_CC_STDCALL},   {"__pascal", CM_CC_PASCAL},
    {"__fastcall", CM_CC_FASTCALL},  {"__thiscall", CM_CC_THISCALL}, {"__usercall", CM_CC_SPECIAL},
    {"__userpurge", CM_CC_SPECIALP},
};

// 0 means that the word is no calling convention, so no entry of the table may have the code 0.
uchar cc_of_keyword(const qstring &w) {
  for (const keyword_cc_t &k : cc_keywords)
    if (w == k.word) return k.cc;
  return 0;
}

bool is_ignored_storage(const qstring &w) {
  return w == "extern" || w == "static" || w == "inline" || w == "__inline" || w == "register";
}
bool is_tag_keyword(const qstring &w) { return w == "struct" || w == "union" || w == "enum"; }
// Words that cannot serve as a declared name, a tag or an enumerator.
bool is_keyword(const qstring &w) {
  type_t s;
  return is_qualifier(w) || is_ignored_storage(w) || is_tag_keyword(w) || w == "typedef" ||
         cc_of_keyword(w) != 0 || base_word(w, &s) >= 0;
}

// Gives log2(pack) + 1, and 0 when no packing is in force: pack 1 gives 1, 2 gives 2, 8 gives 4
// and 64 gives 7. Expects a power of two, which parse_directive makes sure of.
uint32 align_code_of_pack(uint32 pack) {
  uint32 code = 0;
  if (pack != 0)
    for (code = 1; (1u << (code - 1)) < pack; ++code) {}
  return code;
}

class parser_t {
 public:
  parser_t(til_t *til, int flags, std::vector<decl_token_t> toks)
      : til_(til), flags_(flags), toks_(std::move(toks)) {}

  // One declaration, the optional ';' and the end of the text.
  decl_result_t parse_single() {
    while (peek().kind == decl_token_t::DIRECTIVE) parse_directive();
    decl_result_t r = parse_declaration(true);
    while (peek().kind == decl_token_t::DIRECTIVE) parse_directive();
    if (peek().kind != decl_token_t::END) fail(peek(), "syntax error, expected end of declaration");
    return r;
  }

  // Declarations up to the end of the text; types are kept for commit().
  void parse_all() {
    while (peek().kind != decl_token_t::END) {
      if (peek().kind == decl_token_t::DIRECTIVE) {
        parse_directive();
        continue;
      }
      if (accept(";")) continue;
      parse_declaration(false);
    }
  }

  // Adds the pending types to the library (all or nothing). skip: a name not to store.
  void commit(bool with_typedefs, const qstring &skip) {
    // The first pass only compares and collects, and the room for all new types is checked at
    // once, so every error is thrown before the first add(). A type the library already has with
    // the same encoding is passed over; a different one under that name is an error.
    std::vector<const pending_type_t *> todo;
    for (const pending_type_t &p : pending_) {
      // With with_typedefs false, a typedef reaches the caller of parse_decl as the result and is
      // not stored.
      if (p.name == skip || (!with_typedefs && is_typedef_name(p.name))) continue;
      if (const til_type_t *old = til_->get(til_->find(p.name.c_str())); old != nullptr) {
        if (old->type != p.type || old->fields != p.fields)
          throw parse_error_t{p.line, p.col, qformat("redefinition of '%s'", p.name.c_str())};
        continue;
      }
      todo.push_back(&p);
    }
    if (!til_->has_room(todo.size()))
      throw parse_error_t{todo[0]->line, todo[0]->col,
                          qformat("the local type library is full (%u types)",
                                  unsigned(til_->ordinal_limit() - 1))};
    for (const pending_type_t *p : todo) til_->add(p->name.c_str(), p->type, p->fields);
  }

 private:
  til_t *til_;
  int flags_;
  std::vector<decl_token_t> toks_;
  size_t pos_ = 0;
  uint32 pack_ = 0;  // 0: no #pragma pack in force
  std::vector<uint32> pack_stack_;
  std::vector<pending_type_t> pending_;
  // Name -> place in pending_: a text of many declarations looks each name up as it goes.
  std::unordered_map<qstring, size_t> pending_places_;
  std::unordered_set<qstring> typedef_names_;
  int depth_ = 0;  // nesting of declarators, parameter lists and definitions

  // Hostile input must not exhaust the stack; decoding refuses deeper types anyway.
  struct nesting_t {
    // Counts a level for as long as the object lives, so every return path gives the level back.
    // An error thrown by the constructor leaves the count raised, which does no harm because the
    // parse ends there.
    parser_t *p;
    nesting_t(parser_t *parser, const decl_token_t &at) : p(parser) {
      if (++p->depth_ > max_nesting) p->fail(at, "declaration nested too deeply");
    }
    ~nesting_t() { --p->depth_; }
  };
  static constexpr int max_nesting = 48;

  // The lexer always ends the list with END, so the list is never empty and looking past its end
  // gives END again.
  const decl_token_t &peek(size_t k = 0) const {
    size_t i = pos_ + k;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  // Never moves beyond the final END token. The reference stays valid after the step because the
  // token list does not change during a parse; callers keep such references to report errors at an
  // earlier place.
  const decl_token_t &next() {
    const decl_token_t &t = peek();
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool is_punct(const char *p, size_t k = 0) const {
    return peek(k).kind == decl_token_t::PUNCT && peek(k).text == p;
  }
  bool is_ident(const char *w, size_t k = 0) const {
    return peek(k).kind == decl_token_t::IDENT && peek(k).text == w;
  }
  bool accept(const char *p) {
    if (!is_punct(p)) return false;
    next();
    return true;
  }
  void expect(const char *p) {
    if (!accept(p)) fail(peek(), qformat("syntax error, expected '%s'", p));
  }
  [[noreturn]] void fail(const decl_token_t &at, const qstring &what) const {
    throw parse_error_t{at.line, at.col, what};
  }
  [[noreturn]] void fail_at(int line, int col, const qstring &what) const {
    throw parse_error_t{line, col, what};
  }
  bool is_typedef_name(const qstring &name) const { return typedef_names_.count(name) != 0; }
  // The pointer leads into a vector that grows, so it must not be kept across add_pending().
  const pending_type_t *find_pending(const qstring &name) const {
    auto it = pending_places_.find(name);
    return it != pending_places_.end() ? &pending_[it->second] : nullptr;
  }

  // #pragma pack(push, N) / pack(pop) / pack(N) / pack() / pack(push)
  void parse_directive() {
    const decl_token_t &d = next();
    if (d.text != "pragma") fail(d, qformat("unknown directive '#%s'", d.text.c_str()));
    if (!is_ident("pack")) fail(peek(), "unknown #pragma");
    next();
    expect("(");
    if (accept(")")) {
      // pack() returns to the default packing but leaves the saved values on the stack.
      pack_ = 0;
      return;
    }
    if (is_ident("pop")) {
      next();
      expect(")");
      if (pack_stack_.empty()) fail(d, "#pragma pack(pop) without a push");
      pack_ = pack_stack_.back();
      pack_stack_.pop_back();
      return;
    }
    bool push = false;
    if (is_ident("push")) {
      next();
      push = true;
      // Saves the value in force before the new one is read. With pack 2 in force, pack(push, 8)
      // stores 2 and sets 8, and the matching pop brings back 2; pack(push) alone saves 2 and
      // leaves it in force.
      pack_stack_.push_back(pack_);
      if (accept(")")) return;
      expect(",");
    }
    const decl_token_t &n = peek();
    if (n.kind != decl_token_t::NUMBER) fail(n, "syntax error, expected a number");
    next();
    // A power of two has a single bit set, so n & (n - 1) is 0 for it: 8 & 7 is 0, while 6 & 5 is
    // 4. Zero would pass that test and is refused separately.
    if (n.value == 0 || n.value > 64 || (n.value & (n.value - 1)) != 0)
      fail(n, "bad #pragma pack value, expected 1, 2, 4, 8, 16, 32 or 64");
    expect(")");
    pack_ = uint32(n.value);
    (void)push;
  }

  // A name counts as a type if the library has it, if this text has defined it earlier, or if it
  // is a numbered name such as "#12".
  bool names_type(const qstring &name) const {
    const type_t *t;
    const p_list *f;
    if (lookup_type_name(til_, name, &t, &f)) return true;
    if (find_pending(name) != nullptr) return true;
    return parse_numbered_type_name(name.c_str()) != 0;
  }

  // In loose mode an unknown word followed by what can start a declarator is a type name.
  bool loose_type_name(size_t k) const {
    if ((flags_ & PT_LOOSE) == 0) return false;
    const decl_token_t &n = peek(k + 1);
    return (n.kind == decl_token_t::IDENT && !is_qualifier(n.text)) || is_punct("*", k + 1) ||
           is_punct("(", k + 1) || is_punct("&", k + 1) ||
           (n.kind == decl_token_t::IDENT && is_qualifier(n.text));
  }

  void add_pending(const qstring &name, const tnode_t &def, const decl_token_t &at) {
    // Encoded right away, so that a type that does not fit is reported where it was defined.
    // Repeating an identical definition is allowed, since equal encodings are taken as the same
    // type.
    pending_type_t p{name, {}, {}, at.line, at.col};
    if (!encode_type(def, &p.type, &p.fields) || !is_valid_type(p.type.c_str()))
      fail(at, qformat("'%s' is too large to encode", name.c_str()));
    if (const pending_type_t *old = find_pending(name); old != nullptr) {
      if (old->type != p.type || old->fields != p.fields)
        fail(at, qformat("redefinition of '%s'", name.c_str()));
      return;
    }
    // The index is recorded just before the push, when size() is the place the new entry will
    // take. Indexes stay right when the vector reallocates, which pointers would not.
    pending_places_.emplace(name, pending_.size());
    pending_.push_back(std::move(p));
  }

  // Reads words until one cannot belong to the specifiers. Base words are only counted, since C
  // allows them in any order, and combine_words settles the type at the end: "unsigned long long
  // x" counts one unsigned and two longs, then stops at x. A convention keyword is left for
  // parse_declarator.
  spec_t parse_specifiers(bool allow_typedef) {
    spec_t s;
    int words[W_COUNT] = {};
    type_t simple = 0;
    type_t mods = 0;
    bool have_named = false;  // a tag or a type name
    bool any_word = false;
    const decl_token_t &first = peek();
    for (;;) {
      const decl_token_t &t = peek();
      if (t.kind != decl_token_t::IDENT) break;
      if (t.text == "const") {
        mods |= BTM_CONST;
      } else if (t.text == "volatile") {
        mods |= BTM_VOLATILE;
      } else if (t.text == "typedef") {
        if (!allow_typedef) fail(t, "'typedef' is not allowed here");
        // A repeated typedef is refused, while repeated const or volatile just sets the same bit
        // again.
        if (s.is_typedef) fail(t, "duplicate 'typedef'");
        s.is_typedef = true;
      } else if (is_ignored_storage(t.text)) {
      } else if (int w = base_word(t.text, &simple); w >= 0) {
        if (have_named) fail(t, "invalid combination of type specifiers");
        ++words[w];
        any_word = true;
      } else if (is_tag_keyword(t.text)) {
        if (have_named || any_word) fail(t, "invalid combination of type specifiers");
        parse_tag(&s);
        have_named = true;
        // parse_tag has consumed its own tokens, so the next() at the end of the loop must be
        // skipped.
        continue;
      } else if (cc_of_keyword(t.text) != 0) {
        break;
      } else if (!have_named && !any_word) {
        if (!names_type(t.text) && !loose_type_name(0))
          fail(t, qformat("unknown type name '%s'", t.text.c_str()));
        // The first unknown word must be a type name; once a type is there, a further plain
        // identifier is the declared name and ends the loop. In "Shape s" the first becomes the
        // type and the second is left to the declarator.
        s.base = make_ref(BTF_TYPEDEF, t.text);
        have_named = true;
      } else {
        break;
      }
      next();
    }
    if (!have_named) {
      if (!any_word) fail(peek(), "syntax error, expected a type name");
      s.base = make_base(combine_words(words, simple, first));
    }
    // Qualifiers in the specifiers belong to the base type wherever they stand, so "const int" and
    // "int const" come out the same. Those of a pointer are read after its star.
    s.base.byte |= mods;
    return s;
  }

  // Turns the word counts into one type byte, or fails at the first word. At most one sign, one
  // short, one int and two longs are allowed, and at most one word that names a kind by itself.
  // The branches go from specific to general, so plain int comes last.
  type_t combine_words(const int *w, type_t simple, const decl_token_t &at) const {
    int sign = w[W_SIGNED] + w[W_UNSIGNED];
    if (sign > 1 || w[W_SHORT] > 1 || w[W_LONG] > 2 || w[W_INT] > 1)
      fail(at, "invalid combination of type specifiers");
    int kinds = (w[W_VOID] + w[W_CHAR] + w[W_INT8] + w[W_INT16] + w[W_INT32] + w[W_INT64] +
                 w[W_INT128] + w[W_BOOL] + w[W_FLOAT] + w[W_DOUBLE] + w[W_SIMPLE]);
    bool ints = w[W_SHORT] + w[W_LONG] + w[W_INT] + sign != 0;
    type_t sflag = w[W_UNSIGNED] ? BTMT_UNSIGNED : BTMT_SIGNED;
    if (kinds > 1) fail(at, "invalid combination of type specifiers");
    if (w[W_DOUBLE]) {
      // "long double" is the one case in which a size word goes with a floating type.
      if (w[W_LONG] == 1 && w[W_SHORT] + w[W_INT] + sign == 0) return BT_FLOAT | BTMT_LNGDBL;
      if (ints) fail(at, "invalid combination of type specifiers");
      return BT_FLOAT | BTMT_DOUBLE;
    }
    if (w[W_VOID] || w[W_BOOL] || w[W_FLOAT] || w[W_SIMPLE]) {
      if (ints) fail(at, "invalid combination of type specifiers");
      return w[W_VOID] ? BT_VOID : w[W_BOOL] ? BT_BOOL : w[W_FLOAT] ? BT_FLOAT : simple;
    }
    if (w[W_CHAR] || w[W_INT8]) {
      if (w[W_SHORT] + w[W_LONG] + w[W_INT] != 0)
        fail(at, "invalid combination of type specifiers");
      // Plain char is kept apart from "signed char", which becomes a signed 8-bit integer below.
      if (w[W_CHAR] && sign == 0) return BTF_CHAR;
      return BT_INT8 | sflag;
    }
    // Listed in the order of the word indexes from W_INT16 to W_INT128, since W_INT16 + i selects
    // entry i; the two orders must change together.
    static const type_t sized[] = {BT_INT16, BT_INT32, BT_INT64, BT_INT128};
    for (int i = 0; i < 4; ++i) {
      if (w[W_INT16 + i]) {
        if (w[W_SHORT] + w[W_LONG] + w[W_INT] != 0)
          fail(at, "invalid combination of type specifiers");
        return sized[i] | sflag;
      }
    }
    if (w[W_SHORT]) {
      if (w[W_LONG]) fail(at, "invalid combination of type specifiers");
      return BT_INT16 | sflag;
    }
    // long long is 64 bits and a single long 32, the same as int; an extra "int" changes neither.
    if (w[W_LONG] == 2) return BT_INT64 | sflag;
    if (w[W_LONG] == 1) return BT_INT32 | sflag;
    if (w[W_UNSIGNED]) return BTF_UINT;
    if (w[W_SIGNED]) return BTF_SINT;
    return BTF_INT;
  }

  // Handles a definition and a mere mention. A nameless definition becomes the base type itself; a
  // named one goes to the pending types and the base only refers to it. Because the name is
  // registered after the body, "struct N { struct N *next; }" refers to a tag not yet known, which
  // the mention branch accepts.
  void parse_tag(spec_t *s) {
    nesting_t guard(this, peek());
    const decl_token_t &kw = next();
    type_t byte = kw.text == "struct" ? BTF_STRUCT : kw.text == "union" ? BTF_UNION : BTF_ENUM;
    qstring name;
    const decl_token_t &name_tok = peek();
    if (peek().kind == decl_token_t::IDENT && !is_keyword(peek().text)) name = next().text;
    if (accept("{")) {
      tnode_t def = byte == BTF_ENUM ? parse_enum_body() : parse_udt_body(byte);
      if (name.empty()) {
        s->base = def;
      } else {
        add_pending(name, def, name_tok);
        s->tag_defined = true;
        s->tag_name = name;
        s->tag_def = def;
        s->base = make_ref(byte, name);
      }
      return;
    }
    if (name.empty())
      fail(peek(), qformat("syntax error, expected a name or '{' after '%s'", kw.text.c_str()));
    check_tag_kind(byte, name, name_tok);
    s->base = make_ref(byte, name);
  }

  // `struct U` of a union U (or `union S` of a structure) names another kind of type than
  // the one the tag has, which C refuses.
  void check_tag_kind(type_t byte, const qstring &name, const decl_token_t &at) {
    if (byte == BTF_ENUM) return;
    const type_t *known = nullptr;
    // Definitions from this text come before those of the library. A name found in neither is
    // accepted as a reference to something defined later or nowhere, and so is one that stands for
    // something other than a structure or union.
    if (const pending_type_t *p = find_pending(name); p != nullptr) known = p->type.c_str();
    if (known == nullptr && get_named_type(til_, name.c_str(), NTF_TYPE, &known) == 0) return;
    if (known == nullptr || !is_type_struct(known[0])) return;
    type_t kind = is_type_union(known[0]) ? BTF_UNION : BTF_STRUCT;
    if (kind != byte)
      fail(at, qformat("'%s' is a %s, not a %s", name.c_str(),
                       kind == BTF_UNION ? "union" : "structure",
                       byte == BTF_UNION ? "union" : "structure"));
  }

  tnode_t parse_udt_body(type_t byte) {
    tnode_t udt;
    udt.kind = tnode_t::UDT;
    udt.byte = byte;
    udt.count = align_code_of_pack(pack_);
    std::set<qstring> member_names;  // a set keeps the duplicate check linear in the members
    for (;;) {
      if (peek().kind == decl_token_t::DIRECTIVE) {
        parse_directive();
        continue;
      }
      // Stopping at the end of the text keeps an unclosed body from looping; the checks after the
      // loop then report it.
      if (is_punct("}") || peek().kind == decl_token_t::END) break;
      const decl_token_t &start = peek();
      spec_t ms = parse_specifiers(false);
      if (accept(";")) {
        // Only a nameless struct or union body may stand without a declarator, as in "struct {
        // union { int a; float b; }; }". It gets an empty name, so that `names` and `sub` stay the
        // same length.
        if (ms.base.kind != tnode_t::UDT) fail(start, "declaration declares nothing");
        udt.names.emplace_back();
        udt.sub.push_back(ms.base);
        continue;
      }
      for (;;) {
        std::unique_ptr<level_t> d = parse_declarator(false);
        if (is_punct(":")) fail(peek(), "bit-fields are not supported");
        // The specifiers are copied for each declarator, so in "int *a, b;" the star applies to a
        // and b stays an int.
        tnode_t t = build(*d, ms.base);
        finalize(&t, *d);
        if (t.kind == tnode_t::FUNC)
          fail_at(d->line, d->col,
                  qformat("member '%s' cannot be a function", d->declared_name().c_str()));
        if (t.kind == tnode_t::BASE && (t.base_byte() == BT_VOID))
          fail_at(d->line, d->col,
                  qformat("member '%s' has type void", d->declared_name().c_str()));
        const qstring &name = d->declared_name();
        if (!name.empty() && !member_names.insert(name).second)
          fail_at(d->line, d->col, qformat("duplicate member '%s'", name.c_str()));
        udt.names.push_back(d->declared_name());
        udt.sub.push_back(std::move(t));
        if (accept(",")) continue;
        expect(";");
        break;
      }
    }
    if (udt.sub.empty())
      fail(peek(), byte == BTF_UNION ? "union has no members" : "struct has no members");
    // 0x7FFE >> 3 is 4095, the largest number of members accepted.
    if (udt.sub.size() > (0x7FFE >> 3)) fail(peek(), "too many members");
    expect("}");
    return udt;
  }

  tnode_t parse_enum_body() {
    tnode_t e;
    e.kind = tnode_t::ENUM;
    e.byte = BTF_ENUM;
    e.count = inf.cc.size_e != 0 ? inf.cc.size_e : 4;
    // The next implicit value. "A = 5, B, C = A" gives 5, 6 and 5, and after "= -1", stored as
    // 0xFFFFFFFF, the count wraps round to 0.
    uint32 value = 0;
    while (!is_punct("}")) {
      const decl_token_t &n = peek();
      if (n.kind != decl_token_t::IDENT || is_keyword(n.text))
        fail(n, "syntax error, expected an enumerator name");
      next();
      for (const qstring &old : e.names)
        if (old == n.text) fail(n, qformat("duplicate enumerator '%s'", n.text.c_str()));
      if (accept("=")) {
        bool neg = accept("-");
        const decl_token_t &v = peek();
        if (v.kind == decl_token_t::NUMBER) {
          value = uint32(v.value);
        } else if (v.kind == decl_token_t::IDENT) {
          // The only names allowed as values are earlier constants of the same enum.
          size_t i = 0;
          while (i < e.names.size() && e.names[i] != v.text) ++i;
          if (i == e.names.size()) fail(v, qformat("unknown enumerator '%s'", v.text.c_str()));
          value = e.values[i];
        } else {
          fail(v, "syntax error, expected a number");
        }
        next();
        if (neg) value = uint32(0u - value);
      }
      e.names.push_back(n.text);
      e.values.push_back(value);
      ++value;
      // Leaves the loop when no comma follows. After a comma the loop condition sees the brace, so
      // a trailing comma as in "{ A, B, }" is accepted.
      if (!accept(",")) break;
    }
    if (e.names.empty()) fail(peek(), "enum has no constants");
    expect("}");
    return e;
  }

  // Decides whether the parenthesis before token k groups a declarator or opens a parameter list.
  // In "int (*p)" and "int (x)" it groups; in "int (Shape)" with a known type Shape, or "int ()",
  // it opens the parameters of a function without a name.
  bool starts_nested_declarator(size_t k) const {
    const decl_token_t &t = peek(k);
    if (t.kind == decl_token_t::PUNCT) return t.text == "*" || t.text == "(";
    if (t.kind != decl_token_t::IDENT) return false;
    if (cc_of_keyword(t.text) != 0) return true;
    if (is_keyword(t.text) || names_type(t.text)) return false;
    return true;
  }

  // Reads one level and recurses for a parenthesised inner one; build() turns the result into a
  // type. With abstract_ok the name may be missing. Stars and suffixes are limited as well as the
  // recursion, because each of them adds a level to the type.
  std::unique_ptr<level_t> parse_declarator(bool abstract_ok) {
    nesting_t guard(this, peek());
    auto lvl = std::make_unique<level_t>();
    lvl->line = peek().line;
    lvl->col = peek().col;
    for (;;) {
      if (accept("*")) {
        if (lvl->ptrs.size() >= size_t(max_nesting)) fail(peek(), "declaration nested too deeply");
        lvl->ptrs.push_back(BT_PTR);
        while (peek().kind == decl_token_t::IDENT && is_qualifier(peek().text))
          lvl->ptrs.back() |= next().text == "const" ? BTM_CONST : BTM_VOLATILE;
      } else if (peek().kind == decl_token_t::IDENT && cc_of_keyword(peek().text) != 0) {
        // Remembers on which side of the stars the convention stood, because build() may give the
        // two to different functions. One is allowed on each side.
        uchar &cc = lvl->ptrs.empty() ? lvl->cc : lvl->cc_after_ptrs;
        if (cc != 0) fail(peek(), "conflicting calling conventions");
        cc = cc_of_keyword(next().text);
      } else {
        break;
      }
    }
    if (is_punct("(") && starts_nested_declarator(1)) {
      next();
      lvl->inner = parse_declarator(abstract_ok);
      expect(")");
    } else if (peek().kind == decl_token_t::IDENT && !is_keyword(peek().text)) {
      // The position moves from the start of the declarator to its name, so that later errors
      // point at the name.
      lvl->line = peek().line;
      lvl->col = peek().col;
      lvl->name = next().text;
    } else if (!abstract_ok) {
      fail(peek(), "syntax error, expected a name");
    }
    for (;;) {
      if (lvl->suffixes.size() >= size_t(max_nesting))
        fail(peek(), "declaration nested too deeply");
      if (accept("[")) {
        suffix_t s;
        if (peek().kind == decl_token_t::NUMBER) {
          // Larger sizes are refused, so `count` stays below 2^31.
          if (peek().value > 0x7FFFFFFF) fail(peek(), "array too large");
          s.count = uint32(next().value);
        }
        expect("]");
        lvl->suffixes.push_back(std::move(s));
      } else if (is_punct("@") && location_precedes_params()) {
        // In "f@<eax>(int a@<ecx>)" the first location is followed by '(' and belongs to the
        // return value; the second is followed by ')' and is left for parse_params.
        argloc_t loc = parse_location();
        if (!is_punct("(")) fail(peek(), "syntax error, expected '('");
        lvl->suffixes.push_back(parse_params());
        lvl->suffixes.back().retloc = loc;
      } else if (is_punct("(")) {
        lvl->suffixes.push_back(parse_params());
      } else {
        break;
      }
    }
    return lvl;
  }

  // "@<...>(" is a return location; "@<...>" elsewhere belongs to an argument.
  bool location_precedes_params() const {
    // A bounded lookahead is enough: the longest location, "@<edx:eax>", has its '>' at token 5.
    for (size_t k = 1; k < 8; ++k) {
      if (is_punct(">", k)) return is_punct("(", k + 1);
      if (peek(k).kind == decl_token_t::END) return false;
    }
    return false;
  }

  argloc_t parse_location() {
    expect("@");
    expect("<");
    argloc_t loc;
    if (accept("^")) {
      const decl_token_t &n = peek();
      if (n.kind != decl_token_t::NUMBER || n.value > 0x7FFFFFFF)
        fail(n, "syntax error, expected a stack offset");
      next();
      loc.kind = ALOC_STACK;
      loc.stkoff = sval_t(n.value);
    } else {
      // With a colon there are two registers: "@<edx:eax>" reads edx into r1 and eax into r2, and
      // they are stored the other way round.
      int r1 = parse_register();
      if (accept(":")) {
        int r2 = parse_register();
        loc.kind = ALOC_REG2;
        loc.reg1 = r2;  // low part
        loc.reg2 = r1;  // high part, written first
      } else {
        loc.kind = ALOC_REG;
        loc.reg1 = r1;
      }
    }
    expect(">");
    return loc;
  }

  int parse_register() {
    const decl_token_t &t = peek();
    if (t.kind != decl_token_t::IDENT) fail(t, "syntax error, expected a register");
    int r = str2reg(t.text.c_str());
    if (r < 0) fail(t, qformat("unknown register '%s'", t.text.c_str()));
    next();
    return r;
  }

  suffix_t parse_params() {
    suffix_t s;
    s.is_func = true;
    expect("(");
    // "()" and "(void)" give the same empty list. The test for void looks one token ahead, since
    // "void *p" is an ordinary parameter.
    if (accept(")")) return s;
    if (is_ident("void") && is_punct(")", 1)) {
      next();
      next();
      return s;
    }
    for (;;) {
      if (accept("...")) {
        s.varargs = true;
        // Nothing may follow the dots but the closing parenthesis. They can also stand alone, as
        // in "f(...)".
        expect(")");
        break;
      }
      spec_t ps = parse_specifiers(false);
      std::unique_ptr<level_t> d = parse_declarator(true);
      param_t p;
      p.type = build(*d, ps.base);
      finalize(&p.type, *d);
      // As in C, a parameter declared as a function is taken as a pointer to it. This comes after
      // finalize(), so the function's convention is already settled.
      if (p.type.kind == tnode_t::FUNC) p.type = make_ptr(std::move(p.type));
      if (p.type.kind == tnode_t::BASE && p.type.base_byte() == BT_VOID)
        fail_at(d->line, d->col, "parameter has type void");
      p.name = d->declared_name();
      if (is_punct("@")) p.loc = parse_location();
      s.params.push_back(std::move(p));
      if (accept(",")) continue;
      expect(")");
      break;
    }
    return s;
  }

  void set_cc(tnode_t *f, uchar cc, const level_t &lvl) {
    // The convention must meet a function that is still pending and has none yet. A settled
    // function has lost the func_pending mark, so a second convention cannot overwrite the first.
    if (f->kind != tnode_t::FUNC)
      fail_at(lvl.line, lvl.col, "calling convention on something that is no function");
    if ((f->count & func_pending) == 0 || f->cc != 0)
      fail_at(lvl.line, lvl.col, "conflicting calling conventions");
    f->cc = cc;
  }

  // Wraps the base type from the inside out: pointers of this level, then its suffixes, then the
  // inner level. For "int *(*f[3])(char)" the outer level makes int * and a function returning it;
  // the inner level makes a pointer to that function and then an array of three such pointers. All
  // functions stay pending until finalize().
  tnode_t build(const level_t &lvl, tnode_t base) {
    bool makes_func = false;
    for (const suffix_t &s : lvl.suffixes) makes_func |= s.is_func;
    tnode_t t = std::move(base);
    // A convention written before the stars is the one of the function they point to, when
    // they point to one (int *(__cdecl *__fastcall f())(): f is __fastcall and returns a
    // pointer to a __cdecl function); otherwise, like one after the stars, it is the one of
    // the function the suffixes make, if they make one.
    const bool pointed_function = !lvl.ptrs.empty() && t.kind == tnode_t::FUNC;
    const bool cc_to_base = !makes_func || pointed_function;
    // Must come before the stars are applied, while t is still the function; afterwards it would
    // be a pointer, which set_cc refuses.
    if (lvl.cc != 0 && cc_to_base) set_cc(&t, lvl.cc, lvl);
    if (lvl.cc_after_ptrs != 0 && !makes_func) set_cc(&t, lvl.cc_after_ptrs, lvl);
    for (type_t p : lvl.ptrs) {
      t = make_ptr(std::move(t));
      t.byte = p;
    }
    // The last suffix is applied first: in "a[2][3]" the [3] wraps the element type and the [2]
    // wraps the result, giving two arrays of three.
    for (size_t i = lvl.suffixes.size(); i-- > 0;) {
      const suffix_t &s = lvl.suffixes[i];
      if (s.is_func) {
        if (t.kind == tnode_t::FUNC) fail_at(lvl.line, lvl.col, "function returning a function");
        if (t.kind == tnode_t::ARRAY) fail_at(lvl.line, lvl.col, "function returning an array");
        // A function type keeps the names of its arguments only: an enum or structure defined
        // in its return type would lose its members' names.
        if (defines_members(t))
          fail_at(lvl.line, lvl.col, "a return type cannot define an enum, structure or union");
        tnode_t f;
        f.kind = tnode_t::FUNC;
        f.byte = BT_FUNC;
        f.count = func_pending | (s.varargs ? 1 : 0);
        // `sub` and `locs` start with the return value, so argument i, counted from 1, is at index
        // i in both, while `names` holds arguments only and has it at i - 1.
        f.sub.push_back(std::move(t));
        f.locs.push_back(s.retloc);
        for (const param_t &p : s.params) {
          f.sub.push_back(p.type);
          f.names.push_back(p.name);
          f.locs.push_back(p.loc);
        }
        t = std::move(f);
      } else {
        if (t.kind == tnode_t::FUNC) fail_at(lvl.line, lvl.col, "array of functions");
        if (t.kind == tnode_t::BASE && t.base_byte() == BT_VOID)
          fail_at(lvl.line, lvl.col, "array of void");
        tnode_t a;
        a.kind = tnode_t::ARRAY;
        a.byte = BT_ARRAY | BTMT_NONBASED;
        a.count = s.count;
        a.sub.push_back(std::move(t));
        t = std::move(a);
      }
    }
    // By now t is the type of the first suffix, the one next to the name, so a convention meets
    // the function being declared and not one it points to.
    if (lvl.cc != 0 && !cc_to_base) set_cc(&t, lvl.cc, lvl);
    if (lvl.cc_after_ptrs != 0 && makes_func) set_cc(&t, lvl.cc_after_ptrs, lvl);
    if (lvl.inner) t = build(*lvl.inner, std::move(t));
    return t;
  }

  // Settles the conventions and locations of the functions of a complete declarator.
  void finalize(tnode_t *t, const level_t &lvl) {
    // Nested types first. Functions inside parameters were settled when the parameter was read;
    // they have lost the pending mark and are passed over.
    for (tnode_t &s : t->sub) finalize(&s, lvl);
    if (t->kind != tnode_t::FUNC || (t->count & func_pending) == 0) return;
    uchar cc = t->cc != 0 ? t->cc : CM_CC_CDECL;
    // Bit 0 of `count` records the dots while the function is pending. They replace the convention
    // by its variadic form, which exists for __cdecl, also the default, and for __usercall.
    if ((t->count & 1) != 0) {
      if (cc == CM_CC_CDECL)
        cc = CM_CC_ELLIPSIS;
      else if (cc == CM_CC_SPECIAL)
        cc = CM_CC_SPECIALE;
      else
        fail_at(lvl.line, lvl.col, "'...' needs __cdecl or __usercall");
    }
    t->cc = cc;
    // Clears the pending mark along with the variadic bit, which the convention now expresses.
    t->count = 0;
    bool given = false;
    for (const argloc_t &l : t->locs) given |= l.kind != ALOC_NONE;
    if (!t->has_locations()) {
      if (given) fail_at(lvl.line, lvl.col, "argument locations need __usercall or __userpurge");
      // Without explicit locations in the convention the list is dropped, so the type keeps no row
      // of empty entries.
      t->locs.clear();
      return;
    }
    if (t->locs[0].kind == ALOC_NONE) t->locs[0] = default_retloc(til_, t->sub[0]);
    // Arguments without a location go on the stack behind the last stack argument. With 4-byte
    // slots, "a, b@<ecx>, c" puts a at 0 and c at 4, since a register does not move the offset;
    // after an explicit "@<^8>" the next free one is 12.
    uint32 next_off = 0;
    for (size_t i = 1; i < t->sub.size(); ++i) {
      argloc_t &l = t->locs[i];
      if (l.kind == ALOC_NONE) {
        l.kind = ALOC_STACK;
        l.stkoff = sval_t(next_off);
      }
      if (l.kind == ALOC_STACK) next_off = uint32(l.stkoff) + stack_slot_size(til_, t->sub[i]);
    }
  }

  // Asked for a type alone (PT_TYP without PT_VAR), one declaration may leave out the name:
  // "Shape *;" or "int;" declares the type, as the type prompts of the host take it.
  bool abstract_allowed(bool single) const {
    return single && (flags_ & PT_TYP) != 0 && (flags_ & PT_VAR) == 0;
  }

  // With `single`, the end of the text can replace the ';' and a second declarator is an error.
  // Typedefs and tag definitions go to the pending types; variables and functions only show up in
  // the result.
  decl_result_t parse_declaration(bool single) {
    decl_result_t r;
    const decl_token_t &start = peek();
    spec_t s = parse_specifiers(true);
    if (is_punct(";") || (single && peek().kind == decl_token_t::END)) {
      accept(";");
      // A bare type is the result itself when the caller asked for a type alone. A tag definition
      // goes on to the tag case below, so that its name and body are returned and not a reference.
      if (abstract_allowed(single) && !s.tag_defined && !s.is_typedef) {
        r.present = true;
        r.type = s.base;
        return r;
      }
      // "struct S;" only announces a tag, which references by name need not.
      bool forward = !single && !s.is_typedef && s.base.kind == tnode_t::REF &&
                     (s.base.byte & TYPE_FLAGS_MASK) != BTMT_TYPEDEF;
      if (forward) return r;
      if (!s.tag_defined || s.is_typedef) fail(start, "declaration declares nothing");
      r.present = true;
      r.name = s.tag_name;
      r.type = s.tag_def;
      r.is_tag = true;
      return r;
    }
    for (;;) {
      std::unique_ptr<level_t> d = parse_declarator(abstract_allowed(single));
      tnode_t t = build(*d, s.base);
      finalize(&t, *d);
      const qstring &name = d->declared_name();
      if (s.is_typedef) {
        // "typedef struct S {...} S;" names the tag's own type. Storing it would make S a
        // reference to itself and clash with the structure just added under that name.
        bool self = t.kind == tnode_t::REF && t.ref_name == name;
        if (!self) {
          decl_token_t at;
          at.line = d->line;
          at.col = d->col;
          add_pending(name, t, at);
          typedef_names_.insert(name);
        }
      }
      if (!r.present) {
        // Only the first declarator fills the result; the others still get the full check, and
        // typedefs among them are added.
        r.present = true;
        r.name = name;
        r.type = std::move(t);
      } else if (single) {
        fail_at(d->line, d->col, "only one declaration expected");
      }
      if (accept(",")) continue;
      if (single && peek().kind == decl_token_t::END) break;
      expect(";");
      break;
    }
    return r;
  }
};

// Text of the latest failure, shared by both entry points and emptied when a new parse starts.
qstring last_error;

// Keeps the message even with PT_SIL, which only stops the printing. It always returns false, so
// callers can return its result directly.
bool report(const parse_error_t &e, int flags) {
  last_error = qformat("%d:%d: %s", e.line, e.col, e.what.c_str());
  if ((flags & PT_SIL) == 0) host_print((last_error + "\n").c_str());
  return false;
}

bool tokenize(const char *text, std::vector<decl_token_t> *toks, int flags) {
  decl_lex_error_t le;
  if (!lex_declarations(text, toks, &le))
    return report(parse_error_t{le.line, le.col, le.what}, flags);
  return true;
}

}  // namespace

bool parse_decl(til_t *til, const char *decl, qstring *name, qtype *type, qtype *fields,
                int flags) {
  if (til == nullptr) til = idati;
  if (til == nullptr) return report(parse_error_t{1, 1, "no type library"}, flags);
  last_error.clear();
  std::vector<decl_token_t> toks;
  if (!tokenize(decl, &toks, flags)) return false;
  try {
    parser_t p(til, flags, std::move(toks));
    decl_result_t r = p.parse_single();
    qtype t, f;
    // Encoding comes before commit(), so a type that is too large leaves the library as it was. No
    // single token is to blame, hence position 1:1.
    if (!encode_type(r.type, &t, &f) || !is_valid_type(t.c_str()))
      throw parse_error_t{1, 1, "type too large or too deeply nested"};
    // If the declaration is itself a tag definition, its name is skipped: the type goes to the
    // caller, not into the library. Other named structures defined along the way are stored,
    // because the result refers to them by name.
    p.commit(false, r.is_tag ? r.name : qstring());
    // The outputs are written only after everything has succeeded, and each of them may be null.
    if (name != nullptr) *name = r.name;
    if (type != nullptr) *type = t;
    if (fields != nullptr) *fields = f;
    return true;
  } catch (const parse_error_t &e) {
    return report(e, flags);
  }
}

// Returns 0 on success and 1 on failure. The first error ends the parse, so the result is not a
// count of errors, and nothing is stored in that case.
int parse_decls(til_t *til, const char *input, int flags) {
  if (til == nullptr) til = idati;
  if (til == nullptr) return report(parse_error_t{1, 1, "no type library"}, flags), 1;
  last_error.clear();
  std::vector<decl_token_t> toks;
  if (!tokenize(input, &toks, flags)) return 1;
  try {
    parser_t p(til, flags, std::move(toks));
    p.parse_all();
    p.commit(true, qstring());
    return 0;
  } catch (const parse_error_t &e) {
    report(e, flags);
    return 1;
  }
}

// The pointer leads into the shared message and must not be kept across another parse; the text is
// empty after a success.
const char *parse_decl_error() { return last_error.c_str(); }
