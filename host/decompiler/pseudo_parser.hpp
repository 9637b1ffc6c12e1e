// Parser of pseudocode source into a ctree in byte form.
//
// The source of one function:
//   header        a prototype: RET [CC] NAME(ARGS)      e.g.  int __cdecl f(int a1)
//   {
//   declarations  TYPE NAME; [// LOCATION]              e.g.  int v1; // eax
//   statements    the C statement and expression grammar
//   }
// Names resolve to the function's variables (arguments and declared locals, by the name the
// source gives them), then to database names (cot_obj; functions, imports and globals), then,
// when called, to the decompiler's own helpers (cot_helper); any other name is an error.
// Pointer arithmetic means what C says for the types the source declares; the tree counts it
// in bytes, as the code does.
#pragma once
#include <memory>

#include "decompiler/pseudo_lexer.hpp"
#include "hexrays.hpp"

struct source_header {
  qstring name;
  qtype type;    // the function type the header declares
  qtype fields;  // its argument names
  qvector<qstring> argnames;
  qvector<qtype> argtypes;
};

struct source_decl {
  qstring name;
  qtype type;
  qtype fields;
  qstring comment;  // the // comment of its line
  int line = 0;
};

class pseudo_parser {
 public:
  // The text must outlive the parser.
  pseudo_parser(const qstring &funcname, const qstring &text);
  ~pseudo_parser();
  // Tokenizes and reads the header and the declarations.
  bool parse_prologue(source_header *header, std::vector<source_decl> *decls);
  // Reads the statements into body (a cit_block) with the variables of mba, which name each
  // variable by its srcname. Call after parse_prologue.
  bool parse_body(mbl_array_t *mba, cinsn_t *body);
  // "FUNC: line L, column C: what"
  const qstring &error() const { return error_; }

 private:
  struct impl;
  std::unique_ptr<impl> p_;
  qstring error_;
};

// Parses a C type as it appears in a cast or a declaration without a name ("int (__cdecl
// **)(int)", "_DWORD *", "struct_a *"); false when it is no type.
bool parse_abstract_type(const qstring &text, qtype *type, qtype *fields);
