// Printing types as C: one-line declarations ("int (__cdecl *fp)(int a)") and multi-line
// definitions of structures, unions and enums. What is printed parses back to the same type.
#include <cstring>

#include "types/resolve.hpp"

namespace {

// What decl_text and its helpers share. The library turns numbers into names and sizes stack
// slots; null means the database's.
struct print_ctx_t {
  const til_t *til;
  bool keep_numbered;  // "#N" stays "#N" instead of the name of ordinal N
};

// The trailing space lets the result stand directly before a type name. Pointers do not use this,
// since their qualifiers go after the star.
qstring qualifiers(type_t byte) {
  qstring q;
  if ((byte & BTM_CONST) != 0) q += "const ";
  if ((byte & BTM_VOLATILE) != 0) q += "volatile ";
  return q;
}

const char *base_name(type_t byte) {
  // Const and volatile are masked off, because the inner switch for the void and unknown types
  // compares the whole byte.
  type_t b = byte & (TYPE_BASE_MASK | TYPE_FLAGS_MASK);
  bool uns = (b & TYPE_FLAGS_MASK) == BTMT_UNSIGNED;
  switch (b & TYPE_BASE_MASK) {
    case BT_UNK:
    case BT_VOID:
      switch (b) {
        case BTF_VOID:
          return "void";
        case BT_UNK_BYTE:
          return "_BYTE";
        case BT_UNK_WORD:
          return "_WORD";
        case BT_UNK_DWORD:
          return "_DWORD";
        case BT_UNK_QWORD:
          return "_QWORD";
        case BT_UNK_OWORD:
          return "_OWORD";
        default:
          return "_UNKNOWN";
      }
    case BT_INT8:
      return b == BTF_CHAR ? "char" : uns ? "unsigned __int8" : "__int8";
    case BT_INT16:
      if ((b & TYPE_FLAGS_MASK) == BTMT_CHAR) return "wchar_t";
      return uns ? "unsigned __int16" : "__int16";
    case BT_INT32:
      return uns ? "unsigned __int32" : "__int32";
    case BT_INT64:
      return uns ? "unsigned __int64" : "__int64";
    case BT_INT128:
      return uns ? "unsigned __int128" : "__int128";
    case BT_INT:
      // Plain int and explicitly signed int are told apart here, so that the printed text keeps
      // the flag.
      return uns ? "unsigned int" : (b & TYPE_FLAGS_MASK) == BTMT_SIGNED ? "signed int" : "int";
    case BT_BOOL:
      switch (b & TYPE_FLAGS_MASK) {
        case BTMT_BOOL1:
          return "_BOOL1";
        case BTMT_BOOL2:
          return "_BOOL2";
        case BTMT_BOOL4:
          return "_BOOL4";
        default:
          return "bool";
      }
    case BT_FLOAT:
      switch (b & TYPE_FLAGS_MASK) {
        case BTMT_FLOAT:
          return "float";
        case BTMT_DOUBLE:
          return "double";
        case BTMT_LNGDBL:
          return "long double";
        default:
          return "_TBYTE";
      }
    default:
      return "_UNKNOWN";
  }
}

// An unknown convention gives an empty string, and callers then leave out the space as well. The
// ellipsis convention prints as __cdecl; its dots come from args_text.
const char *cc_name(uchar cc) {
  switch (cc & CM_CC_MASK) {
    case CM_CC_CDECL:
    case CM_CC_ELLIPSIS:
      return "__cdecl";
    case CM_CC_STDCALL:
      return "__stdcall";
    case CM_CC_PASCAL:
      return "__pascal";
    case CM_CC_FASTCALL:
      return "__fastcall";
    case CM_CC_THISCALL:
      return "__thiscall";
    case CM_CC_SPECIALE:
    case CM_CC_SPECIAL:
      return "__usercall";
    case CM_CC_SPECIALP:
      return "__userpurge";
    default:
      return "";
  }
}

qstring reg_text(int reg) {
  const char *n = get_reg_name(reg, 0);
  // A register without a name still prints: number 70 would become "r70".
  return n != nullptr ? qstring(n) : qformat("r%d", reg);
}

qstring loc_text(const argloc_t &loc) {
  switch (loc.kind) {
    case ALOC_REG:
      return "@<" + reg_text(loc.reg1) + ">";
    case ALOC_REG2:
      // The second register holds the high half and is written first, so the pair default_retloc
      // picks for 8 bytes reads edx:eax.
      return "@<" + reg_text(loc.reg2) + ":" + reg_text(loc.reg1) + ">";
    case ALOC_STACK:
      return qformat("@<^%d>", int(loc.stkoff));
    default:
      return "";
  }
}

// Turns "#5" into the name of ordinal 5. It stays "#5" when numbers are to be kept or the library
// has no such ordinal, so the text still identifies the type.
qstring ref_display_name(const print_ctx_t &ctx, const qstring &name) {
  if (!ctx.keep_numbered) {
    uint32 ord = parse_numbered_type_name(name.c_str());
    const til_t *til = effective_til(ctx.til);
    if (ord != 0 && til != nullptr)
      if (const til_type_t *t = til->get(ord); t != nullptr) return t->name;
  }
  return name;
}

// Without a declarator no trailing space is left, as in the type of an unnamed argument.
qstring join(const qstring &head, const qstring &inner) {
  return inner.empty() ? head : head + " " + inner;
}

// `inner` is the declarator built so far, starting from the name. `cc_done` says that the calling
// convention already stands inside it. Declared early because args_text and udt_one_line call it
// for their parts.
qstring decl_text(const print_ctx_t &ctx, const tnode_t &t, const qstring &inner,
                  bool cc_done = false);

qstring args_text(const print_ctx_t &ctx, const tnode_t &f) {
  qstring s = "(";
  uint32 next_off = 0;
  // sub[0] is the return type, so arguments start at 1. locs is indexed like sub, with the return
  // location at 0, while names has no entry for the return and runs one behind.
  for (size_t i = 1; i < f.sub.size(); ++i) {
    if (i > 1) s += ", ";
    s += decl_text(ctx, f.sub[i], f.names[i - 1]);
    if (f.has_locations() && i < f.locs.size()) {
      const argloc_t &l = f.locs[i];
      // Stack arguments at the next free slot are the default and go unwritten.
      if (l.kind != ALOC_STACK || uint32(l.stkoff) != next_off) s += loc_text(l);
      // With an int at offset 0 the next expected offset is 4. A second int at 4 prints bare; one
      // at 8 prints "@<^8>" and moves the expectation to 12. Register arguments leave it alone.
      if (l.kind == ALOC_STACK) next_off = uint32(l.stkoff) + stack_slot_size(ctx.til, f.sub[i]);
    }
  }
  if (f.is_varargs()) s += f.sub.size() > 1 ? ", ..." : "...";
  return s + ")";
}

qstring udt_one_line(const print_ctx_t &ctx, const tnode_t &t) {
  qstring s = qualifiers(t.byte) + (t.is_union() ? "union {" : "struct {");
  for (size_t i = 0; i < t.sub.size(); ++i) {
    s += decl_text(ctx, t.sub[i], t.names[i]);
    s += i + 1 < t.sub.size() ? "; " : ";";
  }
  return s + "}";
}

// Values are printed as signed 32-bit numbers, so 0xFFFFFFFF appears as -1.
qstring enum_one_line(const tnode_t &t) {
  qstring s = qualifiers(t.byte) + "enum {";
  for (size_t i = 0; i < t.values.size(); ++i)
    s += qformat("%s%s = %d", i != 0 ? ", " : "", t.names[i].c_str(), int32(t.values[i]));
  return s + "}";
}

// Works from the name outwards: each layer adds its part to `inner` and hands it to the type
// beneath, until a base type, name or definition is put in front. For an array of three pointers,
// ARRAY makes "a[3]", PTR makes "*a[3]" and BASE ends with "int *a[3]".
qstring decl_text(const print_ctx_t &ctx, const tnode_t &t, const qstring &inner, bool cc_done) {
  switch (t.kind) {
    case tnode_t::BASE:
      return join(qualifiers(t.byte) + base_name(t.byte), inner);
    case tnode_t::REF: {
      // The flags say which tag keyword the reference was made with; a plain typedef name gets
      // none.
      type_t flags = t.byte & TYPE_FLAGS_MASK;
      const char *kw = flags == BTMT_STRUCT  ? "struct "
                       : flags == BTMT_UNION ? "union "
                       : flags == BTMT_ENUM  ? "enum "
                                             : "";
      return join(qualifiers(t.byte) + kw + ref_display_name(ctx, t.ref_name), inner);
    }
    case tnode_t::UDT:
      return join(udt_one_line(ctx, t), inner);
    case tnode_t::ENUM:
      return join(enum_one_line(t), inner);
    case tnode_t::PTR: {
      qstring q;
      if ((t.byte & BTM_CONST) != 0) q += "const";
      if ((t.byte & BTM_VOLATILE) != 0) q += q.empty() ? "volatile" : " volatile";
      // The qualifier needs a space only when something follows it: "*const p", but "*const" in an
      // unnamed type and "*p" without qualifiers.
      qstring p = "*" + q + (!q.empty() && !inner.empty() ? " " : "") + inner;
      const tnode_t &target = t.sub[0];
      if (target.kind == tnode_t::FUNC) {
        const char *cc = cc_name(target.cc);
        // The convention belongs inside the parentheses, before the star. Passing true stops the
        // FUNC case from writing it a second time.
        return decl_text(ctx, target, "(" + qstring(cc) + (*cc != '\0' ? " " : "") + p + ")", true);
      }
      // Brackets bind tighter than the star, so a pointer to an array needs parentheses: "int
      // (*a)[3]". Without them the text would declare an array of pointers.
      if (target.kind == tnode_t::ARRAY) return decl_text(ctx, target, "(" + p + ")");
      return decl_text(ctx, target, p);
    }
    case tnode_t::ARRAY: {
      qstring dim = t.count != 0 ? qformat("[%u]", t.count) : qstring("[]");
      // The outer dimension is added first, so an array of 2 arrays of 3 grows from "a[2]" to
      // "a[2][3]", the order C expects.
      return decl_text(ctx, t.sub[0], inner + dim);
    }
    case tnode_t::FUNC: {
      qstring head = cc_done ? inner : join(cc_name(t.cc), inner);
      // The return location goes after the name and before the arguments, as in "f@<eax>(int a)".
      if (t.has_locations() && !t.locs.empty()) head += loc_text(t.locs[0]);
      return decl_text(ctx, t.sub[0], head + args_text(ctx, t));
    }
  }
  return inner;
}

// Collects the text of a multi-line definition in `out`. The context is held by reference and must
// outlive this object.
struct lines_t {
  const print_ctx_t &ctx;
  const char *prefix;
  int indent;
  int cmtindent;
  bool pragmas;
  qstring out;

