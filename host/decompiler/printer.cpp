// Printing a function as tagged pseudocode lines: colour tags around tokens and an item
// anchor before the text of each item, so that a column maps back to its item.
//
//   int __cdecl f(int a1)          header: the function (ANCHOR_FUNC), arguments ANCHOR_LVAR
//   {
//     int v1; // eax               declarations: ANCHOR_LVAR
//
//     v1 = a1 + 1;                 statements, indented by 2 per level: ANCHOR_CITEM
//     return v1;
//   }
#include <cstring>

#include "decompiler/decompiler_host.hpp"
#include "name.hpp"

namespace {

// Levels run from loosest to tightest binding and are compared as plain numbers: operand() adds
// parentheses when an expression's level is below the one its place needs. A new level must go in
// at its rank, since code also uses prec + 1 to mean "binds tighter than this".
enum prec_t {
  P_COMMA = 1,
  P_ASG,
  P_TERN,
  P_LOR,
  P_LAND,
  P_BOR,
  P_XOR,
  P_BAND,
  P_EQ,
  P_REL,
  P_SHIFT,
  P_ADD,
  P_MUL,
  P_UNARY,
  P_POSTFIX,
  P_PRIMARY
};

// Gives the level of the text that expr() writes for e, so the two must change together. An op
// that matches no test counts as P_PRIMARY and gets no parentheses.
int precedence(const cexpr_t *e) {
  ctype_t op = e->op;
  if (op == cot_comma) return P_COMMA;
  if (is_assignment(op)) return P_ASG;
  if (op == cot_tern) return P_TERN;
  if (op == cot_lor) return P_LOR;
  if (op == cot_land) return P_LAND;
  if (op == cot_bor) return P_BOR;
  if (op == cot_xor) return P_XOR;
  if (op == cot_band) return P_BAND;
  if (op == cot_eq || op == cot_ne) return P_EQ;
  if (is_relational(op)) return P_REL;
  if (op == cot_sshr || op == cot_ushr || op == cot_shl) return P_SHIFT;
  if (op == cot_add || op == cot_sub || op == cot_fadd || op == cot_fsub) return P_ADD;
  // The integer operators are tested as a range, which relies on the multiply, divide and modulo
  // ops standing together in ctype_t.
  if ((op >= cot_mul && op <= cot_umod) || op == cot_fmul || op == cot_fdiv) return P_MUL;
  if (op == cot_neg || op == cot_fneg || op == cot_cast || op == cot_lnot || op == cot_bnot ||
      op == cot_ptr || op == cot_ref || op == cot_preinc || op == cot_predec || op == cot_sizeof)
    return P_UNARY;
  if (op == cot_call || op == cot_idx || op == cot_memref || op == cot_memptr ||
      op == cot_postinc || op == cot_postdec)
    return P_POSTFIX;
  // A negative signed constant is written with a leading minus, so it binds like a unary operator:
  // as the base of a postfix operator, -5 becomes (-5).
  if (op == cot_num && e->n != nullptr && e->type.is_signed() && int64(e->numval()) < 0)
    return P_UNARY;
  return P_PRIMARY;
}

// COLOR_ON COLOR_ADDR and the anchor in 8 hex digits, appended (one per item of a line).
void append_anchor(qstring *line, uint32 a) {
  // Writes the highest four bits first: 0x1A gives 0000001A. The buffer has no terminating zero,
  // hence the append with an explicit length. get_anchor_at() accepts a tag only with
  // COLOR_ADDR_SIZE digits, so that constant and the eight digits here must agree.
  static const char digits[] = "0123456789ABCDEF";
  char buf[10] = {COLOR_ON, COLOR_ADDR};
  for (int k = 0; k < 8; ++k) buf[2 + k] = digits[(a >> (28 - 4 * k)) & 0xF];
  line->append(buf, sizeof(buf));
}

qstring escape_string(const char *s) {
  qstring out;
  for (const char *p = s; *p != '\0'; ++p) {
    // Unsigned, so that bytes from 0x80 up compare as 128 to 255 and print as two hex digits. With
    // a signed char they would be negative and sign-extend in the format call.
    unsigned char c = (unsigned char)*p;
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        // Control bytes must not reach the line raw, because the colour tags are control bytes
        // themselves and get_anchor_at() would take them for markup.
        if (c < 0x20 || c >= 0x7F)
          out += qformat("\\x%02X", c);
        else
          out.push_back(char(c));
    }
  }
  return out;
}

