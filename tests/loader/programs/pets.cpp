// A small C++ shared library for the importer's tests: exported classes with virtual
// functions, an exported function the library calls itself (through its own PLT), an
// indirect function, and calls of the C++ runtime.
#include <cstdio>
#include <cstdlib>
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

// An indirect function: the dynamic linker asks the resolver which body to use, and the
// library's own calls go through a PLT entry with an IRELATIVE relocation.
static int purr_quietly(int n) { return n; }
static int purr_loudly(int n) { return n * 2; }
extern "C" int (*pets_pick_purr())(int) {
  return std::getenv("PETS_LOUD") ? purr_loudly : purr_quietly;
}
static int purr(int n) __attribute__((ifunc("pets_pick_purr")));

extern "C" pet *pets_adopt(int which) {
  pet *p = which ? new cat : new pet;
  std::printf("adopted %d %d\n", pets_count(which), purr(which));
  return p;
}
