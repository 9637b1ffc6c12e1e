// The bytes a class record is stored as, in the blob 'm' of the class structure's netnode:
//   vtable (pack_dd), reserved (pack_dd),
//   function count (pack_dw), each function as its difference from the one before (pack_dd),
//   parent count (pack_dw), each parent delta-encoded the same way (pack_dd).
// The first difference is taken from 0; differences wrap modulo 2^32.
#pragma once
#include "classes/class_info.hpp"

typedef qvector<uchar> class_blob_t;

// The blob of the record. False (and *blob untouched) when a list is longer than a 16-bit
// count can say: such a record cannot be stored without losing entries.
bool encode_class_blob(const class_info_t &ci, class_blob_t *blob);

// Reads a blob back into vtable, reserved, functions and parents (tid is left alone). Exactly
// what encode_class_blob writes is accepted: a blob that ends inside an item, has bytes after
// the parents, or holds a value in a form the encoder never writes is damaged, and false is
// returned with *ci untouched.
bool decode_class_blob(const uchar *bytes, size_t size, class_info_t *ci);
