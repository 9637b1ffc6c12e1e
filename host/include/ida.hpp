// Database information and the processor description.
#pragma once
#include "pro.hpp"

struct compiler_info_t {
  uchar id = 1;        // compiler id (1 = Visual C++)
  uchar cm = 0x02;     // memory model and pointer size bits of function types
  uchar size_i = 4;    // sizeof(int)
  uchar size_b = 1;    // sizeof(bool)
  uchar size_e = 4;    // sizeof(enum)
  uchar defalign = 0;  // default structure alignment (0 = natural)
  uchar size_s = 2, size_l = 4, size_ll = 8;
};

// Name-display forms for get_demangled_name and the form the database uses.
constexpr int DEMNAM_CMNT = 0;  // demangled names shown as comments
constexpr int DEMNAM_NAME = 1;  // demangled names shown in place of names
constexpr int DEMNAM_NONE = 2;  // mangled names shown

struct idainfo {
  char procName[8] = "metapc";
  ushort filetype = 0;
  ea_t beginEA = BADADDR;  // entry point
  ea_t minEA = BADADDR;
  ea_t maxEA = BADADDR;
  uint32 long_demnames = 0x0EA3BE67;   // inhibitor flags for long demangled names
  uint32 short_demnames = 0x0EA3FFE7;  // inhibitor flags for short demangled names
  uchar demnames = DEMNAM_NAME;        // current name-display form
  compiler_info_t cc;
};
extern idainfo inf;

constexpr int PLFM_386 = 0;
constexpr int PLFM_MIPS = 12;
constexpr int PLFM_ARM = 13;

struct processor_t {
  int id = PLFM_386;
  const char *name = "metapc";
};
extern processor_t ph;
