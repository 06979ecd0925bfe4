/* What menuhook.dll hands back to menutext.exe: WM_COPYDATA with dwData
   MENUHOOK_MAGIC and a MenuRecord for each item of the menu in order, each
   followed by its `len` UTF-16 code units (no terminating zero); or dwData
   MENUHOOK_FAILED and no data when the menu could not be read. */
#pragma once

#include <windows.h>

#define MENUHOOK_MAGIC 0x4D4E5531u   /* "MNU1" */
#define MENUHOOK_FAILED 0x4D4E5530u  /* "MNU0" */
#define MENUHOOK_MESSAGE L"zemro2-menutext-read"
#define MENUHOOK_PROC "MenuHookProc"
#define MENUHOOK_MAX_BYTES 65536

typedef struct {
  UINT id;
  UINT state;  /* MFS_* */
  UINT type;   /* MFT_* */
  UINT len;    /* UTF-16 code units of the text */
} MenuRecord;