// Builds one line at a time in line and hands it to out in end_line(). The statement methods call
// each other with a nesting level and finish their own lines, while the expression methods only
// append to the current one. With func null the same code yields text without anchors and leaves
// the tree's indices alone.
struct printer {
  cfunc_t *func;
  strvec_t &out;
  qstring line;
  // The anchor in force on the current line; all ones means none written yet. It is reset at each
  // line end because get_anchor_at() sees a single line and can't look back to an earlier one.
  uint32 last_anchor = 0xFFFFFFFFu;

  // Text of an item: its anchor when it differs from the previous text's, then the text in
  // its colour.
  void emit(uint32 anchor, color_t color, const qstring &text) {
    if (func != nullptr && anchor != last_anchor) {
      append_anchor(&line, anchor);
      last_anchor = anchor;
    }
    line.push_back(COLOR_ON);
    line.push_back(char(color));
    line += text;
    line.push_back(COLOR_OFF);
    line.push_back(char(color));
  }
  // Adds text without colour or anchor. Its columns count for the last anchor before it on the
  // line, as with the colon after a label.
  void plain(const qstring &text) { line += text; }
  void end_line() {
    out.push_back(simpleline_t(line));
    line.clear();
    last_anchor = 0xFFFFFFFFu;
  }
  // Called before the line's first anchor, so a column inside the indentation maps to no item.
  void indent(int level) { line += qstring(size_t(level) * 2, ' '); }

  // Returns the item's anchor and enters the item in treeitems on first use. The index kept in the
  // item may stem from an earlier print, so it counts only if treeitems holds this very item at
  // that place; otherwise the item is appended and renumbered. treeitems keeps raw pointers, so
  // the item must be a node of the tree and not a copy.
  uint32 item_anchor(citem_t *it) {
    if (func == nullptr) return 0;  // text without anchors (an expression for a message)
    if (it->index < 0 || size_t(it->index) >= func->treeitems.size() ||
        func->treeitems[it->index] != it) {
      it->index = int(func->treeitems.size());
      func->treeitems.push_back(it);
    }
    return ANCHOR_CITEM | uint32(it->index);
  }

  // ---------------------------------------------------------------------------------------
  qstring var_name(const cexpr_t *e) const {
    if (e->v.mba != nullptr && e->v.idx >= 0 && size_t(e->v.idx) < e->v.mba->vars.size())
      return e->v.mba->vars[e->v.idx].name;
    return qformat("v_unknown%d", e->v.idx);
  }

  // Looks the member up by its offset in the structure type, which for -> is the type pointed to.
  // Without a named member there, the offset itself makes the name: 16 gives field_10.
  static qstring member_name(const cexpr_t *e) {
    typestring s = e->x != nullptr ? e->x->type : typestring();
    if (e->op == cot_memptr && !s.remove_ptr_or_array()) return qformat("field_%X", e->m);
    type_member_t m;
    if (find_udt_member(s, e->m, &m) && !m.name.empty()) return m.name;
    return qformat("field_%X", e->m);
  }

  // A number as the decompiler prints it: in the radix it was written in, a character where
  // a char holds one, and with the suffix its type needs that C would not give it anyway
  // (0xCCu, but 0xFFFFFFFF: a hex literal above INT_MAX is unsigned by itself).
  static qstring number_text(uint64 v, const typestring &t, int radix, bool suffixes) {
    size_t size = t.size();
    bool uns = !t.is_signed();
    bool wchar = t.type().size() == 1 && t.type()[0] == (BT_INT16 | BTMT_CHAR);
    // Only printable characters become literals. A backslash or a single quote would need
    // escaping, so those fall through and print as numbers: a char of 0x41 gives 'A', one of 0x27
    // in radix 10 gives 39.
    if ((size == 1 && !uns) || wchar) {
      if (v >= 0x20 && v < 0x7F && v != '\\' && v != '\'')
        return qformat("%s'%c'", wchar ? "L" : "", char(v));
    }
    qstring suffix;
    if (suffixes && size == 8) suffix = uns ? "ui64" : "i64";
    // An unsigned 10 prints as 10u, and 4294967295 in decimal keeps its u too; only the hex or
    // octal form above 0x7FFFFFFF goes without.
    if (suffixes && size == 4 && uns && !(radix != 10 && v > 0x7FFFFFFFu)) suffix = "u";
    auto digits = [radix](uint64 x) {
      if (radix == 16) return qformat("0x%llX", (unsigned long long)x);
      // Zero is left to the decimal format, since the octal prefix would turn it into 00.
      if (radix == 8 && x != 0) return qformat("0%llo", (unsigned long long)x);
      return qformat("%llu", (unsigned long long)x);
    };
    // The magnitude is taken in unsigned arithmetic, which is defined even for the smallest 64-bit
    // value, where negating an int64 would overflow. In radix 16, -16 gives -0x10.
    if (!uns && int64(v) < 0) return "-" + digits(uint64(0) - v) + suffix;
    return digits(v) + suffix;
  }

