// The reading rules of profile values, as pure functions.
#include <cstdint>

#include "lib/ini/IniFile.h"

namespace ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CleanValue(const std::string& raw) {
  std::size_t begin = 0, end = raw.size();
  while (begin < end && IsBlank(raw[begin])) ++begin;
  while (end > begin && IsBlank(raw[end - 1])) --end;
  // Only a value enclosed as a whole loses its quotes: a command line such
  // as "C:\Tools\x.exe" "D:\My Files\a.txt" begins and ends with a quote
  // but is no pair, and must read as it stands.
  if (end - begin >= 2 && (raw[begin] == '"' || raw[begin] == '\'') &&
      raw[end - 1] == raw[begin] &&
      raw.find(raw[begin], begin + 1) == end - 1) {
    ++begin;
    --end;
  }
  // The system's reader hands over at most a 2048-byte buffer, NUL included.
  if (end - begin > kMaxValueLength) end = begin + kMaxValueLength;
  return raw.substr(begin, end - begin);
}

std::string StoredValue(const std::string& value) {
  if (CleanValue(value) == value) return value;
  for (const char quote : {'"', '\''}) {
    const std::string quoted = quote + value + quote;
    if (CleanValue(quoted) == value) return quoted;
  }
  return value;
}

IntegerRead ReadIntegerValue(const std::string& value) {
  IntegerRead result;
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n && IsBlank(value[i])) ++i;
  if (i == n) {
    result.why = ValueSource::Empty;
    return result;
  }

  // Hexadecimal: "$", "x", "X", "0x" or "0X" and no sign anywhere.
  std::size_t prefix = 0;
  if (value[i] == '$' || value[i] == 'x' || value[i] == 'X') {
    prefix = 1;
  } else if (value[i] == '0' && i + 1 < n && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    prefix = 2;
  }
  if (prefix != 0) {
    i += prefix;
    if (i == n) {
      result.why = ValueSource::NotANumber;
      return result;
    }
    std::uint64_t v = 0;
    bool tooBig = false;
    for (; i < n; ++i) {
      const int d = HexDigit(value[i]);
      if (d < 0) {
        result.why = ValueSource::NotANumber;
        return result;
      }
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFu) {
        tooBig = true;
        v = 0x100000000u;  // stays above the limit, cannot overflow
      }
    }
    if (tooBig) {
      result.why = ValueSource::OutOfRange;
      return result;
    }
    // Taken as 32-bit two's complement: $FFFFFFFF is -1.
    result.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return result;
  }

  bool negative = false;
  if (value[i] == '+' || value[i] == '-') {
    negative = value[i] == '-';
    ++i;
  }
  if (i == n) {
    result.why = ValueSource::NotANumber;
    return result;
  }
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t v = 0;
  bool tooBig = false;
  for (; i < n; ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') {
      result.why = ValueSource::NotANumber;
      return result;
    }
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) {
      tooBig = true;
      v = limit + 1;
    }
  }
  if (tooBig) {
    result.why = ValueSource::OutOfRange;
    return result;
  }
  result.value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v))
                          : static_cast<std::int32_t>(v);
  return result;
}

std::optional<std::int32_t> ParseInteger(const std::string& value) {
  return ReadIntegerValue(value).value;
}

}  // namespace ini
