// dispatch_demo: a small 32-bit program whose compiled form is the material for recovering
// classes. It has a five-level chain of polymorphic classes (one .. five), a class that embeds
// objects of the chain (three), and a structure with two bases, one of them polymorphic
// (derived). It prints twelve fixed lines and ignores its command line.
//
// It is built optimised (-O2), and the optimiser would otherwise erase exactly what the
// program is for: knowing the dynamic type of `new five`, it would replace the virtual calls
// by the constants 4, 44, 444 and inline the whole construction. Two things stop it, and
// nothing else is changed:
//  - the constructors are out of line (NOINLINE), so each one stores its own table pointer at
//    its offsets and calls its bases' and members' constructors;
//  - main hands each new object on through `opaque`, an empty assembler statement that the
//    optimiser cannot see through, so at the call sites it knows only the static type of the
//    pointer and must call through the table.
#include <cstdio>
#include <cstring>

#define NOINLINE __attribute__((noinline))

class one {
 public:
  NOINLINE one() { n = 5; }
  virtual ~one() { printf("destruct one\n"); }
  virtual int f1() { return 1; }
  int n;
};

class two : public one {
 public:
  NOINLINE two() {}
  ~two() override { printf("destruct two\n"); }
  int f1() override { return 2; }
  virtual int f2() { return 22; }
};

class three : public two {
 public:
  NOINLINE three() {
    memset(spaces, ' ', sizeof(spaces));
    x3 = 0;
    y3 = 0;
  }
  ~three() override { printf("destruct three\n"); }
  int f1() override { return 3; }
  int f2() override { return 33; }
  virtual int f3() { return 333; }
  one inner_one;
  two inner_two;
  char spaces[80];
  int x3;
  int y3;
};

class four : public three {
 public:
  NOINLINE four() {
    x4 = 0;
    y4 = 0;
    memset(marks, '!', sizeof(marks));
    z4 = 0;
  }
  ~four() override { printf("destruct four\n"); }
  int f1() override { return 4; }
  int f2() override { return 44; }
  int f3() override { return 444; }
  int x4;
  int y4;
  char marks[80];
  int z4;
};

class five : public four {
 public:
  NOINLINE five() {}
};

struct base {
  virtual void show() { printf("%d\n", value); }
  virtual void show2() { printf("%d\n", value); }
  int value;
};

struct offset {
  char bytes[12];
};

struct derived : offset, base {
  NOINLINE derived() {}
  void show() override { printf("%d\n", value); }
  int own;
};

static_assert(sizeof(void *) != 4 || sizeof(four) == 204, "four is 204 bytes in a 32-bit build");
static_assert(sizeof(void *) != 4 || sizeof(derived) == 24,
              "derived is 24 bytes in a 32-bit build");

// Returns `object` as a pointer the optimiser knows nothing about.
template <typename T>
static T *opaque(T *object) {
  asm volatile("" : "+r"(object));
  return object;
}

int main(int, char **) {
  five *object = opaque(new five);
  printf("%d\n", object->f1());
  printf("%d\n", object->f2());
  printf("%d\n", object->f3());
  delete object;

  derived *d = opaque(new derived);
  d->own = 5;
  d->value = 5;
  d->bytes[5] = 5;
  d->bytes[0] = 0;
  d->bytes[9] = 9;
  d->show();
  d->show2();
  return 0;
}
