// The names the decompiler gives its own helpers: the macros of its defs.h (parts of a value,
// rotations, flags of an operation, pairs) and the intrinsics it prints for instructions that
// have no C (port I/O, control registers, interlocked operations, string and FPU
// instructions). A call of such a name is a cot_helper, not a call of the code.
#include "decompiler/helper_names.hpp"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

const std::set<std::string> &helper_words() {
  static const std::set<std::string> words = {
      // Parts of values and values of parts.
      "LOBYTE", "HIBYTE", "LOWORD", "HIWORD", "LODWORD", "HIDWORD", "SLOBYTE", "SHIBYTE", "SLOWORD",
      "SHIWORD", "SLODWORD", "SHIDWORD", "__PAIR16__", "__PAIR32__", "__PAIR64__", "__PAIR128__",
      "__SPAIR16__", "__SPAIR32__", "__SPAIR64__", "__SPAIR128__", "COERCE_FLOAT", "COERCE_DOUBLE",
      "COERCE_LONG_DOUBLE", "COERCE_UNSIGNED_INT", "COERCE_UNSIGNED_INT64",
      // Rotations and the flags of operations.
      "__ROL1__", "__ROL2__", "__ROL4__", "__ROL8__", "__ROR1__", "__ROR2__", "__ROR4__",
      "__ROR8__", "__RCL__", "__RCR__", "__CFADD__", "__CFSUB__", "__OFADD__", "__OFSUB__",
      "__CFSHL__", "__CFSHR__", "__OFSHL__", "__OFSHR__", "__CFRCL__", "__CFRCR__", "__OFRCL__",
      "__OFRCR__", "__MKCADD__", "__MKCSHL__", "__MKCSHR__", "__MKCRCL__", "__MKCRCR__", "__SETS__",
      "__SETP__",
      // Control flow the decompiler could not follow.
      "JUMPOUT", "__debugbreak", "__halt", "__ud2", "__int2c", "__fastfail", "__nop",
      // Inlined string and memory instructions.
      "qmemcpy", "memset", "memcpy", "strcpy", "strlen", "strcat", "strcmp", "wcscpy", "wcslen",
      // Instructions without C.
      "__readfsbyte", "__readfsword", "__readfsdword", "__readfsqword", "__writefsbyte",
      "__writefsword", "__writefsdword", "__writefsqword", "__readgsbyte", "__readgsword",
      "__readgsdword", "__readgsqword", "__inbyte", "__inword", "__indword", "__outbyte",
      "__outword", "__outdword", "__rdtsc", "__cpuid", "_disable", "_enable", "__readeflags",
      "__writeeflags", "__sidt", "__sgdt", "__lidt", "__lgdt", "__invlpg", "__wbinvd", "__readmsr",
      "__writemsr", "__readcr0", "__readcr2", "__readcr3", "__readcr4", "__writecr0", "__writecr3",
      "__writecr4", "_BitScanForward", "_BitScanReverse", "__popcnt", "_byteswap_ushort",
      "_byteswap_ulong", "_byteswap_uint64", "_bittest", "_bittestandset", "_bittestandreset",
      "_bittestandcomplement", "_InterlockedExchange", "_InterlockedCompareExchange",
      "_InterlockedExchangeAdd", "_InterlockedIncrement", "_InterlockedDecrement", "_InterlockedOr",
      "_InterlockedAnd", "_InterlockedXor", "__FYL2X__", "__FYL2XP1__", "__FSCALE__", "fabs",
      "sqrt", "sin", "cos", "tan", "atan", "atan2", "exp", "log", "floor", "ceil", "abs",
      "va_start", "va_arg", "va_end", "alloca"};
  return words;
}

bool digits_after(const char *name, const char *prefix) {
  size_t n = strlen(prefix);
  if (strncmp(name, prefix, n) != 0 || name[n] == '\0') return false;
  for (const char *p = name + n; *p != '\0'; ++p)
    if (!isdigit((unsigned char)*p)) return false;
  return true;
}

}  // namespace

bool is_decompiler_helper(const char *name) {
  if (name == nullptr || *name == '\0') return false;
  if (helper_words().count(name) != 0) return true;
  // BYTE1..BYTE15, WORD1, DWORD1... (and the signed S forms): the n-th part of a value.
  for (const char *part : {"BYTE", "WORD", "DWORD", "SBYTE", "SWORD", "SDWORD"})
    if (digits_after(name, part)) return true;
  return strncmp(name, "_mm_", 4) == 0 || strncmp(name, "_m_", 3) == 0;
}
