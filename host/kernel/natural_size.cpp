/*
 * Turns the kind bits of a flag into a byte count; the structure kind alone looks at `tid`, and
 * takes its size from the structure list.
 */
#include "kernel/natural_size.hpp"

#include "struct.hpp"

asize_t natural_data_size(flags_t dataflag, tid_t tid) {
  switch (dataflag & DT_TYPE) {
    case FF_BYTE:
      return 1;
    case FF_WORD:
      return 2;
    case FF_DWRD:
    case FF_FLOAT:
      return 4;
    case FF_QWRD:
    case FF_DOUBLE:
      return 8;
    case FF_TBYT:
      return 10;
    case FF_OWRD:
      return 16;
    case FF_STRU:
      return tid == BADADDR ? 0 : get_struc_size(tid);
    default:
      return 0;
  }
}
