// Netnodes: named and unnamed nodes with alt values, sup values and blobs per tag. Any
// number but BADNODE may carry values (addresses are netnodes too); writing to a number
// brings its node into existence.
#include <cstring>

#include "kernel/database.hpp"

namespace {

// Indexing the map makes the record when it is missing, so from here on the node exists even if
// the caller goes on to store nothing.
netnode_rec *writable(nodeidx_t num) {
  if (num == BADNODE) return nullptr;
  return &db().nodes[num];
}

// Not held to the identifier rules: the length without terminator must be under MAXNAMESIZE, and a
// zero byte inside is refused because readers of the C string would see the name cut short.
bool valid_node_name(const char *name, size_t namlen) {
  return name != nullptr && namlen != 0 && namlen < MAXNAMESIZE &&
         std::memchr(name, '\0', namlen) == nullptr;
}

// One kind of a node's values (alt, sup or blob), each kept under its (tag, index).
template <class Value>
using value_kind = std::map<node_key, Value> netnode_rec::*;

// The value under (tag, index), nullptr when the node or the value is absent.
template <class Value>
const Value *stored_value(nodeidx_t node, value_kind<Value> kind, char tag, nodeidx_t index) {
  const netnode_rec *n = find_node(node);
  if (n == nullptr) return nullptr;
  const std::map<node_key, Value> &values = n->*kind;
  auto it = values.find({tag, index});
  return it == values.end() ? nullptr : &it->second;
}

// True when a value was there to remove. The node is looked up rather than made, so deleting from
// an absent node does not bring it into existence.
template <class Value>
bool erase_value(nodeidx_t node, value_kind<Value> kind, char tag, nodeidx_t index) {
  netnode_rec *n = find_node(node);
  return n != nullptr && (n->*kind).erase({tag, index}) != 0;
}

// The index `it` stands at, BADNODE past the values of `tag`: the keys sort by tag first, so a
// walk over one tag ends where the next tag begins.
template <class Map>
nodeidx_t index_within_tag(const Map &values, typename Map::const_iterator it, char tag) {
  return it != values.end() && it->first.first == tag ? it->first.second : BADNODE;
}

// {tag, 0} is the lowest key a tag can have, so a value at index 0 is found too.
template <class Value>
nodeidx_t first_index(nodeidx_t node, value_kind<Value> kind, char tag) {
  const netnode_rec *n = find_node(node);
  if (n == nullptr) return BADNODE;
  const std::map<node_key, Value> &values = n->*kind;
  return index_within_tag(values, values.lower_bound({tag, 0}), tag);
}

// `cur` need not be present: with values at 2 and 7, both 2 and 5 lead to 7. A walk can therefore
// delete the value it stands on and go on from its index.
template <class Value>
nodeidx_t next_index(nodeidx_t node, value_kind<Value> kind, nodeidx_t cur, char tag) {
  const netnode_rec *n = find_node(node);
  if (n == nullptr) return BADNODE;
  const std::map<node_key, Value> &values = n->*kind;
  return index_within_tag(values, values.upper_bound({tag, cur}), tag);
}

// namlen 0 asks for the length of a zero-terminated string; a null name has length 0 whatever
// namlen says.
size_t name_length(const char *name, size_t namlen) {
  return name == nullptr ? 0 : (namlen == 0 ? std::strlen(name) : namlen);
}

}  // namespace

// Looks among the node names first, then among the address names, and makes a node only when both
// fail and `create` is set. BADNODE means a bad name, a name not found, or no number left.
nodeidx_t netnode_check(const char *name, size_t namlen, bool create) {
  namlen = name_length(name, namlen);
  if (!valid_node_name(name, namlen)) return BADNODE;
  qstring key(name, namlen);
  database &d = db();
  auto it = d.node_names.find(key);
  if (it != d.node_names.end()) return it->second;
  // An address name names the address's netnode.
  if (auto label = d.name_index.find(key); label != d.name_index.end()) return label->second;
  if (!create) return BADNODE;
  nodeidx_t num = allocate_node_number();
  if (num == BADNODE) return BADNODE;
  // The record and the index are written together: kill and rename find the index entry through
  // the name in the record.
  d.nodes[num].name = key;
  d.node_names[key] = num;
  return num;
}