  void line(int depth, const qstring &text, const qstring &cmt = qstring()) {
    qstring l = (prefix != nullptr ? prefix : "") + qstring(size_t(depth * indent), ' ') + text;
    if (!cmt.empty()) {
      size_t col = cmtindent > 0 ? size_t(cmtindent) : 0;
      // The comment column counts the prefix and the indentation too. With a column of 40, a line
      // of 12 characters is padded by 28 spaces; one that already reaches the column gets a single
      // space.
      l += l.size() < col ? qstring(col - l.size(), ' ') : qstring(" ");
      l += "// " + cmt;
    }
    out += l + "\n";
  }

  // A struct or union definition; `head` names it ("struct S"), `tail` follows the brace.
  // A nested definition needs pragmas only when its packing differs from its parent's.
  void udt(int depth, const tnode_t &t, const qstring &head, const qstring &tail,
           const std::vector<qstring> &cmts, uint32 parent_code = 0) {
    bool pragma = pragmas && t.count != parent_code;
    if (pragma && t.count != 0) {
      // The packing is kept as a code, one more than the power of two: code 1 prints 1 and code 4
      // prints 8.
      line(depth, qformat("#pragma pack(push, %u)", 1u << (t.count - 1)));
    } else if (pragma) {
      // Code 0 differs from the parent only when the parent is packed. The push saves the parent's
      // packing and the empty pack returns to the default, so that the nested definition does not
      // inherit it.
      line(depth, "#pragma pack(push)");
      line(depth, "#pragma pack()");
    }
    line(depth, head);
    line(depth, "{");
    for (size_t i = 0; i < t.sub.size(); ++i) {
      const tnode_t &m = t.sub[i];
      qstring cmt = i < cmts.size() ? cmts[i] : qstring();
      if (m.kind == tnode_t::UDT) {
        udt(depth + 1, m, qualifiers(m.byte) + (m.is_union() ? "union" : "struct"),
            (t.names[i].empty() ? qstring() : " " + t.names[i]) + ";", {}, t.count);
      } else if (m.kind == tnode_t::ENUM) {
        enumeration(depth + 1, m, qualifiers(m.byte) + "enum",
                    (t.names[i].empty() ? qstring() : " " + t.names[i]) + ";");
      } else {
        line(depth + 1, decl_text(ctx, m, t.names[i]) + ";", cmt);
      }
    }
    line(depth, "}" + tail);
    // Tied to the same flag as the push, so pushes and pops stay paired at any nesting.
    if (pragma) line(depth, "#pragma pack(pop)");
  }

