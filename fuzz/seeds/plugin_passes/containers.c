// Reaches behind a structure pointer by constant and variable distances.
int __cdecl f(struct S *a1, int a2)
{
  int v2; // esi

  // Both terms read the dword 4 bytes before a1.
  v2 = *(_DWORD *)((char *)a1 - 4) + *((_DWORD *)a1 - 1);
  if ( a2 )
    v2 += *(_DWORD *)((char *)a1 - 8) + use((struct S *)((char *)a1 - 20), a2);
  return v2 + (int)((char *)a1 - 3) + (int)((_BYTE *)a1 - a2);
}
