// Instruction decoding by the processor module (x86, 32-bit): decode_insn fills `cmd` with the
// instruction at an address of the database, its kind and its operands.
#pragma once
#include "pro.hpp"

// Operand kinds.
enum optype_t : uchar {
  o_void = 0,    // no operand
  o_reg = 1,     // a general register: reg
  o_mem = 2,     // memory at a constant address: addr
  o_phrase = 3,  // memory at [phrase (+ index)]
  o_displ = 4,   // memory at [phrase (+ index) + addr]
  o_imm = 5,     // an immediate: value
  o_far = 6,     // a far branch target: addr
  o_near = 7,    // a near branch target: addr
};

// Operand sizes.
constexpr char dt_byte = 0;
constexpr char dt_word = 1;
constexpr char dt_dword = 2;

// The general registers, numbered as the encoding does.
enum RegNo : ushort { R_ax, R_cx, R_dx, R_bx, R_sp, R_bp, R_si, R_di, R_none = 0xFFFF };

// Instruction kinds the module tells apart; every other instruction decodes as NN_null.
enum : ushort {
  NN_null = 0,
  NN_add,
  NN_and,
  NN_call,    // direct call
  NN_callni,  // call through a register or memory
  NN_cmp,
  NN_dec,
  NN_inc,
  NN_ja,
  NN_jae,
  NN_jb,
  NN_jbe,
  NN_jcxz,
  NN_jecxz,
  NN_jg,
  NN_jge,
  NN_jl,
  NN_jle,
  NN_jno,
  NN_jnp,
  NN_jns,
  NN_jnz,
  NN_jo,
  NN_jp,
  NN_js,
  NN_jz,
  NN_jmp,    // direct jump
  NN_jmpni,  // jump through a register or memory
  NN_lea,
  NN_leave,
  NN_mov,
  NN_movsx,
  NN_movzx,
  NN_nop,
  NN_or,
  NN_pop,
  NN_push,
  NN_retn,
  NN_sub,
  NN_test,
  NN_xor,
  NN_last,
};

struct op_t {
  uchar n = 0;  // operand number, destination first
  optype_t type = o_void;
  char dtyp = dt_dword;
  union {
    ushort reg;     // o_reg
    ushort phrase;  // o_phrase, o_displ: the base register, R_none for none
  };
  // o_phrase, o_displ: specflag1 is 1 when an index register is used, specflag2 that register
  // and specflag3 its scale (1, 2, 4, 8).
  char specflag1 = 0;
  ushort specflag2 = R_none;
  char specflag3 = 0;
  uval_t value = 0;  // o_imm
  ea_t addr = 0;     // o_mem, o_displ (the displacement), o_near, o_far
  op_t() : reg(R_none) {}
};

constexpr int UA_MAXOP = 6;

struct insn_t {
  ea_t ea = BADADDR;
  ushort itype = NN_null;
  ushort size = 0;
  op_t Operands[UA_MAXOP];
};

// The instruction decode_insn read last.
extern insn_t cmd;

// Decodes the instruction at ea into cmd; its length, 0 when the bytes there are no
// instruction (cmd is then cleared).
int decode_insn(ea_t ea);
