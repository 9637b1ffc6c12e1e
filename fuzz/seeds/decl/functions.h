/* Declares functions with differing calling conventions, a variadic tail and explicit argument
   registers. */
int __cdecl main(int argc, char **argv);
typedef int(__stdcall *callback_t)(void *ctx, unsigned int code);
void *__fastcall lookup(const char *name, callback_t cb, ...);
int __usercall check @<eax>(int a1 @<ecx>, struct Known *k @<edx>);
enum Colour { RED, GREEN = 5, BLUE };
