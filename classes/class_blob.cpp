#include "classes/class_blob.hpp"

#include <algorithm>

namespace {

// Room for the longest form of either encoder, whatever margin it keeps before `end`.
constexpr size_t scratch_size = 16;

void append_dd(class_blob_t *blob, uint32 x) {
  uchar scratch[scratch_size];
  uchar *end = pack_dd(scratch, scratch + scratch_size, x);
  blob->insert(blob->end(), scratch, end);
}

void append_dw(class_blob_t *blob, ushort x) {
  uchar scratch[scratch_size];
  uchar *end = pack_dw(scratch, scratch + scratch_size, x);
  blob->insert(blob->end(), scratch, end);
}

void append_list(class_blob_t *blob, const qvector<uint32> &values) {
  append_dw(blob, ushort(values.size()));
  uint32 previous = 0;
  for (uint32 v : values) {
    append_dd(blob, v - previous);
    previous = v;
  }
}

// Reads the items of a blob one by one. The host's decoders read a value cut off by the end
// of the blob as 0, and accept forms their encoders never write; a value counts as read only
// when packing it again gives exactly the bytes it was read from.
class blob_reader_t {
 public:
  blob_reader_t(const uchar *bytes, size_t size) : ptr_(bytes), end_(bytes + size) {}

  bool ok() const { return ok_; }
  bool at_end() const { return ptr_ == end_; }
  size_t left() const { return size_t(end_ - ptr_); }

  uint32 dd() {
    return read([](const uchar **p, const uchar *e) { return unpack_dd(p, e); },
                [](uchar *p, uchar *e, uint32 x) { return pack_dd(p, e, x); });
  }
  ushort dw() {
    return ushort(read([](const uchar **p, const uchar *e) { return uint32(unpack_dw(p, e)); },
                       [](uchar *p, uchar *e, uint32 x) { return pack_dw(p, e, ushort(x)); }));
  }

  // A count followed by that many delta-encoded values.
  bool list(qvector<uint32> *values) {
    ushort count = dw();
    if (!ok_) return false;
    // Every value takes at least one byte: a count beyond what is left is damage, and must
    // not make us reserve room for it.
    if (count > left()) return ok_ = false;
    values->reserve(count);
    uint32 sum = 0;
    for (ushort i = 0; i < count && ok_; ++i) {
      sum += dd();
      values->push_back(sum);
    }
    return ok_;
  }

 private:
  template <class unpack_t, class pack_t>
  uint32 read(unpack_t unpack, pack_t pack) {
    if (!ok_ || ptr_ >= end_) {
      ok_ = false;
      return 0;
    }
    const uchar *start = ptr_;
    uint32 x = unpack(&ptr_, end_);
    uchar again[scratch_size];
    uchar *again_end = pack(again, again + scratch_size, x);
    if (again_end - again != ptr_ - start || !std::equal(start, ptr_, again)) ok_ = false;
    return x;
  }

  const uchar *ptr_;
  const uchar *end_;
  bool ok_ = true;
};

}  // namespace

bool encode_class_blob(const class_info_t &ci, class_blob_t *blob) {
  if (ci.functions.size() > max_class_list_entries || ci.parents.size() > max_class_list_entries)
    return false;
  class_blob_t bytes;
  append_dd(&bytes, ci.vtable);
  append_dd(&bytes, ci.reserved);
  append_list(&bytes, ci.functions);
  append_list(&bytes, ci.parents);
  *blob = std::move(bytes);
  return true;
}

bool decode_class_blob(const uchar *bytes, size_t size, class_info_t *ci) {
  if (bytes == nullptr) return false;
  blob_reader_t reader(bytes, size);
  class_info_t read;
  read.vtable = reader.dd();
  read.reserved = reader.dd();
  if (!reader.list(&read.functions) || !reader.list(&read.parents) || !reader.at_end())
    return false;
  ci->vtable = read.vtable;
  ci->reserved = read.reserved;
  ci->functions = std::move(read.functions);
  ci->parents = std::move(read.parents);
  return true;
}
