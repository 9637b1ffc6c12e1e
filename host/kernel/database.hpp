// The state of one open database, shared privately by the kernel, the types and the loaders.
// Everything the public API reads or changes lives here, so that a loader can build a whole
// database aside and install it only when it is complete (swap_database).
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "auto.hpp"
#include "bytes.hpp"
#include "funcs.hpp"
#include "ida.hpp"
#include "kernel/func_table.hpp"
#include "kernel/member_name_index.hpp"
#include "netnode.hpp"
#include "segment.hpp"
#include "struct.hpp"
#include "typeinf.hpp"
#include "types/til.hpp"

// A segment with its per-byte flags; the low byte of a flag word is the byte's value and
// FF_IVL says whether it has one.
struct segment_rec {
  segment_t seg;
  std::vector<flags_t> flags;  // seg.size() entries
};

struct xref_rec {
  uchar type = 0;
  bool iscode = false;
  bool user = false;
  bool alt_call = false;  // added by the processor module from its alternate-call netnode
};

// What few members carry: comments and a type of their own.
struct member_notes {
  qstring cmt;
  qstring rpt_cmt;
  qtype type;  // empty: no type information
  qtype fields;
};

// What a member carries besides the member_t the API hands out.
struct member_rec {
  qstring name;
  opinfo_t opinfo;  // tid of structure members, refinfo of offsets, strtype of strings
  // Made at the first comment or type given: most members have neither, and a small record
  // keeps the memory a structure of many members moves as it grows small too.
  std::unique_ptr<member_notes> notes;
  const member_notes &read_notes() const {
    static const member_notes none;
    return notes != nullptr ? *notes : none;
  }
  member_notes &write_notes() {
    if (notes == nullptr) notes = std::make_unique<member_notes>();
    return *notes;
  }
  void clear_type() {
    if (notes == nullptr) return;
    notes->type.clear();
    notes->fields.clear();
  }
};

// A structure; its name is the name of its netnode (id). `members` of the struc_t base
// points into mems, kept sorted by offset; info[i] belongs to mems[i].
struct struc_rec : public struc_t {
  std::vector<member_t> mems;
  std::vector<member_rec> info;
  qstring cmt;
  qstring rpt_cmt;
  // The size the structure was declared with (its type's sizeof, trailing padding included),
  // 0 when none: the structure is never shorter than this, however short its members are. A
  // member past it grows the structure; deleting the member that ends exactly there gives the
  // declared size up (as undefining the last field shrinks a structure in IDA), deleting one
  // that ends inside the padding keeps it.
  asize_t declared_size = 0;
  // Member name -> member id, made once the structure has grown past a few members and kept
  // up to date from then on by every change of a member name (null until then): the name
  // check of adding or renaming a member looks the name up instead of walking every member.
  std::unique_ptr<member_name_index> member_names;
  mutable asize_t known_extent = 0;
  mutable bool extent_known = false;
  // A union's members all start at 0, so its size is the furthest end among them: remembered
  // here between changes, so that adding members one by one does not walk them all each time.
  // Adding a member extends it; every other change of a member's end forgets it.
  asize_t members_extent() const {
    if (!extent_known) {
      known_extent = 0;
      for (const member_t &m : mems) known_extent = std::max(known_extent, m.eoff);
      extent_known = true;
    }
    return known_extent;
  }
  void member_added(asize_t end) {
    if (extent_known) known_extent = std::max(known_extent, end);
  }
  void extents_changed() { extent_known = false; }
  void sync() {
    members = mems.empty() ? nullptr : mems.data();
    memqty = mems.size();
  }
};

typedef std::pair<char, nodeidx_t> node_key;  // (tag, index)
struct netnode_rec {
  qstring name;  // empty for unnamed netnodes
  std::map<node_key, nodeidx_t> alts;
  std::map<node_key, std::vector<uchar>> sups;
  std::map<node_key, std::vector<uchar>> blobs;
};

struct analysis_request {
  ea_t start;
  ea_t end;
  atype_t type;
};

// First number handed out for netnodes (structures, members and unnamed netnodes): well
// above every address a 32-bit program of ours is loaded at.
constexpr nodeidx_t FIRST_NODE_NUMBER = 0xFF000000u;

struct database {
  database();
  ~database();

  qstring path;  // file the database was opened from or last saved to ("" for new ones)
  bool open = false;
  bool silent = false;  // no notifications while a loader builds the database

  // Database information and processor; live in the globals `inf` and `ph` while this
  // database is current, kept here while it is not.
  idainfo saved_inf;
  processor_t saved_ph;

  std::vector<std::unique_ptr<segment_rec>> segments;  // sorted by start address
  std::map<ea_t, opinfo_t> item_opinfo;                // operand information of data heads
  // Index of the segment the last lookup found: walks over bytes stay in one segment for
  // long runs, and the index is checked against the segment before it is trusted.
  size_t last_segment = 0;

  std::map<ea_t, qstring> names;                 // user names
  std::set<ea_t> local_names;                    // user names local to their function
  std::unordered_map<qstring, ea_t> name_index;  // user name -> address
  std::map<ea_t, qstring> cmts;                  // regular comments
  std::map<ea_t, qstring> rpt_cmts;              // repeatable comments

  func_table funcs;
  tail_table func_tails;