// Succeeds for a name already in use as well, and then stands for that node. On failure the object
// keeps its old number.
bool netnode::create(const char *name, size_t namlen) {
  nodeidx_t num = netnode_check(name, namlen, true);
  if (num == BADNODE) return false;
  netnodenumber = num;
  return true;
}

// Unlike the named form, a failure leaves the object holding BADNODE.
bool netnode::create() {
  netnodenumber = allocate_node_number();
  return netnodenumber != BADNODE;
}

// The index entry goes first, while the record still holds the name that is its key. The values go
// with the record.
void netnode::kill() {
  database &d = db();
  auto it = d.nodes.find(netnodenumber);
  if (it == d.nodes.end()) return;
  if (!it->second.name.empty()) d.node_names.erase(it->second.name);
  d.nodes.erase(it);
}

bool netnode::exists() const { return find_node(netnodenumber) != nullptr; }

// Returns the full length even when the copy was cut, so a null buffer serves to ask for the
// length; -1 without a node or a name.
ssize_t netnode::name(char *buf, size_t bufsize) const {
  const netnode_rec *n = find_node(netnodenumber);
  if (n == nullptr || n->name.empty()) return -1;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, n->name.c_str(), bufsize);
  return ssize_t(n->name.size());
}

// An empty or null name takes the node's name away. The checks come before the first change to a
// name, so a refused rename leaves the old one in place; the node's own current name is accepted.
bool netnode::rename(const char *newname, size_t namlen) {
  namlen = name_length(newname, namlen);
  netnode_rec *n = writable(netnodenumber);
  if (n == nullptr || (namlen != 0 && !valid_node_name(newname, namlen))) return false;
  database &d = db();
  qstring key(newname != nullptr ? newname : "", namlen);
  auto owner = d.node_names.find(key);
  if (!key.empty() && owner != d.node_names.end() && owner->second != netnodenumber) return false;
  // An address name belongs to the address's netnode.
  if (auto label = d.name_index.find(key);
      label != d.name_index.end() && label->second != netnodenumber)
    return false;
  // Erase before insert: when the new name equals the old one, the other order would remove the
  // entry just written.
  if (!n->name.empty()) d.node_names.erase(n->name);
  n->name = key;
  if (!key.empty()) d.node_names[key] = netnodenumber;
  return true;
}

nodeidx_t netnode::altval(nodeidx_t alt, char tag) const {
  const nodeidx_t *value = stored_value(netnodenumber, &netnode_rec::alts, tag, alt);
  return value == nullptr ? 0 : *value;
}

// 0 is what an absent value reads as, so storing 0 removes the value.
bool netnode::altset(nodeidx_t alt, nodeidx_t value, char tag) {
  netnode_rec *n = writable(netnodenumber);
  if (n == nullptr) return false;
  if (value == 0)
    n->alts.erase({tag, alt});
  else
    n->alts[{tag, alt}] = value;
  return true;
}

// False when nothing was stored, whereas altset with 0 returns true either way.
bool netnode::altdel(nodeidx_t alt, char tag) {
  return erase_value(netnodenumber, &netnode_rec::alts, tag, alt);
}

nodeidx_t netnode::alt1st(char tag) const {
  return first_index(netnodenumber, &netnode_rec::alts, tag);
}

nodeidx_t netnode::altnxt(nodeidx_t cur, char tag) const {
  return next_index(netnodenumber, &netnode_rec::alts, cur, tag);
}

// Goes just past the last key of `tag` and steps back one. At the beginning there is nothing to
// step back to; otherwise the step may land on a smaller tag, which index_within_tag turns into
// BADNODE.
nodeidx_t netnode::altlast(char tag) const {
  const netnode_rec *n = find_node(netnodenumber);
  if (n == nullptr) return BADNODE;
  auto it = n->alts.upper_bound({tag, BADNODE});
  if (it == n->alts.begin()) return BADNODE;
  return index_within_tag(n->alts, --it, tag);
}