  void enumeration(int depth, const tnode_t &t, const qstring &head, const qstring &tail) {
    line(depth, head);
    line(depth, "{");
    for (size_t i = 0; i < t.values.size(); ++i)
      line(depth + 1, qformat("%s = %d%s", t.names[i].c_str(), int32(t.values[i]),
                              i + 1 < t.values.size() ? "," : ""));
    line(depth, "}" + tail);
  }
};

// Comments match members by position. Reading stops at the end of the list or at the first entry
// that cannot be read, and later members then have no comment.
std::vector<qstring> field_comments(const p_list *cmts) {
  std::vector<qstring> v;
  const p_list *p = cmts;
  qstring s;
  while (p != nullptr && *p != 0 && get_name_from_pstring(&p, &s)) v.push_back(s);
  return v;
}

}  // namespace

int print_type_to_one_line(char *buf, size_t bufsize, const til_t *ti, const type_t *pt,
                           const char *name, const char *cmt, const p_list *field_names,
                           const p_list *) {
  if (buf == nullptr || bufsize == 0) return -1;
  // Cleared before decoding, so that a failed call leaves an empty string and not old contents.
  buf[0] = '\0';
  tnode_t node;
  if (!decode_type(pt, field_names, &node)) return -1;
  print_ctx_t ctx{ti, false};
  qstring s = decl_text(ctx, node, name != nullptr ? name : "");
  if (cmt != nullptr && *cmt != '\0') s += " // " + qstring(cmt);
  qstrncpy(buf, s.c_str(), bufsize);
  // Measured on the buffer because qstrncpy may have cut the text: the result is the length
  // delivered, not the length needed.
  return int(strlen(buf));
}