  static qstring number_text(const cexpr_t *e) {
    return number_text(e->numval(), e->type, e->n != nullptr ? e->n->radix : 10, true);
  }

  // A floating constant that reads back as the same value, always with its point:
  // 0.5, 1.0, 1.0e10.
  static qstring float_text(const cexpr_t *e) {
    qstring text;
    // Takes the shortest text that strtod reads back as the same value; 17 significant digits are
    // enough for a finite double. A NaN equals nothing, so it runs through the whole loop and
    // keeps the last text.
    for (int digits = 1; digits <= 17; ++digits) {
      text = qformat("%.*g", digits, e->fpc);
      if (strtod(text.c_str(), nullptr) == e->fpc) break;
    }
    size_t exp = text.find('e');
    qstring mantissa = exp == qstring::npos ? text : text.substr(0, exp);
    qstring exponent = exp == qstring::npos ? qstring() : text.substr(exp + 1);
    // Looking for n and i as well as the point keeps nan and inf from getting a ".0".
    if (mantissa.find_first_of(".ni") == qstring::npos) mantissa += ".0";
    if (!exponent.empty()) {
      bool neg = exponent[0] == '-';
      // Drops the plus sign and leading zeros of the exponent. 10.0 is first matched as 1e+01,
      // splits into 1 and +01, and comes out as 1.0e1; 1e-05 becomes 1.0e-5.
      size_t first = exponent.find_first_not_of("+-0");
      exponent =
          (neg ? "-" : "") + (first == qstring::npos ? qstring("0") : exponent.substr(first));
      return mantissa + "e" + exponent;
    }
    return mantissa;
  }

  // A global's name as IDA shows names by default: C++ names demangled, without parameters.
  static qstring object_name(ea_t ea) {
    char buf[MAXNAMELEN];
    if (get_short_name(BADADDR, ea, buf, sizeof(buf)) == nullptr || buf[0] == '\0')
      return qformat("unk_%X", ea);
    return buf;
  }

  // Prints e in a place that needs at least min_prec. In a * (b + c) the sum has P_ADD where P_MUL
  // + 1 is needed, so it gets parentheses. They carry the anchor of e, so pointing at them finds
  // the inner expression. A null operand prints nothing.
  void operand(cexpr_t *e, int min_prec) {
    if (e == nullptr) return;
    if (precedence(e) < min_prec) {
      uint32 a = item_anchor(e);
      emit(a, COLOR_SYMBOL, "(");
      expr(e);
      emit(a, COLOR_SYMBOL, ")");
    } else {
      expr(e);
    }
  }

  // The side the operator doesn't group towards needs one level more, so that equal operators keep
  // their tree shape: a - (b - c) keeps its parentheses, while (a - b) - c prints as a - b - c.
  // Assignments group to the right, so a = b = c needs none.
  void binary(cexpr_t *e, int prec, bool right_assoc) {
    operand(e->x, right_assoc ? prec + 1 : prec);
    uint32 a = item_anchor(e);
    emit(a, COLOR_SYMBOL,
         e->op == cot_comma ? qstring(", ") : qformat(" %s ", get_ctype_name(e->op)));
    operand(e->y, right_assoc ? prec : prec + 1);
  }

