// Callee prototypes. The built-in library spells the common C and C++ runtime functions as
// IDA's type library for Linux gives them; each declaration is parsed once, on first use.
#include "decompiler/lifter/callee.hpp"

#include "decompiler/lifter/flow.hpp"
#include "funcs.hpp"
#include "xref.hpp"

#include "name.hpp"
#include "typeinf.hpp"
#include <set>

namespace lifter {

// Resolves what a call site needs to know about its target, and separately whether a function's
// return value is used. The lookup method names the target, then tries three sources in turn, each
// only when the one before fails, and caches the result by address. Both typed sources end in
// info_from_type; the last one reads instructions. callers_read_eax shares none of that cache: it
// walks the call sites of a function and climbs through returning callers, leaning to true when a
// limit or a cycle stops it. Names follow a thunk to its target and fall back on sub_ plus the hex
// address.
std::string callee_name(ea_t target) {
  func_t *f = get_func(target);
  if (f != nullptr && f->startEA == target && (f->flags & FUNC_THUNK) != 0) {
    ea_t t = calc_thunk_func_target(f, nullptr);
    if (t != BADADDR) {
      qstring n = get_name_str(t);
      if (!n.empty()) return n;
    }
  }
  qstring n = get_name_str(target);
  if (n.empty()) n = qformat("sub_%X", target);
  return n;
}

// Both failing returns come before the first write to out, so a caller may try another source with
// the same object.
bool info_from_type(const qtype &t, const qtype &fields, callee_info *out) {
  if (t.empty() || !is_type_func(t[0])) return false;
  func_type_info_t fi;
  if (build_funcarg_info(idati, t.c_str(), fields.c_str(), &fi, 0) < 0) return false;
  out->has_proto = true;
  out->params.clear();
  for (const funcarg_info_t &a : fi) {
    param p;
    p.pointer = !a.type.empty() && is_type_ptr(a.type[0]);
    p.is_unsigned = !a.type.empty() && a.type[0] == BTF_UINT;
    // Only pointers and plain unsigned ints get a spelled type; for other parameters the empty
    // string stands, which reads as int.
    if (p.pointer || p.is_unsigned) p.type = print_type(idati, a.type.c_str());
    out->params.push_back(p);
  }
  uchar cc = fi.cc & CM_CC_MASK;
  out->varargs = cc == CM_CC_ELLIPSIS;
  out->thiscall = cc == CM_CC_THISCALL;
  out->returns_void = fi.rettype.empty() || is_type_void(fi.rettype[0]);
  out->purge_known = true;
  // The this argument travels in ecx, so it takes no stack space: a thiscall type with three
  // parameters purges 8 bytes, a stdcall one 12. For the conventions not tested below, purge keeps
  // its default of 0.
  int stack_args = int(fi.size()) - (out->thiscall && !fi.empty() ? 1 : 0);
  if (cc == CM_CC_STDCALL || cc == CM_CC_THISCALL || cc == CM_CC_PASCAL)
    out->purge = 4 * stack_args;
  return true;
}

// Returns false and leaves out untouched for a name that is not in the table.
bool callee_table::builtin(const std::string &name, callee_info *out) {
  static const char *decls[] = {
      "int __cdecl printf(const char *format, ...);",
      "int __cdecl sprintf(char *s, const char *format, ...);",
      "int __cdecl snprintf(char *s, unsigned int maxlen, const char *format, ...);",
      "int __cdecl fprintf(void *stream, const char *format, ...);",
      "int __cdecl puts(const char *s);",
      "int __cdecl putchar(int c);",
      "void *__cdecl malloc(unsigned int size);",
      "void *__cdecl calloc(unsigned int nmemb, unsigned int size);",
      "void *__cdecl realloc(void *ptr, unsigned int size);",
      "void __cdecl free(void *ptr);",
      "void *__cdecl memset(void *s, int c, unsigned int n);",
      "void *__cdecl memcpy(void *dest, const void *src, unsigned int n);",
      "void *__cdecl memmove(void *dest, const void *src, unsigned int n);",
      "int __cdecl memcmp(const void *s1, const void *s2, unsigned int n);",
      "unsigned int __cdecl strlen(const char *s);",
      "int __cdecl strcmp(const char *s1, const char *s2);",
      "int __cdecl strncmp(const char *s1, const char *s2, unsigned int n);",
      "char *__cdecl strcpy(char *dest, const char *src);",
      "char *__cdecl strncpy(char *dest, const char *src, unsigned int n);",
      "char *__cdecl strcat(char *dest, const char *src);",
      "char *__cdecl strchr(const char *s, int c);",
      "char *__cdecl strdup(const char *s);",
      "int __cdecl atoi(const char *nptr);",
      "int __cdecl strtol(const char *nptr, char **endptr, int base);",
      "unsigned int __cdecl strtoul(const char *nptr, char **endptr, int base);",
      "void __cdecl exit(int status);",
      "void __cdecl abort();",
      "void *__cdecl _Znwj(unsigned int);",
      "void *__cdecl _Znaj(unsigned int);",
      "void __cdecl _ZdlPv(void *);",
      "void __cdecl _ZdaPv(void *);",
      "void __cdecl _ZdlPvj(void *, unsigned int);",
      "void __cdecl _ZdaPvj(void *, unsigned int);",
      "void *__cdecl __cxa_allocate_exception(unsigned int thrown_size);",
      "void __cdecl __cxa_free_exception(void *thrown_exception);",
      "void __cdecl __cxa_throw(void *thrown_exception, void *tinfo, void *dest);",
      "void *__cdecl __cxa_begin_catch(void *exceptionObject);",
      "void __cdecl __cxa_end_catch();",
      "void __cdecl __cxa_rethrow();",
      "void __cdecl __cxa_pure_virtual();",
      "int __cdecl __cxa_atexit(void *func, void *arg, void *dso_handle);",
      "int __cdecl __cxa_guard_acquire(int *guard);",
      "void __cdecl __cxa_guard_release(int *guard);",
      "void __cdecl __cxa_guard_abort(int *guard);",
      "void __cdecl __stack_chk_fail();",
  };
  // Runs on the first call only. The key is the name the parser hands back, and a declaration it
  // rejects is left out, so its function is later treated as unknown.
  static std::map<std::string, std::pair<qtype, qtype>> parsed = [] {
    std::map<std::string, std::pair<qtype, qtype>> m;
    for (const char *d : decls) {
      qstring n;
      qtype t, f;
      if (parse_decl(idati, d, &n, &t, &f, PT_SIL)) m[n] = {t, f};
    }
    return m;
  }();
  auto it = parsed.find(name);
  if (it == parsed.end()) return false;
  return info_from_type(it->second.first, it->second.second, out);
}

// Without a prototype: the arguments it pops (ret N) and whether it reads ecx before setting
// it (this in ecx), from its own code.
void callee_table::scan_code(ea_t target, callee_info *ci) {
  func_t *f = get_func(target);
  bool ecx_decided = false;
  ea_t ea = target;
  insn first, second;
  // The pc thunk is known by its two instructions, also where no function starts there (the
  // copy gcc puts inside _start).
  if (dec_.decode(ea, &first) && dec_.decode(ea + first.size, &second) && first.id == X86_INS_MOV &&
      second.id == X86_INS_RET && second.x86.op_count == 0 && first.x86.op_count == 2 &&
      first.x86.operands[0].type == X86_OP_REG && first.x86.operands[1].type == X86_OP_MEM &&
      first.x86.operands[1].mem.base == X86_REG_ESP && first.x86.operands[1].mem.disp == 0 &&
      first.x86.operands[1].mem.index == X86_REG_INVALID) {
    ci->pc_thunk_reg = gpr(first.x86.operands[0].reg).reg;
    return;
  }
  // The scan below walks a function from its entry, so it needs a target that is exactly a
  // function's start.
  if (f == nullptr || f->startEA != target) return;
  // Walks in address order without following jumps, and the first return met settles the purge. If
  // none turns up within 4096 instructions or the function's bounds, purge_known stays false.
  for (int n = 0; n < 4096 && f->contains(ea); ++n) {
    insn i;
    if (!dec_.decode(ea, &i)) return;
    // A push of ecx only makes room on the stack.
    if (!ecx_decided && i.id != X86_INS_PUSH) {
      for (uint8_t k = 0; k < i.x86.op_count; ++k) {
        const cs_x86_op &o = i.x86.operands[k];
        bool uses_ecx =
            (o.type == X86_OP_REG && gpr(o.reg).reg == 1) ||
            (o.type == X86_OP_MEM && (gpr(o.mem.base).reg == 1 || gpr(o.mem.index).reg == 1));
        if (!uses_ecx) continue;
        // Operand 0 as a register that is not read counts as a write: mov ecx, [ebp+8] gives no
        // this, while mov eax, [ecx+4] uses ecx as a base and so marks thiscall.
        bool written = k == 0 && o.type == X86_OP_REG && (o.access & CS_AC_READ) == 0;
        ci->thiscall = !written;
        ecx_decided = true;
        break;
      }
      // Past a branch or call, address order no longer tells what ecx held at entry, so the
      // question closes with thiscall still false. The loop goes on, since the return is still
      // wanted.
      if (i.id == X86_INS_CALL || i.id == X86_INS_JMP || i.id == X86_INS_RET || is_jcc(i.id))
        ecx_decided = true;
    }
    if (i.id == X86_INS_RET) {
      // ret 8 gives a purge of 8; a bare ret leaves 0, which is then just as certain.
      if (i.x86.op_count == 1) ci->purge = int(i.x86.operands[0].imm);
      ci->purge_known = true;
      return;
    }
    ea += i.size;
  }
}

namespace {

bool read_after(ea_t func, decoder &dec, std::set<ea_t> *visiting, int depth);

// After a call at ea: is eax read before it is set? A return hands it to the caller's callers.
bool reads_eax_first(ea_t ea, decoder &dec, std::set<ea_t> *visiting, int depth) {
  for (int n = 0; n < 16; ++n) {
    insn i;
    if (!dec.decode(ea, &i)) return false;
    // Reads are tested before writes, so an instruction that does both counts as a read.
    for (uint16_t r : i.reads)
      if (gpr(r).reg == 0) return true;
    // Only a full 4-byte write ends the search; after a write to al, the upper bytes still hold
    // the call's result.
    for (uint16_t r : i.writes)
      if (gpr(r).reg == 0 && gpr(r).width == 4) return false;
    if (i.id == X86_INS_RET) {
      func_t *f = get_func(i.ea);
      // The value leaves with the return, so the answer depends on the callers of the function
      // holding this call.
      return f == nullptr || read_after(f->startEA, dec, visiting, depth + 1);
    }
    if (i.id == X86_INS_JMP || i.id == X86_INS_CALL || is_jcc(i.id))
      return i.id != X86_INS_CALL;  // a jump may pass eax on
    ea += i.size;
  }
  return true;
}

// True means the value may be read. Recursion back into a function already on the path, or a climb
// of more than 8 levels, also gives true.
bool read_after(ea_t func, decoder &dec, std::set<ea_t> *visiting, int depth) {
  if (depth > 8 || !visiting->insert(func).second) return true;
  bool any = false;
  for (ea_t from = get_first_cref_to(func); from != BADADDR; from = get_next_cref_to(func, from)) {
    insn i;
    if (!dec.decode(from, &i)) return true;
    if (i.id == X86_INS_JMP) return true;  // a tail call returns what this returns
    if (i.id != X86_INS_CALL) continue;
    any = true;
    if (reads_eax_first(from + i.size, dec, visiting, depth)) return true;
  }
  // Taken off the path so that another chain of callers can reach this function again without
  // looking like a cycle. The early true returns skip this, which is harmless because a true ends
  // the whole search.
  visiting->erase(func);
  return !any;
}

}  // namespace

bool callers_read_eax(ea_t func, decoder &dec) {
  std::set<ea_t> visiting;
  return read_after(func, dec, &visiting, 0);
}

// The returned reference stays valid while the table lives, because map nodes do not move when
// later targets are added.
const callee_info &callee_table::lookup(ea_t target) {
  auto it = cache_.find(target);
  if (it != cache_.end()) return it->second;
  callee_info ci;
  ci.name = callee_name(target);
  ci.noreturn = is_noreturn_name(ci.name);
  qtype t, f;
  // The built-in library is searched by the shown name, so a thunk to malloc without a type of its
  // own gets malloc's prototype.
  if (!(get_tinfo(target, &t, &f) && info_from_type(t, f, &ci)) && !builtin(ci.name, &ci))
    scan_code(target, &ci);
  return cache_.emplace(target, ci).first->second;
}

}  // namespace lifter