// An undecodable type gives an empty string; there is no other sign of failure.
qstring print_type(const til_t *ti, const type_t *pt, const char *name, const p_list *fields,
                   bool keep_numbered) {
  tnode_t node;
  if (!decode_type(pt, fields, &node)) return qstring();
  print_ctx_t ctx{ti, keep_numbered};
  return decl_text(ctx, node, name != nullptr ? name : "");
}

ssize_t print_type_to_qstring(qstring *result, const char *prefix, int indent, int cmtindent,
                              int flags, const til_t *ti, const type_t *pt, const char *name,
                              const char *cmt, const p_list *field_names,
                              const p_list *field_cmts) {
  if (result == nullptr) return -1;
  result->clear();
  tnode_t node;
  if (!decode_type(pt, field_names, &node)) return -1;
  print_ctx_t ctx{ti, (flags & PRTYPE_KEEPNUM) != 0};
  // An indent of zero or less falls back to 2 spaces per level.
  lines_t out{ctx, prefix, indent > 0 ? indent : 2, cmtindent, (flags & PRTYPE_PRAGMA) != 0, {}};
  qstring nm = name != nullptr ? name : "";
  bool as_type = (flags & PRTYPE_TYPE) != 0;
  qstring semi = (flags & PRTYPE_SEMI) != 0 ? ";" : "";
  if (cmt != nullptr && *cmt != '\0') out.line(0, "// " + qstring(cmt));
  bool multi = (flags & PRTYPE_MULTI) != 0;
  if (multi && (node.kind == tnode_t::UDT || node.kind == tnode_t::ENUM)) {
    qstring kw = qualifiers(node.byte) + (node.kind == tnode_t::ENUM ? "enum"
                                          : node.is_union()          ? "union"
                                                                     : "struct");
    // With PRTYPE_TYPE the name is the type's own and follows the keyword, "struct S"; otherwise
    // it is a variable's and goes into the tail after the brace.
    qstring head = as_type && !nm.empty() ? kw + " " + nm : kw;
    qstring tail = (!as_type && !nm.empty() ? " " + nm : qstring()) + semi;
    if (node.kind == tnode_t::UDT)
      out.udt(0, node, head, tail, field_comments(field_cmts));
    else
      out.enumeration(0, node, head, tail);
  } else if (as_type && !nm.empty() && (node.kind == tnode_t::UDT || node.kind == tnode_t::ENUM)) {
    // One line: "struct S {int a;}"
    qstring body = decl_text(ctx, node, "");
    size_t kwlen = body.find(node.kind == tnode_t::ENUM ? "enum"
                             : node.is_union()          ? "union"
                                                        : "struct");
    // The name is inserted between keyword and brace. In "const struct {int a;}" the keyword is
    // found at 6 and " {" at 12, which gives "const struct S {int a;}". Searching from the keyword
    // on skips any qualifiers.
    size_t brace = body.find(" {", kwlen);
    out.line(0, body.substr(0, brace) + " " + nm + body.substr(brace) + semi);
  } else {
    qstring text = decl_text(ctx, node, nm);
    // Other kinds of type can only be given a name by a typedef; a definition with a tag was
    // handled above.
    out.line(0, (as_type && !nm.empty() ? "typedef " : "") + text + semi);
  }
  // One-line output drops its last newline. The one after a leading comment stays, since the
  // declaration must not end up inside that comment.
  if (!multi && !out.out.empty() && out.out.back() == '\n') out.out.pop_back();
  *result = out.out;
  return ssize_t(result->size());
}