  // Appends e to the current line and recurses through operand(), which decides on parentheses. e
  // must not be null here; operand() filters that out. The same anchor is passed to every token of
  // e, and emit() writes it again when a child's text came in between.
  void expr(cexpr_t *e) {
    uint32 a = item_anchor(e);
    int prec = precedence(e);
    switch (e->op) {
      case cot_empty:
        return;
      case cot_num:
        emit(a, COLOR_NUMBER, number_text(e));
        return;
      case cot_fnum:
        emit(a, COLOR_NUMBER, float_text(e));
        return;
      case cot_str: {
        typestring el = e->type;
        // The literal is wide when the elements are two bytes long. The pointer or array is
        // stripped from a copy, so the expression keeps its type.
        bool wide = el.remove_ptr_or_array() && el.size() == 2;
        emit(a, COLOR_STRING,
             qstring(wide ? "L\"" : "\"") + escape_string(e->string != nullptr ? e->string : "") +
                 "\"");
        return;
      }
      case cot_obj:
        emit(a, COLOR_DEFAULT, object_name(e->obj_ea));
        return;
      case cot_var:
        emit(a, COLOR_LOCNAME, var_name(e));
        return;
      case cot_helper:
        emit(a, COLOR_DEFAULT, e->helper != nullptr ? e->helper : "");
        return;
      case cot_type:
        emit(a, COLOR_KEYWORD, e->type.print());
        return;
      case cot_tern:
        // A conditional used as the condition needs parentheses. The middle part is enclosed by ?
        // and :, so even a comma expression can stand there bare, and the last part may be another
        // conditional: a ? b : c ? d : e.
        operand(e->x, P_TERN + 1);
        emit(a, COLOR_SYMBOL, " ? ");
        operand(e->y, P_COMMA);
        emit(a, COLOR_SYMBOL, " : ");
        operand(e->z, P_TERN);
        return;
      case cot_cast:
        emit(a, COLOR_SYMBOL, "(");
        emit(a, COLOR_KEYWORD, e->type.print());
        emit(a, COLOR_SYMBOL, ")");
        operand(e->x, P_UNARY);
        return;
      case cot_neg:
      case cot_fneg:
      case cot_lnot:
      case cot_bnot:
      case cot_ptr:
      case cot_ref:
      case cot_preinc:
      case cot_predec:
        emit(a, COLOR_SYMBOL, get_ctype_name(e->op));
        operand(e->x, P_UNARY);
        return;
      case cot_postinc:
      case cot_postdec:
        operand(e->x, P_POSTFIX);
        emit(a, COLOR_SYMBOL, get_ctype_name(e->op));
        return;
      case cot_sizeof:
        emit(a, COLOR_KEYWORD, "sizeof");
        emit(a, COLOR_SYMBOL, "(");
        // P_COMMA is the lowest level, so operand() adds no second pair inside the parentheses
        // written here. The index between square brackets works the same way.
        operand(e->x, P_COMMA);
        emit(a, COLOR_SYMBOL, ")");
        return;
      case cot_call:
        operand(e->x, P_POSTFIX);
        emit(a, COLOR_SYMBOL, "(");
        if (e->a != nullptr)
          for (size_t i = 0; i < e->a->size(); ++i) {
            if (i > 0) emit(a, COLOR_SYMBOL, ", ");
            // P_ASG puts a comma expression in parentheses, so f((a, b)) stays a call with one
            // argument.
            operand(&(*e->a)[i], P_ASG);
          }
        emit(a, COLOR_SYMBOL, ")");
        return;
      case cot_idx:
        operand(e->x, P_POSTFIX);
        emit(a, COLOR_SYMBOL, "[");
        operand(e->y, P_COMMA);
        emit(a, COLOR_SYMBOL, "]");
        return;
      case cot_memref:
      case cot_memptr:
        operand(e->x, P_POSTFIX);
        emit(a, COLOR_SYMBOL, e->op == cot_memref ? "." : "->");
        emit(a, COLOR_DEFAULT, member_name(e));
        return;
      default:
        if (is_binary(e->op)) {
          binary(e, prec, is_assignment(e->op));
          return;
        }
        // An op with no printed form shows up as a marker with its number, and the rest of the
        // line is still printed.
        emit(a, COLOR_ERROR, qformat("<op %d>", int(e->op)));
    }
  }

  // ---------------------------------------------------------------------------------------
  void label_of(cinsn_t *i) {
    // A negative number means the statement has no label. Otherwise the label gets a line of its
    // own at column 0, whatever the nesting level, and its text must match what the goto case
    // writes.
    if (i->label_num < 0) return;
    emit(item_anchor(i), COLOR_DEFAULT, qformat("LABEL_%d", i->label_num));
    plain(":");
    end_line();
  }

