int __cdecl f(int a1) {
  int i;  // ecx
  int v2;

  v2 = 0;
  for (i = 0; i < a1; i += 2) {
    // i stays even, so i & 3 alternates between 0 and 2, the latter taking default.
    switch (i & 3) {
      case 0:
        v2 -= i;
        break;
      default:
        v2 = v2 * 2 | 1;
    }
    do --v2;
    while (v2 > 100);
  }
  return (unsigned __int8)v2 + sizeof(int) + *(_WORD *)(a1 + 2);
}
