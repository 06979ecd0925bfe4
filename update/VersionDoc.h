// The version document that the update server publishes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace update {

// Splits a text into lines at CR LF, lone LF and lone CR; a NUL byte ends the
// text; empty lines count; a terminator after the last line adds no line.
std::vector<std::string> SplitLines(const std::string& text);

// The string-to-integer conversion used for the version line: optional
// leading blanks, an optional sign, decimal digits and nothing after them;
// the hexadecimal forms "$", "0x" and "x" are read too. Nothing for any other
// text or a number outside 32 bits.
std::optional<std::int32_t> StrToInt(const std::string& text);

}  // namespace update