  // Prints a whole line for a keyword, with the condition in parentheses when there is one; do and
  // else pass null. The condition goes straight to expr() because the parentheses are written
  // here.
  void keyword_line(cinsn_t *i, int level, const char *kw, cexpr_t *cond) {
    uint32 a = item_anchor(i);
    indent(level);
    emit(a, COLOR_KEYWORD, kw);
    if (cond != nullptr) {
      emit(a, COLOR_SYMBOL, " ( ");
      expr(cond);
      emit(a, COLOR_SYMBOL, " )");
    }
    end_line();
  }

  void brace(cinsn_t *i, int level, const char *text) {
    indent(level);
    emit(item_anchor(i), COLOR_SYMBOL, text);
    end_line();
  }

  // A statement under if/for/while/do: a block keeps the braces at the keyword's level.
  void body(cinsn_t *i, int level) {
    // A missing body becomes a lone semicolon. It has no item behind it, so the line carries no
    // anchor.
    if (i == nullptr) {
      indent(level + 1);
      plain(";");
      end_line();
      return;
    }
    // A block with a label goes through insn() instead, which prints the label before the braces.
    if (i->op == cit_block && i->label_num < 0) {
      brace(i, level, "{");
      for (cinsn_t &s : *i->cblock) insn(&s, level + 1);
      brace(i, level, "}");
    } else {
      insn(i, level + 1);
    }
  }

  // Prints one statement with its label, if it has one, and ends its lines, so a caller must
  // finish its own line first. i must not be null; body() handles a missing statement before
  // coming here.
  void insn(cinsn_t *i, int level) {
    label_of(i);
    uint32 a = item_anchor(i);
    switch (i->op) {
      case cit_block:
        brace(i, level, "{");
        // Iterates by reference because item_anchor() stores the address of each statement in
        // treeitems; a copy would leave a dangling pointer there.
        for (cinsn_t &s : *i->cblock) insn(&s, level + 1);
        brace(i, level, "}");
        return;
      case cit_expr:
        indent(level);
        expr(i->cexpr);
        emit(a, COLOR_SYMBOL, ";");
        end_line();
        return;
      case cit_if: {
        keyword_line(i, level, "if", &i->cif->expr);
        body(i->cif->ithen, level);
        else_chain(i, level);
        return;
      }
      case cit_for: {
        indent(level);
        emit(a, COLOR_KEYWORD, "for");
        emit(a, COLOR_SYMBOL, " ( ");
        expr(&i->cfor->init);
        // The space after a semicolon is written only when the next part exists, so an endless
        // loop prints as for ( ;; ) and one with just a condition as for ( ; x; ).
        emit(a, COLOR_SYMBOL, i->cfor->expr.op == cot_empty ? ";" : "; ");
        expr(&i->cfor->expr);
        emit(a, COLOR_SYMBOL, i->cfor->step.op == cot_empty ? ";" : "; ");
        expr(&i->cfor->step);
        emit(a, COLOR_SYMBOL, " )");
        end_line();
        body(i->cfor->body, level);
        return;
      }
      case cit_while:
        keyword_line(i, level, "while", &i->cwhile->expr);
        body(i->cwhile->body, level);
        return;
      case cit_do:
        keyword_line(i, level, "do", nullptr);
        body(i->cdo->body, level);
        indent(level);
        // The closing line has no item of its own, so its keyword and parentheses carry the anchor
        // of the do statement.
        emit(a, COLOR_KEYWORD, "while");
        emit(a, COLOR_SYMBOL, " ( ");
        expr(&i->cdo->expr);
        emit(a, COLOR_SYMBOL, " );");
        end_line();
        return;
      case cit_switch:
        keyword_line(i, level, "switch", &i->cswitch->expr);
        brace(i, level, "{");
        for (ccase_t &c : i->cswitch->cases) {
          uint32 ca = item_anchor(&c);
          // A case without values is the default branch. Several values print as consecutive
          // labels above one shared body, which gets no braces and is indented one level deeper
          // than the labels.
          if (c.values.empty()) {
            indent(level + 1);
            emit(ca, COLOR_KEYWORD, "default");
            plain(":");
            end_line();
          }
          for (uint64 v : c.values) {
            indent(level + 1);
            emit(ca, COLOR_KEYWORD, "case ");
            emit(ca, COLOR_NUMBER, case_text(i->cswitch, v));
            plain(":");
            end_line();
          }
          if (c.op == cit_block)
            for (cinsn_t &s : *c.cblock) insn(&s, level + 2);
        }
        brace(i, level, "}");
        return;
      case cit_break:
        indent(level);
        emit(a, COLOR_KEYWORD, "break");
        plain(";");
        end_line();
        return;
      case cit_continue:
        indent(level);
        emit(a, COLOR_KEYWORD, "continue");
        plain(";");
        end_line();
        return;
      case cit_return:
        indent(level);
        emit(a, COLOR_KEYWORD, "return");
        if (i->creturn->expr.op != cot_empty) {
          plain(" ");
          expr(&i->creturn->expr);
        }
        emit(a, COLOR_SYMBOL, ";");
        end_line();
        return;
      case cit_goto:
        indent(level);
        emit(a, COLOR_KEYWORD, "goto ");
        emit(a, COLOR_DEFAULT, qformat("LABEL_%d", i->cgoto->label_num));
        plain(";");
        end_line();
        return;
      case cit_asm:
        asm_statement(i, level);
        return;
      default:
        indent(level);
        emit(a, COLOR_SYMBOL, ";");
        end_line();
        return;
    }
  }

