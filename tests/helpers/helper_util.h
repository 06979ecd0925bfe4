/* Small pieces shared by the test helper programs. Each helper is a single
   translation unit that includes this header. */
#pragma once

#include <windows.h>
#include <stdio.h>
#include <string.h>

/* Microseconds of the high-resolution counter. */
static inline long long hu_now_us(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (long long)(c.QuadPart / f.QuadPart) * 1000000LL +
         (long long)(c.QuadPart % f.QuadPart) * 1000000LL / f.QuadPart;
}

/* Writes the whole file under a temporary name and renames it into place,
   so that a test polling for the file never reads half of it. */
static inline BOOL hu_write_file_atomic(const char *path, const char *data, DWORD len) {
  char tmp[MAX_PATH + 8];
  HANDLE h;
  DWORD written = 0;
  BOOL ok;
  if (strlen(path) + 5 >= sizeof tmp) return FALSE;
  sprintf(tmp, "%s.tmp", path);
  h = CreateFileA(tmp, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  ok = WriteFile(h, data, len, &written, NULL) && written == len;
  CloseHandle(h);
  if (!ok) return FALSE;
  return MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING);
}

/* Appends one line; the file is opened for each line so that a reader sees
   every line as soon as it is written. */
static inline void hu_append_line(const char *path, const char *line) {
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD written;
  if (h == INVALID_HANDLE_VALUE) return;
  WriteFile(h, line, (DWORD)strlen(line), &written, NULL);
  CloseHandle(h);
}

/* Writes bytes to standard output, which under Wine is the Unix one. */
static inline void hu_stdout(const char *data, DWORD len) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, len, &written, NULL);
}

/* Writes a text as one field of a tab-separated record, in UTF-8, with a
   backslash, a tab, a CR and an LF written as \\, \t, \r and \n. The text
   has at most 4096 UTF-16 code units, its terminating zero included. */
static inline void hu_write_field(const WCHAR *w, void (*sink)(const char *, size_t)) {
  static char utf8[4 * 4096 + 8];
  char *p;
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, utf8, sizeof utf8 - 1, NULL, NULL);
  if (n <= 0) return;
  for (p = utf8; *p; p++) {
    switch (*p) {
      case '\\': sink("\\\\", 2); break;
      case '\t': sink("\\t", 2); break;
      case '\r': sink("\\r", 2); break;
      case '\n': sink("\\n", 2); break;
      default: sink(p, 1);
    }
  }
}
