// Netnodes: the database's general storage. A netnode has a number, an optional name, and
// per tag: alt values (32-bit numbers by index), sup values (byte strings by index) and blobs.
#pragma once
#include "pro.hpp"

constexpr char atag = 'A';
constexpr char stag = 'S';
constexpr size_t MAXNAMESIZE = 512;
constexpr size_t MAXSPECSIZE = 1024;

// Finds the netnode called `name` (namlen 0: zero-terminated); creates it when `create`.
// Returns its number, BADNODE when absent and not created.
nodeidx_t netnode_check(const char *name, size_t namlen, bool create);

class netnode {
 public:
  netnode() : netnodenumber(BADNODE) {}
  netnode(nodeidx_t num) : netnodenumber(num) {}
  netnode(const char *name, size_t namlen = 0, bool do_create = false)
      : netnodenumber(netnode_check(name, namlen, do_create)) {}
  operator nodeidx_t() const { return netnodenumber; }

  bool create(const char *name, size_t namlen = 0);  // true when created or already there
  bool create();                                     // a fresh unnamed netnode
  void kill();
  bool exists() const;
  ssize_t name(char *buf, size_t bufsize) const;
  bool rename(const char *newname, size_t namlen = 0);

  nodeidx_t altval(nodeidx_t alt, char tag = atag) const;  // 0 when absent
  bool altset(nodeidx_t alt, nodeidx_t value, char tag = atag);
  bool altdel(nodeidx_t alt, char tag = atag);
  nodeidx_t alt1st(char tag = atag) const;                 // BADNODE when none
  nodeidx_t altnxt(nodeidx_t cur, char tag = atag) const;  // BADNODE after the last
  nodeidx_t altlast(char tag = atag) const;

  ssize_t supval(nodeidx_t alt, void *buf, size_t bufsize, char tag = stag) const;  // -1 absent
  ssize_t supstr(nodeidx_t alt, char *buf, size_t bufsize, char tag = stag) const;
  bool supset(nodeidx_t alt, const void *value, size_t length = 0, char tag = stag);
  bool supdel(nodeidx_t alt, char tag = stag);
  nodeidx_t sup1st(char tag = stag) const;
  nodeidx_t supnxt(nodeidx_t cur, char tag = stag) const;

  size_t blobsize(nodeidx_t start, char tag);  // 0 when absent
  // buf nullptr: allocated with qalloc (freed by the caller with qfree). *bufsize: in the
  // buffer's size, out the blob's size.
  void *getblob(void *buf, size_t *bufsize, nodeidx_t start, char tag);
  bool setblob(const void *buf, size_t size, nodeidx_t start, char tag);
  int delblob(nodeidx_t start, char tag);

  nodeidx_t netnodenumber;
};

// Variable-length encoders of 16-bit values (1, 2 or 3 bytes) and 32-bit values (1, 2, 4 or
// 5 bytes: lead bytes 0x00-0x7F, 0x80-0xBF, 0xC0-0xDF, then 0xFF and four bytes).
// pack_* write at ptr (never beyond end) and return the next position; a value that does
// not fit writes nothing and returns end.
uchar *pack_dw(uchar *ptr, uchar *end, ushort x);
uchar *pack_dd(uchar *ptr, uchar *end, uint32 x);
// unpack_* read at *pptr (never beyond end) and advance it; a truncated value, or one whose
// lead byte no encoder writes, reads as 0 and leaves *pptr at end.
ushort unpack_dw(const uchar **pptr, const uchar *end);
uint32 unpack_dd(const uchar **pptr, const uchar *end);
