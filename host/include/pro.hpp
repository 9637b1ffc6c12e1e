// Basic types of the host API: addresses, sizes, buffers and the few C-runtime helpers
// every other header uses. Addresses are 32-bit; structure and member ids share that space.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#define idaapi
#define ida_export

typedef uint8_t uchar;
typedef uint16_t ushort;
typedef uint32_t uint32;
typedef int32_t int32;
typedef uint64_t uint64;
typedef int64_t int64;

typedef uint32_t ea_t;     // database address
typedef uint32_t tid_t;    // structure / member / enum id (a netnode number)
typedef uint32_t sel_t;    // segment selector
typedef uint32_t asize_t;  // size of an address range
typedef uint32_t uval_t;   // unsigned value the size of an address
typedef int32_t sval_t;    // signed value the size of an address
typedef int32_t adiff_t;   // difference of two addresses
typedef uint32_t flags_t;  // per-byte flags
typedef uint32_t nodeidx_t;

constexpr ea_t BADADDR = 0xFFFFFFFFu;
constexpr sel_t BADSEL = 0xFFFFFFFFu;
constexpr nodeidx_t BADNODE = 0xFFFFFFFFu;

typedef std::string qstring;
template <class T>
using qvector = std::vector<T>;

// Bounded string copy: always terminates, never writes more than bufsize bytes.
char *qstrncpy(char *dst, const char *src, size_t bufsize);
// snprintf with the host's own conversions (%a address, %p 32-bit value); see kernwin.hpp.
int qsnprintf(char *buf, size_t bufsize, const char *format, ...);
int qvsnprintf(char *buf, size_t bufsize, const char *format, va_list va);
// qstring formatting with the same conversions.
qstring qformat(const char *format, ...);
qstring qvformat(const char *format, va_list va);

void *qalloc(size_t size);
void qfree(void *ptr);
char *qstrdup(const char *str);

// Milliseconds since the host started. Deterministic (advances by a fixed step per call)
// when the host runs in deterministic mode.
uint32 GetTickCount();
void set_deterministic_ticks(bool on);
