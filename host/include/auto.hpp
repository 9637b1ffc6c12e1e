// The analysis queue and the stand-in processor module that works it off.
#pragma once
#include "pro.hpp"

typedef int atype_t;
constexpr atype_t AU_UNK = 10, AU_CODE = 20, AU_PROC = 30, AU_USED = 40, AU_TYPE = 50,
                  AU_FINAL = 200;

// Queues [start, end) for analysis of the given kind. The queue is worked off by autoWait().
void auto_mark_range(ea_t start, ea_t end, atype_t type);
// Works off the queue: reanalysing an instruction (AU_USED) rebuilds its code references,
// taking an alternate call target of the processor module's netnode into account.
bool autoWait();
bool recalc_spd(ea_t cur_ea);
// The address the analysis shows as current.
void showAddr(ea_t ea);
ea_t get_auto_display_ea();

// Parses an address: hexadecimal with or without 0x, or a name. false on failure.
bool atoea(const char *str, ea_t *pea);
