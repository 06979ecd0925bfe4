// The program keeps its texts in code page 1251; Windows shows UTF-16.
// These conversions are fixed to 1251 whatever the system's own ANSI code
// page is, so Russian reads correctly on a system of any language.
#pragma once

#include <windows.h>

#include <string>

namespace plat::win {

constexpr UINT kProgramCodePage = 1251;

std::wstring Widen(const std::string& text);
// Characters that 1251 lacks become '?'.
std::string Narrow(const std::wstring& text);

// Paths and command lines travel in UTF-8 inside the program, so that a
// folder named in any script works; these convert at the system's calls.
std::wstring WidenUtf8(const std::string& text);
std::string NarrowUtf8(const std::wstring& text);

// A UTF-8 path for the wide file functions: converted, and for paths too
// long for the classic limit given the "\\?\" prefix that lifts it.
std::wstring FilePath(const std::string& path);

// The system's description of an error code, without the trailing line
// break and full stop, in 1251.
std::string SystemErrorText(DWORD error);

}  // namespace plat::win
