// Removing a section from a whole file: what goes with it, and that every
// other byte stays where it was.
#include <gtest/gtest.h>

#include <string>

#include "lib/ini/IniFile.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\test.ini";

TEST(IniErase, RemovesTheSectionAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string before;
    const char* section;
    std::string after;
  } cases[] = {
      {"first", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "A", "[B]\r\nk=2\r\n"},
      {"middle, with its comments and blank lines", "[A]\r\nk=1\r\n[B]\r\n; note\r\nk=2\r\n\r\n[C]\nk=3\n", "B",
       "[A]\r\nk=1\r\n[C]\nk=3\n"},
      {"last, the file without a last line end", "[A]\nk=1\n[B]\nk=2", "B", "[A]\nk=1\n"},
      {"the last line without an end stays so", "[A]\rk=1\r[B]\rk=2\r[C]\rk=3", "B", "[A]\rk=1\r[C]\rk=3"},
      {"named twice, spelt otherwise", "[A]\r\nk=1\r\n[b]\r\nk=2\r\n[C]\r\n[ B ] old\r\nk=4\r\n", " B ",
       "[A]\r\nk=1\r\n[C]\r\n"},
      {"the lines before the first section stay", "; top\r\nx=0\r\n[A]\r\nk=1\r\n", "A", "; top\r\nx=0\r\n"},
      {"missing: nothing changes", "[A]\r\nk=1\r\n", "A.KEY_1", "[A]\r\nk=1\r\n"},
      {"a key of that name is no section", "[A]\r\nB=1\r\n[C]\r\n", "B", "[A]\r\nB=1\r\n[C]\r\n"},
      {"the mark stays at the start", "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\nk=2\n", "A", "\xEF\xBB\xBF[B]\nk=2\n"},
      {"the mark stays before the lines left", "\xEF\xBB\xBF; top\r\n[A]\r\nk=1\r\n", "A", "\xEF\xBB\xBF; top\r\n"},
      {"the mark of an emptied file", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "\xEF\xBB\xBF"},
      {"the mark's section named twice", "\xEF\xBB\xBF[A]\r\n[B]\r\n[A]\r\nk=1\r\n", "a", "\xEF\xBB\xBF[B]\r\n"},
  };
  for (const auto& c : cases) {
    sim::SimFiles files;
    files.files[kPath] = c.before;
    {
      ini::IniFile ini(files, kPath);
      ini.EraseSection(c.section);
      ini.UpdateFile();
    }
    EXPECT_EQ(files.At(kPath), c.after) << c.name;
    EXPECT_EQ(files.replaceCount, c.before == c.after ? 0 : 1) << c.name;
  }
}

TEST(IniErase, LaterReadsAndWritesSeeTheSectionGone) {
  sim::SimFiles files;
  files.files[kPath] = "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nk=2\r\n[A]\r\nj=3\r\n";
  ini::IniFile ini(files, kPath);
  ini.EraseSection("A");
  EXPECT_EQ(ini.ReadString("A", "k", "DEF"), "DEF");
  EXPECT_EQ(ini.ReadString("B", "k", "DEF"), "2") << "the mark does not hide the section now first";
  EXPECT_EQ(ini.SectionNames(), std::vector<plat::AnsiString>{"B"});
  ini.WriteString("B", "k", "5");
  ini.WriteString("A", "k", "6");  // comes back as a new section at the end
  ini.UpdateFile();
  EXPECT_EQ(files.At(kPath), "\xEF\xBB\xBF[B]\r\nk=5\r\n[A]\r\nk=6\r\n");
}

TEST(IniErase, ChecksTheFileAsTheWritesDo) {
  const std::string kBefore = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n";
  {
    sim::SimFiles files;
    files.files[kPath] = kBefore;
    files.readOnly.insert(kPath);
    ini::IniFile ini(files, kPath);
    EXPECT_THROW(ini.EraseSection("Missing"), plat::Exception) << "the first change finds out";
    EXPECT_THROW(ini.EraseSection("A"), plat::Exception);
    EXPECT_EQ(files.At(kPath), kBefore);
  }
  {
    sim::SimFiles files;
    files.files[kPath] = kBefore;
    files.readOnly.insert("C:\\ZEMRO2\\");
    ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
    ini.EraseSection("A");
    ini.UpdateFile();
    EXPECT_TRUE(ini.Changed());
    EXPECT_EQ(ini.Text(), "[B]\r\nk=2\r\n") << "a preview changes the text in memory";
    EXPECT_EQ(files.At(kPath), kBefore);
    EXPECT_EQ(files.replaceCount, 0);
  }
}

}  // namespace
