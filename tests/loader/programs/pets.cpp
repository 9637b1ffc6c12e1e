// A small C++ shared library for the importer's tests: exported classes with virtual
// functions, an exported function the library calls itself (through its own PLT), and
// calls of the C++ runtime.
#include <cstdio>
#include <cstring>

struct pet {
  virtual ~pet();
  virtual int feed(int grams);
  int weight = 3;
};

struct cat : pet {
  int feed(int grams) override;
  char name[8] = "tom";
};

pet::~pet() {}
int pet::feed(int grams) { return weight += grams; }
int cat::feed(int grams) { return pet::feed(grams / 2) + int(std::strlen(name)); }

extern "C" int pets_count(int n) { return n > 0 ? n : 0; }

extern "C" pet *pets_adopt(int which) {
  pet *p = which ? new cat : new pet;
  std::printf("adopted %d\n", pets_count(which));
  return p;
}
