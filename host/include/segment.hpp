// Segments and segment registers.
#pragma once
#include "pro.hpp"

constexpr uchar SEGPERM_EXEC = 1, SEGPERM_WRITE = 2, SEGPERM_READ = 4;

struct segment_t {
  ea_t startEA = BADADDR;
  ea_t endEA = BADADDR;  // excluded
  qstring name;
  qstring sclass;  // "CODE", "DATA", "BSS"...
  uchar perm = 0;
  uchar bitness = 1;  // 0 = 16, 1 = 32, 2 = 64 bit
  asize_t size() const { return endEA - startEA; }
  bool contains(ea_t ea) const { return ea >= startEA && ea < endEA; }
};

// Adds a segment whose bytes are initialised from `bytes` (size at most end - start; the rest
// has no value). Fails when the range is empty or overlaps an existing segment.
bool add_segm(ea_t start, ea_t end, const char *name, const char *sclass, uchar perm,
              const void *bytes = nullptr, size_t nbytes = 0);
segment_t *getseg(ea_t ea);
int get_segm_qty();
segment_t *getnseg(int n);
segment_t *get_segm_by_name(const char *name);

// Segment registers: value of register `rg` at `ea`, BADSEL when never set.
sel_t getSR(ea_t ea, int rg);
bool set_sreg_at(ea_t ea, int rg, sel_t value);  // from ea to the end of its segment
