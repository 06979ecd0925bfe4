/* acp.exe: prints the ANSI code page, e.g. "1251". */
#include "helper_util.h"

int main(void) {
  char line[32];
  int n = sprintf(line, "%u\n", GetACP());
  hu_stdout(line, (DWORD)n);
  return 0;
}
