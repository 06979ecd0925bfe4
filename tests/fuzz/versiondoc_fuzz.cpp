// Fuzzes the splitting of the version document and the number conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "update/VersionDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto lines = update::SplitLines(text);

  // Joined with LF, the lines give back the text up to its NUL with every
  // line end written as LF and a final line end dropped.
  std::string expected = text.substr(0, text.find('\0'));
  std::string normal;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n') continue;
    normal += expected[i] == '\r' ? '\n' : expected[i];
  }
  if (!normal.empty() && normal.back() == '\n') normal.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
    joined += (i ? "\n" : "") + lines[i];
  }
  if (joined != normal) std::abort();

  for (const auto& line : lines) {
    if (auto n = update::StrToInt(line)) {
      if (update::StrToInt(std::to_string(*n)) != n) std::abort();
    }
  }
  if (size >= 4) {
    std::int32_t n;
    std::memcpy(&n, data, 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(n));
    if (update::StrToInt(std::to_string(n)) != n || update::StrToInt(hex) != n) std::abort();
  }
  return 0;
}
