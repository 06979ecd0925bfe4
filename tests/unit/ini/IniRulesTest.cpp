// The reading rules as pure functions: blanks, quotes, length, integers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lib/ini/IniFile.h"

namespace {

using ini::ValueSource;
using ini::CleanValue;
using ini::ReadIntegerValue;

struct CleanCase {
  std::string raw;
  std::string expected;
};

TEST(IniRules, CleanValue) {
  const std::string long3000 = std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c');
  const CleanCase cases[] = {
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\tabc \t", "abc"},
      {"a b  c", "a b  c"},             // blanks inside stay
      {"", ""},
      {"   ", ""},
      {"\"abc\"", "abc"},
      {"'abc'", "abc"},
      {"  \"abc\"  ", "abc"},           // blanks go first, then the quotes
      {"\" abc \"", " abc "},           // blanks inside the quotes stay
      {"\"\"", ""},
      {"\"", "\""},                     // a lone quote is no pair
      {"'", "'"},
      {"\"abc'", "\"abc'"},             // the two quotes must match
      {"'abc\"", "'abc\""},
      {"\"\"abc\"\"", "\"\"abc\"\""},   // no pair: quotes of the same kind inside
      {"'\"abc\"'", "\"abc\""},         // only one pair goes
      {"\"C:\\Program Files\\x.exe\" /f", "\"C:\\Program Files\\x.exe\" /f"},
      // A pair encloses the whole value, with no quote of its kind between.
      {"\"a b\"", "a b"},
      {"\"'x'\"", "'x'"},
      {"\"a\" \"b\"", "\"a\" \"b\""},
      {"'a'b'", "'a'b'"},
      {"\"\"\"", "\"\"\""},
      {"\"C:\\Tools\\x.exe\" \"D:\\My Files\\a.txt\"", "\"C:\\Tools\\x.exe\" \"D:\\My Files\\a.txt\""},
      {"abc\"", "abc\""},
      {long3000, long3000.substr(0, 2047)},
      {"\"" + long3000 + "\"", long3000.substr(0, 2047)},
      {std::string(2047, 'x'), std::string(2047, 'x')},
      {std::string(2048, 'x'), std::string(2047, 'x')},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(CleanValue(c.raw), c.expected) << "raw: [" << c.raw.substr(0, 40) << "]";
  }
}

struct IntCase {
  const char* text;
  bool ok;
  std::int32_t value;  // when ok
  ValueSource why;     // when not
};

TEST(IniRules, IntegerRule) {
  const auto V = [](const char* t, std::int32_t v) { return IntCase{t, true, v, ValueSource::File}; };
  const auto E = [](const char* t, ValueSource w) { return IntCase{t, false, 0, w}; };
  const ValueSource NaN = ValueSource::NotANumber, Range = ValueSource::OutOfRange,
                    Empty = ValueSource::Empty;
  const IntCase cases[] = {
      V("65", 65), V("+65", 65), V("-65", -65), V("0", 0), V("-0", 0), V("007", 7),
      V("000000000000000000065", 65), V("  65", 65), V("\t65", 65),
      V("0x41", 65), V("0X41", 65), V("$41", 65), V("x41", 65), V("X41", 65),
      V("$ff", 255), V("0xAbC", 0xABC), V("0x1", 1), V("$0000000000041", 65),
      V("2147483647", INT_MAX), V("-2147483648", INT_MIN),
      V("$7FFFFFFF", INT_MAX), V("0x80000000", INT_MIN), V("$FFFFFFFF", -1), V("xfffffffe", -2),
      E("", Empty), E("   ", Empty),
      E("2147483648", Range), E("-2147483649", Range), E("+2147483648", Range),
      E("99999999999999999999999999", Range), E("$100000000", Range), E("0x1FFFFFFFF", Range),
      E("65A", NaN), E("6 5", NaN), E("65 ", NaN), E("-$41", NaN), E("+0x41", NaN),
      E("-0x41", NaN), E("0x-41", NaN), E("$-41", NaN), E("$", NaN), E("0x", NaN), E("x", NaN),
      E("-", NaN), E("+", NaN), E("+-1", NaN), E("yes", NaN), E("true", NaN), E("1e3", NaN),
      E("1.0", NaN), E("$G", NaN), E("0b101", NaN), E("00x41", NaN), E("0x41h", NaN),
      E("99999999999999999999x", NaN),  // broken syntax outweighs the size
  };
  for (const IntCase& c : cases) {
    const ini::IntegerRead r = ReadIntegerValue(c.text);
    if (c.ok) {
      EXPECT_EQ(r.value, std::optional<std::int32_t>(c.value)) << "text: [" << c.text << "]";
    } else {
      EXPECT_FALSE(r.value.has_value()) << "text: [" << c.text << "]";
      EXPECT_EQ(r.why, c.why) << "text: [" << c.text << "]";
    }
    EXPECT_EQ(ini::ParseInteger(c.text), r.value);
  }
}

}  // namespace
