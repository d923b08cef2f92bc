/* Calls the installed module's exported functions from C: the entry points, the BSTR
   functions, GetErrorInfo and the clipboard. */
#include <stdio.h>

#include "pellix/entry_points.h"

int main(void) {
  static const OLECHAR text[] = {'s', 'p', 'c', 0};
  const CLSID other = {
      0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  void* factory = &factory;
  IErrorInfo* info = NULL;
  BSTR copy;
  UINT length;
  if (DllGetClassObject(&other, &other, &factory) != CLASS_E_CLASSNOTAVAILABLE || factory != NULL)
    return 1;
  if (DllCanUnloadNow() != S_OK) return 2;
  copy = SysAllocStringLen(text, 3);
  length = SysStringLen(copy);
  SysFreeString(copy);
  if (copy == NULL || length != 3) return 3;
  if (GetErrorInfo(0, &info) != S_FALSE || info != NULL) return 4;
  if (!OpenClipboard(NULL) || GetClipboardData(CF_TEXT) != NULL || !CloseClipboard()) return 5;
  printf("module consumer: %u code units\n", (unsigned)length);
  return 0;
}