  // One instruction on the statement's line, several in a braced block of their own lines.
  void asm_statement(cinsn_t *i, int level) {
    uint32 a = item_anchor(i);
    const qstring &text = i->casm->text;
    indent(level);
    emit(a, COLOR_KEYWORD, "__asm");
    if (text.find('\n') == qstring::npos) {
      emit(a, COLOR_SYMBOL, " { ");
      emit(a, COLOR_DEFAULT, text);
      emit(a, COLOR_SYMBOL, text.empty() ? "}" : " }");
      end_line();
      return;
    }
    end_line();
    indent(level);
    emit(a, COLOR_SYMBOL, "{");
    end_line();
    // Splits at newlines and keeps empty lines. For "a\nb", of size 3, from is 0 for a and 2 for
    // b; then to is 3, from becomes 4 and the loop ends.
    for (size_t from = 0; from <= text.size();) {
      size_t to = text.find('\n', from);
      if (to == qstring::npos) to = text.size();
      indent(level + 1);
      emit(a, COLOR_DEFAULT, text.substr(from, to - from));
      end_line();
      from = to + 1;
    }
    indent(level);
    emit(a, COLOR_SYMBOL, "}");
    end_line();
  }

  // A case label: the value read through the switch's type, in the radix of its labels,
  // without a suffix.
  static qstring case_text(const cswitch_t *sw, uint64 v) {
    // The label is stored at full width and then read through the type of the switch expression,
    // so that its sign and width match the value being compared. A label 0x61 in a switch on a
    // signed char prints as 'a'.
    cnumber_t n;
    n.assign(v, 8, no_sign);
    typestring t = sw->expr.type.empty() ? get_int_type(4, true) : sw->expr.type;
    // number_text() chooses its form by size and sign, so a type that isn't an integer-like scalar
    // of known size is replaced by a four-byte integer type.
    if (!t.is_scalar() || t.is_float() || t.size() == BADSIZE) t = get_int_type(4, true);
    return number_text(n.value(t), t, sw->mvnf.radix, false);
  }

  // Prints what follows the then branch of chain, which must be an if statement. An else that
  // holds just another if is joined to it on one line, and the recursion carries the chain on
  // without deeper indentation.
  void else_chain(cinsn_t *chain, int level) {
    cinsn_t *e = chain->cif->ielse;
    if (e == nullptr) return;
    uint32 a = item_anchor(chain);
    // A labelled if can't be joined, since its label needs a line of its own; it falls through to
    // a plain else, where insn() prints the label.
    if (e->op == cit_if && e->label_num < 0) {
      // else if: the chain stays at one level
      indent(level);
      emit(a, COLOR_KEYWORD, "else ");
      uint32 ea = item_anchor(e);
      // From here on the tokens belong to the inner if, while the else before them belongs to the
      // outer one.
      emit(ea, COLOR_KEYWORD, "if");
      emit(ea, COLOR_SYMBOL, " ( ");
      expr(&e->cif->expr);
      emit(ea, COLOR_SYMBOL, " )");
      end_line();
      body(e->cif->ithen, level);
      else_chain(e, level);
      return;
    }
    keyword_line(chain, level, "else", nullptr);
    body(e, level);
  }

