// Texts as the desktop shows them. The program's own texts are stored in
// code page 1251, as on Windows, while a key map written on Linux is
// usually UTF-8; the file's bytes are kept as they are and converted only
// for display.
#pragma once

#include <string>

namespace codepage {

// The text itself when it is valid UTF-8, else its bytes read as code page
// 1251, in UTF-8.
std::string DisplayUtf8(const std::string& bytes);

}  // namespace codepage
