// Texts and paths meet here. The program's texts are code page 1251, as its
// key map file is; paths and command lines handed to the system are UTF-8,
// so that a folder named in any script works.
#pragma once

#include <optional>
#include <string>

namespace codepage {

// Every 1251 byte has a character, so this never loses anything.
std::string Cp1251ToUtf8(const std::string& text);

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(const std::string& text);

// For showing a path inside a 1251 text: characters that 1251 lacks, and
// bytes that are not UTF-8, become '?', as Windows shows them.
std::string Utf8ToCp1251(const std::string& text);

// For text that is to be stored in 1251: the same conversion, or nothing
// when a character has no 1251 code or the bytes are not UTF-8.
std::optional<std::string> Utf8ToCp1251Exact(const std::string& text);

}  // namespace codepage
