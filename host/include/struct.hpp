// Structures and their members. Structure and member ids are netnode numbers, never a valid
// code or data address. Indices are dense positions in the structure list.
#pragma once
#include "bytes.hpp"
#include "pro.hpp"

typedef uchar type_t;
typedef uchar p_list;
struct til_t;

constexpr uint32 SF_VAR = 0x00000001;    // variable size: last member is an open array
constexpr uint32 SF_UNION = 0x00000002;  // union: all members start at byte 0
constexpr uint32 SF_HIDDEN = 0x00000008;
constexpr uint32 SF_FRAME = 0x00000040;  // a function's stack frame

constexpr uint32 MF_UNIMEM = 0x00000002;  // member of a union

// A union's members all start at byte 0, so a union member is known by its number instead:
// its soff is 0, 1, 2... in the order the members were added, its eoff its size.
struct member_t {
  tid_t id = BADADDR;
  ea_t soff = 0;     // start offset; for union members the member's number
  ea_t eoff = 0;     // end offset; for union members the size
  flags_t flag = 0;  // data flags: dwrdflag(), struflag()...
  uint32 props = 0;  // MF_...
  bool unimem() const { return (props & MF_UNIMEM) != 0; }
  ea_t get_soff() const { return unimem() ? 0 : soff; }  // the byte offset
};

struct struc_t {
  tid_t id = BADADDR;
  uint32 props = 0;
  size_t memqty = 0;
  member_t *members = nullptr;  // memqty members sorted by offset
  bool is_union() const { return (props & SF_UNION) != 0; }
  bool is_frame() const { return (props & SF_FRAME) != 0; }
};

// The structure list.
size_t get_struc_qty();
uval_t get_first_struc_idx();  // BADADDR when there is no structure
uval_t get_last_struc_idx();
uval_t get_next_struc_idx(uval_t idx);  // BADADDR after the last
uval_t get_prev_struc_idx(uval_t idx);
uval_t get_struc_idx(tid_t id);        // BADADDR when not a structure
tid_t get_struc_by_idx(uval_t idx);    // BADADDR when out of range
struc_t *get_struc(tid_t id);          // nullptr when id is no structure
tid_t get_struc_id(const char *name);  // BADADDR when no structure has that name
ssize_t get_struc_name(tid_t id, char *buf, size_t bufsize);
qstring get_struc_name(tid_t id);
ssize_t get_struc_cmt(tid_t id, bool repeatable, char *buf, size_t bufsize);
bool set_struc_cmt(tid_t id, const char *cmt, bool repeatable);
asize_t get_struc_size(const struc_t *sptr);
asize_t get_struc_size(tid_t id);
// Creates a structure at list position idx (BADADDR: at the end; later ones shift).
// name nullptr: a default name "struc_N". BADADDR when the name is taken or invalid.
tid_t add_struc(uval_t idx, const char *name, bool is_union = false);
bool del_struc(struc_t *sptr);
bool set_struc_name(tid_t id, const char *name);
bool set_struc_idx(const struc_t *sptr, uval_t idx);
bool is_frame(const struc_t *sptr);

// Members.
enum struc_error_t {
  STRUC_ERROR_MEMBER_OK = 0,
  STRUC_ERROR_MEMBER_NAME = -1,    // name already used in the structure or invalid
  STRUC_ERROR_MEMBER_OFFSET = -2,  // a member already occupies the offset
  STRUC_ERROR_MEMBER_SIZE = -3,
  STRUC_ERROR_MEMBER_TINFO = -4,
  STRUC_ERROR_MEMBER_STRUCT = -5,  // bad structure
  STRUC_ERROR_MEMBER_UNIVAR = -6,
  STRUC_ERROR_MEMBER_VARLAST = -7,
};
// name nullptr: the default name "field_%X" of the offset. For unions the offset is ignored:
// the member is added after the others, its number the next one.
// opinfo: tid for struflag(), refinfo for offsets; may be nullptr.
struc_error_t add_struc_member(struc_t *sptr, const char *fieldname, ea_t offset, flags_t flag,
                               const opinfo_t *mt, asize_t nbytes);
// The member covering offset; in a union the member numbered `offset`. The other calls that
// take an offset take a union member's number as well.
member_t *get_member(const struc_t *sptr, asize_t offset);
member_t *get_member_by_name(const struc_t *sptr, const char *membername);
member_t *get_member_by_id(tid_t mid, struc_t **sptr_place = nullptr);
member_t *get_member_by_fullname(const char *fullname, struc_t **sptr_place);  // "struc.member"
ssize_t get_member_name(tid_t mid, char *buf, size_t bufsize);
qstring get_member_name(tid_t mid);
ssize_t get_member_fullname(tid_t mid, char *buf, size_t bufsize);  // "struc.member"
struc_t *get_member_struc(const char *fullname);                    // structure of "struc.member"
struc_t *get_sptr(const member_t *mptr);  // structure type of a structure member
asize_t get_member_size(const member_t *mptr);
ssize_t get_member_cmt(tid_t mid, bool repeatable, char *buf, size_t bufsize);
bool set_member_cmt(member_t *mptr, const char *cmt, bool repeatable);
bool set_member_name(struc_t *sptr, ea_t offset, const char *name);
bool set_member_type(struc_t *sptr, ea_t offset, flags_t flag, const opinfo_t *mt, asize_t nbytes);
bool del_struc_member(struc_t *sptr, ea_t offset);
bool del_struc_members(struc_t *sptr, ea_t off1, ea_t off2);
bool retrieve_member_info(const member_t *mptr, opinfo_t *buf);
ea_t get_struc_first_offset(const struc_t *sptr);  // BADADDR when empty
ea_t get_struc_last_offset(const struc_t *sptr);
ea_t get_struc_next_offset(const struc_t *sptr, ea_t offset);  // next member start after offset
ea_t get_struc_prev_offset(const struc_t *sptr, ea_t offset);
ea_t get_max_offset(const struc_t *sptr);  // size for structures, member count for unions

// Member types (type strings of typeinf.hpp).
constexpr int SET_MEMTI_MAY_DESTROY = 0x0001;  // may destroy the members the new type overlaps
constexpr int SET_MEMTI_COMPATIBLE = 0x0002;   // only a type compatible with the current one
bool set_member_tinfo(til_t *til, struc_t *sptr, member_t *mptr, uval_t memoff, const type_t *type,
                      const p_list *fields, int flags);
bool get_member_tinfo(const member_t *mptr, qvector<uchar> *type, qvector<uchar> *fields);
// The member's type, or without one the type its data flags imply: _BYTE/_WORD/_DWORD/_QWORD
// (arrays of them when the member is longer), void * for a dword offset, char[N] for a
// string, float, double. False when the flags imply no type.
bool get_or_guess_member_tinfo(const member_t *mptr, std::basic_string<uchar> *type,
                               std::basic_string<uchar> *fields);
