/* Structures that refer to each other by pointer, so Shape is declared ahead of its table. */
struct Shape;
struct Shape_VT_ {
  int(__thiscall *area)(struct Shape *);
  void(__thiscall *dtor)(struct Shape *, int);
};
struct Shape {
  struct Shape_VT_ *vtbl;
  int id;
  unsigned short w, h;
  char name[16];
};
union Value {
  int i;
  float f;
  char *s;
  struct Shape *shape;
};
typedef struct Shape *PShape;
#pragma pack(push, 1)
/* Packing of 1 puts i at offset 1. */
struct Packed {
  char c;
  int i;
};
#pragma pack(pop)
