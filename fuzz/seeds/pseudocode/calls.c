// Combines member access, branches and direct calls with a final call through a table.
int __cdecl f(struct S *a1, int a2) {
  int v2;  // esi
  char *v3;

  v2 = a2 * 3 + (a2 >> 2);
  if (a1->a > v2 && a2 != 0) {
    a1->next = (struct S *)malloc(12);
    v3 = (char *)&a1->b;
    *v3 = a2 ? 1 : 2;
  } else {
    while (v2 < 10) ++v2;
  }
  // Byte 4 is the table's second slot.
  return (*(int(__thiscall **)(struct S *))(*(_DWORD *)a1 + 4))(a1) + v2;
}
