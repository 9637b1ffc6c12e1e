funcs
struct