// Copies raw bytes with no terminator added and returns the stored size, so a result above bufsize
// means the copy was cut.
ssize_t netnode::supval(nodeidx_t alt, void *buf, size_t bufsize, char tag) const {
  const std::vector<uchar> *value = stored_value(netnodenumber, &netnode_rec::sups, tag, alt);
  if (value == nullptr) return -1;
  const std::vector<uchar> &v = *value;
  if (buf != nullptr && bufsize > 0)
    std::memcpy(buf, v.data(), v.size() < bufsize ? v.size() : bufsize);
  return ssize_t(v.size());
}

// Reads the value as a string that ends at its first zero byte or at the end of the value, and
// returns that length uncut.
ssize_t netnode::supstr(nodeidx_t alt, char *buf, size_t bufsize, char tag) const {
  const std::vector<uchar> *value = stored_value(netnodenumber, &netnode_rec::sups, tag, alt);
  if (value == nullptr) return -1;
  const std::vector<uchar> &v = *value;
  size_t len = 0;
  while (len < v.size() && v[len] != 0) ++len;
  if (buf != nullptr && bufsize > 0) {
    // One byte is kept for the terminator: "abc" into a buffer of 3 copies "ab" and the zero, and
    // 3 is returned.
    size_t n_copy = len < bufsize ? len : bufsize - 1;
    std::memcpy(buf, v.data(), n_copy);
    buf[n_copy] = '\0';
  }
  return ssize_t(len);
}

// length 0: a zero-terminated string, stored with its terminator.
bool netnode::supset(nodeidx_t alt, const void *value, size_t length, char tag) {
  netnode_rec *n = writable(netnodenumber);
  if (n == nullptr || value == nullptr) return false;
  const uchar *p = static_cast<const uchar *>(value);
  // "abc" is stored as 4 bytes, and the terminator counts towards MAXSPECSIZE.
  if (length == 0) length = std::strlen(static_cast<const char *>(value)) + 1;
  if (length > MAXSPECSIZE) return false;
  n->sups[{tag, alt}].assign(p, p + length);
  return true;
}

bool netnode::supdel(nodeidx_t alt, char tag) {
  return erase_value(netnodenumber, &netnode_rec::sups, tag, alt);
}

nodeidx_t netnode::sup1st(char tag) const {
  return first_index(netnodenumber, &netnode_rec::sups, tag);
}

nodeidx_t netnode::supnxt(nodeidx_t cur, char tag) const {
  return next_index(netnodenumber, &netnode_rec::sups, cur, tag);
}

size_t netnode::blobsize(nodeidx_t start, char tag) {
  const std::vector<uchar> *blob = stored_value(netnodenumber, &netnode_rec::blobs, tag, start);
  return blob == nullptr ? 0 : blob->size();
}

// With a null `buf` the result is allocated by qalloc and belongs to the caller, to be released
// with qfree. Otherwise *bufsize must give the room in `buf`. On success *bufsize becomes the full
// blob size: 10 bytes read into a buffer of 4 copy 4 and report 10.
void *netnode::getblob(void *buf, size_t *bufsize, nodeidx_t start, char tag) {
  const std::vector<uchar> *blob = stored_value(netnodenumber, &netnode_rec::blobs, tag, start);
  if (blob == nullptr || blob->empty()) return nullptr;
  const std::vector<uchar> &v = *blob;
  size_t room = v.size();
  if (buf == nullptr) {
    buf = qalloc(v.size());
    if (buf == nullptr) return nullptr;
  } else {
    if (bufsize == nullptr) return nullptr;
    room = *bufsize < v.size() ? *bufsize : v.size();
  }
  std::memcpy(buf, v.data(), room);
  if (bufsize != nullptr) *bufsize = v.size();
  return buf;
}

// Size 0 removes the blob, so an empty blob and an absent one read alike. An existing blob is
// replaced whole.
bool netnode::setblob(const void *buf, size_t size, nodeidx_t start, char tag) {
  netnode_rec *n = writable(netnodenumber);
  if (n == nullptr || (buf == nullptr && size != 0)) return false;
  if (size == 0) {
    n->blobs.erase({tag, start});
    return true;
  }
  const uchar *p = static_cast<const uchar *>(buf);
  n->blobs[{tag, start}].assign(p, p + size);
  return true;
}

int netnode::delblob(nodeidx_t start, char tag) {
  return erase_value(netnodenumber, &netnode_rec::blobs, tag, start) ? 1 : 0;
}
