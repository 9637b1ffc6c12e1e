// A small C++ program for the importer's tests: multiple and virtual inheritance, virtual
// calls, a switch that compiles to a jump table, and an error path that -O2 moves to a
// .cold part of its function. rebuild_binaries.sh makes the committed builds the golden
// sessions open; the loader's tests build their own.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

struct animal {
  virtual ~animal() {}
  virtual int legs() const = 0;
  virtual const char *sound() const { return "..."; }
  int age = 1;
};

struct swimmer {
  virtual ~swimmer() {}
  virtual int depth() const { return 10; }
  int fins = 2;
};

struct duck : animal, swimmer {
  duck();
  int legs() const override { return 2; }
  const char *sound() const override { return "quack"; }
  int depth() const override { return 1; }
};

// Out of line and not inlined, so that the stripped build keeps a constructor that stores
// both of duck's table pointers.
__attribute__((noinline)) duck::duck() {}

struct creature {
  virtual ~creature() {}
  virtual int kind() const { return 0; }
  int id = 7;
};

struct walker : virtual creature {
  int kind() const override { return 1; }
  int steps = 3;
};

struct flyer : virtual creature {
  virtual int wings() const { return 2; }
  int height = 4;
};

struct griffin : walker, flyer {
  int kind() const override { return 3; }
  int wings() const override { return 4; }
};

__attribute__((noinline)) int describe(int code) {
  switch (code) {
    case 0:
      return std::printf("zero\n");
    case 1:
      return std::printf("one %d\n", code);
    case 2:
      return std::puts("two");
    case 3:
      return std::printf("three %x\n", code);
    case 4:
      return std::puts("four");
    case 5:
      return std::printf("five %u\n", code);
    default:
      return -1;
  }
}

__attribute__((noinline)) int checked(int n) {
  if (__builtin_expect(n > 1000, 0)) throw std::runtime_error("too many");
  return n * 3;
}

int main(int argc, char **argv) {
  animal *a = new duck;
  swimmer *s = new duck;
  creature *c = argc > 2 ? static_cast<creature *>(new griffin) : new walker;
  flyer *f = new griffin;
  int total = a->legs() + s->depth() + c->kind() + f->wings() + describe(argc);
  std::printf("%s %d\n", a->sound(), total);
  try {
    total += checked(argc > 1 ? std::atoi(argv[1]) : 0);
  } catch (const std::exception &e) {
    std::puts(e.what());
  }
  delete a;
  delete s;
  delete c;
  delete f;
  return total & 0xFF;
}
