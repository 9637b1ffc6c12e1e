funcs