  // ---------------------------------------------------------------------------------------
  void header() {
    lvars_t &vars = func->mba->vars;
    char shown[MAXNAMELEN];
    qstring name = get_short_name(BADADDR, func->entry_ea, shown, sizeof(shown)) != nullptr
                       ? qstring(shown)
                       : qstring();
    if (name.empty()) name = qformat("sub_%X", func->entry_ea);
    // The type printer lays out the whole prototype around the name; the code below then cuts that
    // text into pieces to give the argument names their own anchors.
    qstring text = print_type(idati, func->functype.c_str(), name.c_str(),
                              func->funcfields.empty() ? nullptr : func->funcfields.c_str());
    if (text.empty()) text = name + "()";
    // The argument names inside the printed prototype are the variables' items.
    size_t pos =
        text.find('(', text.find(name) != qstring::npos ? text.find(name) + name.size() : 0);
    // Everything before done has already been emitted. emit_func() prints the stretch from there
    // up to an argument name as part of the function, and the name itself then moves done past it.
    size_t done = 0;
    auto emit_func = [&](size_t to) {
      if (to > done) emit(ANCHOR_FUNC, COLOR_DEFAULT, text.substr(done, to - done));
      done = to;
    };
    // Arguments are searched in order, each from the end of the one found before it, starting at
    // the parenthesis after the function's name.
    for (int idx : func->argidx) {
      if (pos == qstring::npos) break;
      const qstring &an = vars[idx].name;
      size_t at = pos;
      // Accepts a match only as a whole word: looking for a1 in "(int a10, int a1)", the first hit
      // is followed by 0 and is skipped, and the second is taken.
      while ((at = text.find(an, at)) != qstring::npos) {
        bool left = at == 0 || !(isalnum((unsigned char)text[at - 1]) || text[at - 1] == '_');
        size_t end = at + an.size();
        bool right = end >= text.size() || !(isalnum((unsigned char)text[end]) || text[end] == '_');
        if (left && right) break;
        at = end;
      }
      // A name missing from the prototype is passed over with pos unchanged, so the next argument
      // is still searched from the same place.
      if (at == qstring::npos) continue;
      emit_func(at);
      emit(ANCHOR_LVAR | uint32(idx), COLOR_LOCNAME, an);
      done = at + an.size();
      pos = done;
    }
    // Emits the rest after the last argument found, or the whole prototype if none was.
    emit_func(text.size());
    end_line();
  }

  void declarations() {
    lvars_t &vars = func->mba->vars;
    bool any = false;
    // i must stay the index into vars even though arguments are skipped, because it goes into the
    // anchor that leads back to the variable.
    for (size_t i = 0; i < vars.size(); ++i) {
      lvar_t &v = vars[i];
      if (v.is_arg_var()) continue;
      any = true;
      indent(1);
      qstring decl = print_type(idati, v.tif.u_str(), v.name.c_str(),
                                v.tif.fields().empty() ? nullptr : v.tif.f_str());
      if (decl.empty()) decl = "int " + v.name;
      emit(ANCHOR_LVAR | uint32(i), COLOR_DEFAULT, decl + ";");
      qstring cmt = v.loctext;
      // The location text comes first and the variable's comment after it, with a space between
      // when both exist.
      if (!v.cmt.empty()) cmt = cmt.empty() ? v.cmt : cmt + " " + v.cmt;
      if (!cmt.empty()) emit(ANCHOR_LVAR | uint32(i), COLOR_AUTOCMT, " // " + cmt);
      end_line();
    }
    // The blank line separates declarations from statements, so it is left out when there are no
    // locals.
    if (any) end_line();
  }

  // The outer braces are written here and not through insn(), because the declarations must come
  // between the opening brace and the first statement. The header uses no item anchors, so after
  // print_cfunc() has emptied treeitems the body is item 0.
  void function() {
    header();
    uint32 body_anchor = item_anchor(&func->body);
    emit(body_anchor, COLOR_SYMBOL, "{");
    end_line();
    declarations();
    if (func->body.op == cit_block)
      for (cinsn_t &s : *func->body.cblock) insn(&s, 1);
    emit(body_anchor, COLOR_SYMBOL, "}");
    end_line();
  }
};

}  // namespace