  std::map<std::pair<ea_t, ea_t>, xref_rec> xrefs_to;  // (to, from)
  std::set<std::pair<ea_t, ea_t>> xrefs_from;          // (from, to)

  std::vector<struc_rec *> struc_order;  // structures by index
  std::unordered_map<tid_t, std::unique_ptr<struc_rec>> strucs;
  std::unordered_map<tid_t, uval_t> struc_index;  // id -> index in struc_order
  std::unordered_map<tid_t, tid_t> member_owner;  // member id -> structure id
  // structure id -> ids of the members that embed it
  std::unordered_map<tid_t, std::set<tid_t>> embedders;

  std::map<nodeidx_t, netnode_rec> nodes;
  std::map<qstring, nodeidx_t> node_names;
  nodeidx_t next_node = FIRST_NODE_NUMBER;

  // Segment registers: register -> change point -> value, valid to the end of the segment
  // of the change point or to the next change point.
  std::map<int, std::map<ea_t, sel_t>> sregs;

  std::vector<analysis_request> queue;
  ea_t display_ea = BADADDR;

  // Type information of addresses: (type, fields).
  std::map<ea_t, std::pair<qtype, qtype>> tinfo;
  // Pseudocode source of functions by start address.
  std::map<ea_t, qstring> pseudocode;
  std::unique_ptr<til_t> til;
};

// The current database (there is always one, possibly empty and not open).
database &db();
// Installs `next` as the current database and returns the previous one; `inf`, `ph` and
// `idati` follow the current database.
std::unique_ptr<database> swap_database(std::unique_ptr<database> next);

// Internal helpers shared inside the kernel.
segment_rec *find_segment_rec(ea_t ea);
flags_t *flag_slot(ea_t ea);  // nullptr outside every segment
// A fresh number in the netnode space, with an empty netnode under it; `make_node` false
// leaves the number bare (member ids are numbers only, kept in use by member_owner).
nodeidx_t allocate_node_number(bool make_node = true);
netnode_rec *find_node(nodeidx_t num);
// Structures and members with given ids (BADADDR: a fresh one), as the database loader
// restores them; `listed` false creates a structure outside the list (function frames).
// A listed structure gets its local type (its mirror): at a fresh ordinal when `ordinal` is
// 0, else at that ordinal, which is free (database files) or holds the type of the same name
// the structure is imported from (the importer makes it the mirror, til_t::adopt, once the
// structure is complete). Fails when the name is taken by another local type.
tid_t create_struc(uval_t idx, const char *name, bool is_union, tid_t id, bool listed,
                   uint32 ordinal = 0);
// Every change of a structure's name, members or member types goes through here, so that
// the local types made from structures are made again when next read.
void structures_changed();
struc_error_t create_struc_member(struc_t *sptr, const char *name, ea_t offset, flags_t flag,
                                  const opinfo_t *mt, asize_t nbytes, tid_t id);
struc_rec *find_struc_rec(tid_t id);
// Keeps the structure at least `size` bytes long (0: as long as its members), as its type
// declares it; the importer and the database loader give it.
bool set_struc_declared_size(struc_t *sptr, asize_t size);
member_rec *find_member_rec(const member_t *mptr);
// What get_member_tinfo gives, as type strings: the member's type and field names.
bool member_type_bytes(const member_t *mptr, qtype *type, qtype *fields);
// Embedded structures (struct_embedding.cpp). The index of the members that embed a
// structure follows every member that gets or loses a structure type.
void note_embedding(const member_t &m, const opinfo_t &oi);
void forget_embedding(const member_t &m, const opinfo_t &oi);
bool is_embedded(tid_t id);
// Whether embedding `inner` in `outer` would make `outer` contain itself.
bool would_contain_itself(tid_t outer, tid_t inner);
// Before a change that gives the structure new_size: whether the members embedding it (and
// the structures holding them, outwards) can follow.
bool embedders_can_follow(const struc_t *sptr, asize_t new_size);
// After a change of the structure's size from old_size: the embedding members follow.
void embedders_follow(struc_t *sptr, asize_t old_size);
// Before a structure is deleted: the members embedding it become bytes of their size.
void unembed(tid_t id);
// The structure's size once its member i ends at `end`; `last`: no member follows it then
// (a destructive retype deletes those it comes to overlap).
asize_t size_with_member_end(const struc_rec *s, size_t i, ea_t end, bool last);
// Data flags, operand information and size that represent a type in a structure member.
bool member_flags_of_type(const til_t *til, const type_t *type, flags_t *flag, opinfo_t *mt,
                          asize_t *size);

// Recomputes FF_REF and the dummy-name bit FF_LABL of an address after its references,
// function start or user name changed.
void refresh_label(ea_t ea);
// Sets the dummy-name bit FF_LABL of a byte from its other bits, after its class or function
// start changed: FF_REF and FF_NAME say whether it is referenced and named, as every change
// of references and names keeps them current through refresh_label.
void relabel(flags_t *f);
// Creates the netnodes the processor module owns: "$ vmm functions" always (the x86 module
// has it in every database), " $arm" or "$ mips" for those processors.
void create_processor_nodes();
// Fires a database (HT_IDB) notification (not while the database is silent).
void notify_idb(int code, ...);
