#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/VersionDoc.h"

namespace {

using Lines = std::vector<std::string>;
using update::SplitLines;
using update::StrToInt;

TEST(VersionDoc, SplitLines) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    Lines want;
  } cases[] = {
      {"ZEMRO2\r\n2\r\n5E0D7A91", {"ZEMRO2", "2", "5E0D7A91"}},
      {"ZEMRO2\r\n2\r\n5E0D7A91\r\n", {"ZEMRO2", "2", "5E0D7A91"}},
      {"ZEMRO2\r\n2\r\n5E0D7A91\r\n\r\n", {"ZEMRO2", "2", "5E0D7A91", ""}},
      {"ZEMRO2\n2\n5E0D7A91\nnote\n", {"ZEMRO2", "2", "5E0D7A91", "note"}},
      {"ZEMRO2\r2\r5E0D7A91\rnote\r", {"ZEMRO2", "2", "5E0D7A91", "note"}},
      {"a\n\rb\r\r\nc", {"a", "", "b", "", "c"}},  // LF CR is two line ends
      {"\xEF\xBB\xBFZEMRO2\r\n2", {"\xEF\xBB\xBFZEMRO2", "2"}},
      {"ZEMRO2 \r\n2 \r\n", {"ZEMRO2 ", "2 "}},
      {"ZEMRO2\r\n2\0\r\nhidden"s, {"ZEMRO2", "2"}},
      {"\0ZEMRO2"s, {}},
      {"", {}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\xC2\xE5\xF0\xF1\xE8\xFF 2", {"\xC2\xE5\xF0\xF1\xE8\xFF 2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(VersionDoc, StrToInt) {
  const struct {
    const char* text;
    std::optional<std::int32_t> want;
  } cases[] = {
      {"2", 2},
      {"+2", 2},
      {" 2", 2},
      {" +2", 2},
      {"   -5", -5},
      {"-5", -5},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$10", 16},
      {"0x1F", 31},
      {"0X1f", 31},
      {"x10", 16},
      {"X10", 16},
      {"-$10", -16},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},
      {"2 ", std::nullopt},
      {"2\t", std::nullopt},
      {"\t2", std::nullopt},
      {"two", std::nullopt},
      {"2a", std::nullopt},
      {"1.5", std::nullopt},
      {"- 5", std::nullopt},
      {"+-5", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$g", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
