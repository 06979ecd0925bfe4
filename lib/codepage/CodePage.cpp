#include "lib/codepage/CodePage.h"

#include <cstdint>

namespace codepage {
namespace {

// Unicode of the bytes 0x80 to 0xFF. 0x98 has no character in 1251; Windows
// maps it to U+0098, and so does this table.
const std::uint16_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

void PutUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The 1251 byte of a code point, or -1 when 1251 has none.
int ToCp1251(std::uint32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (kUpperHalf[i] == c) return 0x80 + i;
  return -1;
}

// The code point that starts at `pos`, and the position behind it; a byte
// that does not start a well-formed sequence reads as one invalid unit.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
std::uint32_t NextCodePoint(const std::string& s, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(s[pos++]);
  if (b < 0x80) return b;
  int more;
  std::uint32_t c, min;
  if ((b & 0xE0) == 0xC0) {
    more = 1, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3, c = b & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  std::size_t p = pos;
  for (int i = 0; i < more; ++i, ++p) {
    if (p >= s.size() || (static_cast<unsigned char>(s[p]) & 0xC0) != 0x80) return kInvalid;
    c = c << 6 | (static_cast<unsigned char>(s[p]) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kInvalid;
  pos = p;
  return c;
}

}  // namespace

std::string Cp1251ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char b : text) PutUtf8(out, b < 0x80 ? b : kUpperHalf[b - 0x80]);
  return out;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (NextCodePoint(text, pos) == kInvalid) return false;
  return true;
}

namespace {
// Into 1251; a character that 1251 lacks becomes '?', or stops the
// conversion when `exact`.
std::optional<std::string> ToCp1251Text(const std::string& text, bool exact) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::uint32_t c = NextCodePoint(text, pos);
    const int b = c == kInvalid ? -1 : ToCp1251(c);
    if (b < 0 && exact) return std::nullopt;
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}
}  // namespace

std::string Utf8ToCp1251(const std::string& text) { return *ToCp1251Text(text, false); }

std::optional<std::string> Utf8ToCp1251Exact(const std::string& text) { return ToCp1251Text(text, true); }

}  // namespace codepage
