#include <gtest/gtest.h>

#include <string>

#include "lib/codepage/CodePage.h"
#include "lib/codepage/DisplayText.h"

namespace {

TEST(CodePage, Cp1251AndUtf8) {
  const struct {
    const char* name;
    std::string cp1251;
    std::string utf8;
  } cases[] = {
      {"ASCII", "C:\\ZEMRO2\\ZEMRO2.ini", "C:\\ZEMRO2\\ZEMRO2.ini"},
      {"empty", "", ""},
      {"Cyrillic", "\xCF\xF3\xEB\xFC\xF2 \xB8\xA8", "\xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82 \xD1\x91\xD0\x81"},
      {"punctuation of the upper half", "\x85\x96\x97\xAB\xBB\xB9", "\xE2\x80\xA6\xE2\x80\x93\xE2\x80\x94\xC2\xAB\xC2\xBB\xE2\x84\x96"},
      {"no-break space and the euro", "\xA0\x88", "\xC2\xA0\xE2\x82\xAC"},
      {"0x98, which 1251 leaves empty", "\x98", "\xC2\x98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::Cp1251ToUtf8(c.cp1251), c.utf8) << c.name;
    EXPECT_EQ(codepage::Utf8ToCp1251(c.utf8), c.cp1251) << c.name;
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(codepage::Utf8ToCp1251(codepage::Cp1251ToUtf8(one)), one) << "byte " << b;
  }
}

TEST(CodePage, WhatCp1251LacksShowsAsQuestionMarks) {
  const struct {
    const char* name;
    std::string utf8;
    std::string shown;
  } cases[] = {
      {"accented Latin", "J\xC3\xBCrgen Zo\xC3\xAB Jos\xC3\xA9", "J?rgen Zo? Jos?"},
      {"Chinese", "\xE6\x9D\x8E\xE9\x9B\xB7", "??"},
      {"outside the basic plane", "a\xF0\x9F\x98\x80z", "a?z"},
      {"a lone continuation byte", "a\x80z", "a?z"},
      {"a cut sequence at the end", "a\xE6\x9D", "a??"},
      {"an overlong slash", "\xC0\xAF", "??"},
      {"a surrogate", "\xED\xA0\x80", "???"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::Utf8ToCp1251(c.utf8), c.shown) << c.name;
    EXPECT_EQ(codepage::Utf8ToCp1251Exact(c.utf8), std::nullopt) << c.name << ": refused where it is to be stored";
  }
  EXPECT_EQ(codepage::Utf8ToCp1251Exact("\xD0\x9F \xE2\x80\xA6"), std::string("\xCF \x85"));
  EXPECT_EQ(codepage::Utf8ToCp1251Exact(""), std::string());
}

TEST(DisplayText, Utf8StaysAndAnythingElseIsCodePage1251) {
  struct Case {
    std::string bytes, shown;
  } cases[] = {
      {"ZEMRO2 (QX-7/T)", "ZEMRO2 (QX-7/T)"},
      {"\xC2\xFB\xF5\xEE\xE4", "Выход"},                  // 1251
      {"Выход", "Выход"},                                  // UTF-8 as written on Linux
      {"Ctrl+\xC0", "Ctrl+А"},                            // key character 0xC0
      {"\xA8\xB8\xB9\x88\x98", "Ёё№€\xC2\x98"},           // the upper half's odd ones
      {"\xC3\xA9t\xE9", "Г©tй"},                          // one bad sequence: the whole text is 1251
      {"\xC0\x80", "А\xD0\x82"},                          // an overlong NUL is no UTF-8
      {"\xED\xA0\x80", "н\xC2\xA0\xD0\x82"},               // nor is a surrogate
      {"\xF4\x90\x80\x80", "ф\xD1\x92\xD0\x82\xD0\x82"},  // nor anything above U+10FFFF
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},           // four bytes are fine
      {"\xE2\x82", "в‚"},                                 // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(codepage::DisplayUtf8(c.bytes), c.shown) << c.bytes;
}

}  // namespace
