// The type a member has or, without one, the type its data flags imply: what a disassembler
// shows for an untyped member (_DWORD, an array of _BYTE for a filler, char[] for a string).
#include "struct.hpp"
#include "typeinf.hpp"

namespace {

// The untyped or basic element type of a data flag, empty when the flags imply none.
qtype element_type(flags_t flag, asize_t *element_size) {
  type_t t = 0;
  switch (flag & DT_TYPE) {
    case FF_BYTE:
      t = BT_UNK_BYTE, *element_size = 1;
      break;
    case FF_WORD:
      t = BT_UNK_WORD, *element_size = 2;
      break;
    case FF_DWRD:
      t = BT_UNK_DWORD, *element_size = 4;
      break;
    case FF_QWRD:
      t = BT_UNK_QWORD, *element_size = 8;
      break;
    case FF_OWRD:
      t = BT_UNK_OWORD, *element_size = 16;
      break;
    case FF_FLOAT:
      t = BTF_FLOAT, *element_size = 4;
      break;
    case FF_DOUBLE:
      t = BTF_DOUBLE, *element_size = 8;
      break;
    case FF_ASCI:
      t = BTF_CHAR, *element_size = 1;
      break;
    default:
      return {};
  }
  // A dword offset points somewhere: a pointer rather than a number.
  if ((flag & DT_TYPE) == FF_DWRD && isOff0(flag)) return make_ptr_type((const type_t *)"\x01");
  return qtype(1, t);
}

}  // namespace

bool get_or_guess_member_tinfo(const member_t *mptr, qtype *type, qtype *fields) {
  if (mptr == nullptr) return false;
  qvector<uchar> t, f;
  if (get_member_tinfo(mptr, &t, &f)) {
    if (type != nullptr) type->assign(t.begin(), t.end());
    if (fields != nullptr) fields->assign(f.begin(), f.end());
    return true;
  }
  if (!isData(mptr->flag)) return false;
  asize_t element_size = 0;
  qtype guess = element_type(mptr->flag, &element_size);
  asize_t size = get_member_size(mptr);
  if (guess.empty() || size == 0 || size % element_size != 0) return false;
  if (size != element_size || isASCII(mptr->flag))
    guess = make_array_type(guess.c_str(), uint32(size / element_size));
  if (type != nullptr) *type = guess;
  if (fields != nullptr) fields->clear();
  return true;
}
