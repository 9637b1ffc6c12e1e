/* Declares one two-dimensional array whose element type takes three keywords. */
unsigned long long table[4][8];