namespace {

// Walks the tree before printing to estimate how many lines and items it will yield. Returning 0
// from the visits keeps the walk going.
struct print_size_estimate : public ctree_visitor_t {
  print_size size;
  print_size_estimate() : ctree_visitor_t(CV_FAST) {}
  int idaapi visit_insn(cinsn_t *i) override {
    size.add_insn(i);
    return 0;
  }
  int idaapi visit_expr(cexpr_t *) override {
    size.add_expr();
    return 0;
  }
};

}  // namespace

// Prints func afresh into its sv and treeitems. A caller that already has the counts passes them
// as known and saves the walk over the tree. They serve only to reserve space: a wrong estimate
// costs a reallocation or some memory, not correct output.
void print_cfunc(cfunc_t *func, const print_size *known) {
  // The last print's vectors go first, not to be held beside the new lines.
  strvec_t().swap(func->sv);
  // Emptying the list is also what makes item_anchor() number the items anew.
  qvector<citem_t *>().swap(func->treeitems);
  print_size size;
  if (known != nullptr) {
    size = *known;
  } else {
    print_size_estimate estimate;
    estimate.apply_to(&func->body, nullptr);
    size = estimate.size;
  }
  func->sv.reserve(size.lines + func->mba->vars.size());
  func->treeitems.reserve(size.items);
  // The printer holds a reference to func->sv, so finished lines land there directly.
  printer p{func, func->sv, qstring(), 0xFFFFFFFFu};
  p.function();
}

// The text lives in one static buffer, so the returned pointer holds only until the next call, and
// two results can't be used side by side. The const_cast changes nothing in the tree: with a null
// func, item_anchor() returns before it would write an index.
const char *cexpr_t::dstr() const {
  static qstring text;
  strvec_t lines;
  printer p{nullptr, lines, qstring(), 0xFFFFFFFFu};
  p.expr(const_cast<cexpr_t *>(this));
  text = tag_remove(p.line.c_str());
  return text.c_str();
}

// Prints again on each call, so lines and item indices taken from an earlier call no longer hold
// afterwards.
const strvec_t &cfunc_t::get_pseudocode() {
  print_cfunc(this);
  return sv;
}

// Finds the anchor in force at visible column x, counted from 0 without the tags. In "  return
// v1;" columns 0 and 1 give false, 2 to 8 the return statement and 9 the variable. When it returns
// false, *anchor is left untouched.
bool get_anchor_at(const char *line, int x, uint32 *anchor) {
  if (line == nullptr || x < 0) return false;
  bool have = false;
  uint32 current = 0;
  int col = 0;
  for (const char *p = line; *p != '\0';) {
    // Must be tested before the general colour tag below, which would skip just two bytes and
    // count the eight digits as visible text.
    if (*p == COLOR_ON && p[1] == COLOR_ADDR) {
      const char *digits = p + 2;
      uint32 v = 0;
      int n = 0;
      for (; n < COLOR_ADDR_SIZE && isxdigit((unsigned char)digits[n]); ++n)
        v = v * 16 + uint32(isdigit((unsigned char)digits[n]) ? digits[n] - '0'
                                                              : (toupper(digits[n]) - 'A' + 10));
      // A tag with too few digits is skipped and the previous anchor stays in force. The digit
      // loop stops at the terminating zero, so a cut-off line isn't read past its end.
      if (n == COLOR_ADDR_SIZE) {
        current = v;
        have = true;
      }
      p = digits + n;
      continue;
    }
    if (*p == COLOR_ON || *p == COLOR_OFF) {
      // A tag is two bytes, but if the line ends right after the first, the step is one, so that p
      // stops on the terminating zero.
      p += p[1] != '\0' ? 2 : 1;
      continue;
    }
    if (*p == COLOR_ESC || *p == COLOR_INV) {
      ++p;
      continue;
    }
    if (col == x) {
      if (!have) return false;
      *anchor = current;
      return true;
    }
    ++col;
    ++p;
  }
  // x lies beyond the last visible character.
  return false;
}
