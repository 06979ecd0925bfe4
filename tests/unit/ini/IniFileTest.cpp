// The profile engine on whole files: finding values, writing them back
// without disturbing anything else, and never losing the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/ini/IniFile.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\test.ini";

struct Files : ::testing::Test {
  sim::SimFiles files;
  void Put(const std::string& text) { files.files[kPath] = text; }
};

struct ReadCase {
  std::optional<std::string> file;  // nothing: no file
  const char* section;
  const char* key;
  const char* expected;  // "DEF" is the default that the read passes
};

TEST_F(Files, ReadsByTheReadingRules) {
  const ReadCase cases[] = {
      {"[KEY_1]\r\nKEY=65\r\n", "KEY_1", "KEY", "65"},
      {"[key_1]\r\nkey=65\r\n", "KEY_1", "KEY", "65"},       // names without regard to case
      {"[Key_1]\r\nKey=65\r\n", "key_1", "kEY", "65"},
      {"[ KEY_1 ]\r\n  KEY  =  65  \r\n", "KEY_1", "KEY", "65"},
      {"\t[KEY_1]\t\r\n\tKEY\t=\t65\t\r\n", "KEY_1", "KEY", "65"},
      {"[KEY_1] trailing words\r\nKEY=65\r\n", "KEY_1", "KEY", "65"},
      {"[KEY_1]\r\nEXEC=\r\n", "KEY_1", "EXEC", ""},          // present and empty is not missing
      {"[KEY_1]\r\nEXEC=   \r\n", "KEY_1", "EXEC", ""},
      {"[KEY_1]\r\nEXEC=\"\"\r\n", "KEY_1", "EXEC", ""},
      {"[KEY_1]\r\nEXEC= 'a b' \r\n", "KEY_1", "EXEC", "a b"},
      {"[KEY_1]\r\nEXEC=a=b\r\n", "KEY_1", "EXEC", "a=b"},    // the first '=' splits
      {"[KEY_1]\r\nKEY=65\r\n", " KEY_1 ", " KEY\t", "65"},   // so are blanks around asked names
      {"[KEY_1]\r\nKEY=65\r\n", "KEY_1", "DELAY", "DEF"},
      {"[KEY_1]\r\nKEY=65\r\n", "KEY_2", "KEY", "DEF"},
      {std::nullopt, "KEY_1", "KEY", "DEF"},
      {"", "KEY_1", "KEY", "DEF"},
      {"KEY=65\r\n[KEY_1]\r\n", "KEY_1", "KEY", "DEF"},       // before any section
      {"[KEY_1]\r\n;KEY=65\r\n", "KEY_1", "KEY", "DEF"},      // a comment line
      {"[KEY_1]\r\n  ; KEY=65\r\n", "KEY_1", "KEY", "DEF"},
      {"[KEY_1]\r\nKEY 65\r\n", "KEY_1", "KEY", "DEF"},       // no '=': not a key
      {"[KEY_1]\r\nKEY=1\r\nKEY=2\r\n", "KEY_1", "KEY", "1"},  // the first key wins
      {"[KEY_1]\r\nKEY=1\r\n[KEY_1]\r\nKEY=2\r\nDELAY=9\r\n", "KEY_1", "KEY", "1"},
      {"[KEY_1]\r\nKEY=1\r\n[KEY_1]\r\nKEY=2\r\nDELAY=9\r\n", "KEY_1", "DELAY", "DEF"},
      {"[KEY_1]\nKEY=65\n[KEY_2]\nKEY=66", "KEY_2", "KEY", "66"},     // LF, no last line end
      {"[KEY_1]\rKEY=65\r[KEY_2]\rKEY=66\r", "KEY_2", "KEY", "66"},   // CR alone
      {"[KEY_1]\r\nKEY=65\r\r\n", "KEY_1", "KEY", "65"},
      {"\xEF\xBB\xBF[KEY_1]\r\nKEY=65\r\n", "KEY_1", "KEY", "65"},    // behind a UTF-8 mark
      {"[KEY_1]\r\nEXEC=\xE7\xE0\xEF\xF3\xF1\xEA\r\n", "KEY_1", "EXEC", "\xE7\xE0\xEF\xF3\xF1\xEA"},
  };
  for (const ReadCase& c : cases) {
    files.files.clear();
    if (c.file) Put(*c.file);
    ini::IniFile ini(files, kPath);
    ini::ValueSource source;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF", &source), c.expected)
        << "file: " << c.file.value_or("(none)") << " read " << c.section << "/" << c.key;
    EXPECT_EQ(source == ini::ValueSource::Missing, std::string(c.expected) == "DEF");
  }
  EXPECT_EQ(files.writeOps, 0);
}

TEST_F(Files, IntegersAndFlagsFallBackWithTheReason) {
  Put("[S]\r\nA=0x41\r\nB=\r\nC=65A\r\nD=2147483648\r\nF=2\r\nG=yes\r\n");
  ini::IniFile ini(files, kPath);
  struct {
    const char* key;
    std::int32_t value;
    ini::ValueSource source;
  } const cases[] = {
      {"A", 65, ini::ValueSource::File},        {"B", 7, ini::ValueSource::Empty},
      {"C", 7, ini::ValueSource::NotANumber},   {"D", 7, ini::ValueSource::OutOfRange},
      {"E", 7, ini::ValueSource::Missing},      {"F", 2, ini::ValueSource::File},
  };
  for (const auto& c : cases) {
    ini::ValueSource source;
    EXPECT_EQ(ini.ReadInteger("S", c.key, 7, &source), c.value) << c.key;
    EXPECT_EQ(source, c.source) << c.key;
  }
  EXPECT_TRUE(ini.ReadBool("S", "F", false));
  EXPECT_FALSE(ini.ReadBool("S", "G", false));
  EXPECT_TRUE(ini.ReadBool("S", "G", true));
}

struct Write {
  const char* section;
  const char* key;
  std::string value;
};

struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  std::vector<Write> writes;
  std::string after;
};

TEST_F(Files, WritesChangeOnlyWhatTheyMust) {
  const WriteCase cases[] = {
      {"replace in place", "[A]\r\nk=1\r\nj=2\r\n", {{"A", "k", "5"}}, "[A]\r\nk=5\r\nj=2\r\n"},
      {"name and blanks around '=' stay", "[A]\r\n  K = 1  \r\n", {{"a", "k", "5"}},
       "[A]\r\n  K = 5\r\n"},
      {"quotes go", "[A]\r\nk=\"x y\"\r\n", {{"A", "k", "x y"}}, "[A]\r\nk=x y\r\n"},
      {"blanks around written names", "[A]\r\nk=1\r\n", {{" a ", " k ", "5"}, {" C ", " z ", "9"}},
       "[A]\r\nk=5\r\n[C]\r\nz=9\r\n"},
      {"same value: no change", "[A]\r\nk=1\r\n", {{"A", "k", "1"}}, "[A]\r\nk=1\r\n"},
      {"key added at the end of its section", "[A]\r\nk=1\r\n[B]\r\nx=1\r\n", {{"A", "j", "2"}},
       "[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n"},
      {"key added before blank lines and comments that lead on",
       "[A]\r\nk=1\r\n; about k\r\n\r\n; B follows\r\n[B]\r\n", {{"A", "j", "2"}},
       "[A]\r\nk=1\r\nj=2\r\n; about k\r\n\r\n; B follows\r\n[B]\r\n"},
      {"key added to an empty section", "[A]\r\n[B]\r\n", {{"A", "j", "2"}},
       "[A]\r\nj=2\r\n[B]\r\n"},
      {"keys added in order", "[A]\r\n", {{"A", "a", "1"}, {"A", "b", "2"}, {"A", "c", "3"}},
       "[A]\r\na=1\r\nb=2\r\nc=3\r\n"},
      {"section added at the end", "[A]\r\nk=1\r\n\r\n", {{"C", "z", "9"}},
       "[A]\r\nk=1\r\n\r\n[C]\r\nz=9\r\n"},
      {"last line without its end", "[A]\r\nk=1", {{"A", "j", "2"}, {"C", "z", "9"}},
       "[A]\r\nk=1\r\nj=2\r\n[C]\r\nz=9\r\n"},
      {"LF lines keep LF, added lines get CR LF", "[A]\nk=1\n", {{"A", "k", "5"}, {"A", "j", "2"}},
       "[A]\nk=5\nj=2\r\n"},
      {"missing file created", std::nullopt, {{"A", "k", "1"}, {"B", "k", "2"}},
       "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
      {"empty file", "", {{"A", "k", "1"}}, "[A]\r\nk=1\r\n"},
      {"only comments", "; my keys\r\n", {{"A", "k", "1"}}, "; my keys\r\n[A]\r\nk=1\r\n"},
      {"the first of duplicated sections and keys is written",
       "[A]\r\nk=1\r\nk=1\r\n[a]\r\nk=2\r\n", {{"A", "k", "5"}}, "[A]\r\nk=5\r\nk=1\r\n[a]\r\nk=2\r\n"},
      {"a value is one line", "[A]\r\nk=1\r\n", {{"A", "k", "a\r\n[B]\r\nb=1"}}, "[A]\r\nk=a\r\n"},
      {"behind a UTF-8 mark", "\xEF\xBB\xBF[A]\r\nk=1\r\n", {{"A", "k", "2"}},
       "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
      {"a command line that begins and ends with a quote stays",
       "[A]\r\nk=\"C:\\x.exe\" \"D:\\My Files\\a.txt\"\r\n",
       {{"A", "k", "\"C:\\x.exe\" \"D:\\My Files\\a.txt\""}},
       "[A]\r\nk=\"C:\\x.exe\" \"D:\\My Files\\a.txt\"\r\n"},
      {"a value that would lose quotes is written in a pair", "[A]\r\nk=\"'x'\"\r\n",
       {{"A", "k", "'x'"}}, "[A]\r\nk=\"'x'\"\r\n"},
      {"so is one with blanks at its ends", "[A]\r\n", {{"A", "k", " x "}},
       "[A]\r\nk=\" x \"\r\n"},
      {"empty value written", "[A]\r\nk=abc\r\n", {{"A", "k", ""}}, "[A]\r\nk=\r\n"},
      {"long value", "[A]\r\n", {{"A", "k", std::string(3000, 'x')}},
       "[A]\r\nk=" + std::string(3000, 'x') + "\r\n"},
  };
  for (const WriteCase& c : cases) {
    files.files.clear();
    if (c.before) Put(*c.before);
    ini::IniFile ini(files, kPath);
    for (const Write& w : c.writes) ini.WriteString(w.section, w.key, w.value);
    ini.UpdateFile();
    ASSERT_TRUE(files.Has(kPath)) << c.name;
    EXPECT_EQ(files.At(kPath), c.after) << c.name;
  }
}

TEST_F(Files, ReadsSeeEarlierWrites) {
  ini::IniFile ini(files, kPath);
  ini.WriteInteger("A", "n", -2147483647 - 1);
  ini.WriteBool("A", "f", true);
  ini.WriteString("A", "s", "\"q\"");
  EXPECT_EQ(ini.ReadInteger("A", "n", 0), -2147483647 - 1);
  EXPECT_TRUE(ini.ReadBool("A", "f", false));
  EXPECT_EQ(ini.ReadString("A", "s", ""), "\"q\"");
  EXPECT_FALSE(files.Has(kPath));  // nothing on disk before UpdateFile
}

// The key map is rewritten at every start: what one start writes, the next
// must read back unchanged, or a value drifts a little more each time.
TEST_F(Files, WrittenValuesReadBackUnchanged) {
  const std::string values[] = {
      "plain", "", "\"C:\\Program Files\\x.exe\" --fullscreen", "\"a\" \"b\"", "'x'", "\"x\"",
      " lead", "trail\t", "\"", "'", "'a'b'", "\"\"\"", "x\"",
  };
  for (const std::string& v : values) {
    files.files.clear();
    {
      ini::IniFile ini(files, kPath);
      ini.WriteString("A", "k", v);
      ini.UpdateFile();
    }
    ini::IniFile again(files, kPath);
    EXPECT_EQ(again.ReadString("A", "k", "?"), v) << "[" << v << "] stored as " << files.At(kPath);
  }
}

TEST_F(Files, UnchangedTextIsNotWrittenAgain) {
  Put("[A]\r\nk=1\r\n");
  {
    ini::IniFile ini(files, kPath);
    ini.WriteString("A", "k", "1");
    ini.UpdateFile();
  }
  {
    ini::IniFile ini(files, kPath);
    ini.WriteString("A", "k", "2");
    ini.WriteString("A", "k", "1");
    ini.UpdateFile();
  }
  {
    ini::IniFile ini(files, kPath);  // reads alone create nothing
    ini.ReadString("B", "k", "");
    ini.UpdateFile();
  }
  EXPECT_EQ(files.replaceCount, 0);
}

TEST_F(Files, WithoutUpdateFileNothingChanges) {
  Put("[A]\r\nk=1\r\n");
  {
    ini::IniFile ini(files, kPath);
    ini.WriteString("A", "k", "2");
  }
  EXPECT_EQ(files.At(kPath), "[A]\r\nk=1\r\n");
}

// A file that cannot be written is found out at the first write, before
// anything changes; one that fails at the end is left as it was.
struct FailCase {
  const char* name;
  std::optional<std::string> before;
  void (*breakIt)(sim::SimFiles&);
  bool firstWriteThrows;
};

TEST_F(Files, AWriteThatCannotSucceedLeavesTheFileIntact) {
  const FailCase cases[] = {
      {"read-only file", "[A]\r\nk=1\r\n", [](sim::SimFiles& f) { f.readOnly.insert(kPath); }, true},
      {"read-only folder", "[A]\r\nk=1\r\n",
       [](sim::SimFiles& f) { f.readOnly.insert("C:\\ZEMRO2\\"); }, true},
      {"read-only folder, no file", std::nullopt,
       [](sim::SimFiles& f) { f.readOnly.insert("C:\\ZEMRO2\\"); }, true},
      {"file that cannot be read", "[A]\r\nk=1\r\n", [](sim::SimFiles& f) { f.failRead.insert(kPath); },
       true},
      {"disk full at the end", "[A]\r\nk=1\r\n", [](sim::SimFiles& f) { f.replacesBeforeFailure = 1; },
       false},
      {"disk full at the end, no file", std::nullopt,
       [](sim::SimFiles& f) { f.replacesBeforeFailure = 1; }, false},
  };
  for (const FailCase& c : cases) {
    sim::SimFiles f;
    if (c.before) f.files[kPath] = *c.before;
    c.breakIt(f);
    ini::IniFile ini(f, kPath);
    std::string message;
    try {
      ini.WriteString("A", "k", "2");
      EXPECT_FALSE(c.firstWriteThrows) << c.name;
      ini.WriteString("B", "k", "3");
      ini.UpdateFile();
    } catch (const plat::Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "Unable to write to " + kPath) << c.name;
    EXPECT_EQ(f.Has(kPath), c.before.has_value()) << c.name;
    if (c.before) {
      EXPECT_EQ(f.files[kPath], *c.before) << c.name;
    }
    f.failRead.clear();
  }
}

TEST_F(Files, PreviewNeverWrites) {
  Put("[A]\r\nk=\"1\"\r\n");
  files.readOnly.insert("C:\\ZEMRO2\\");
  ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
  EXPECT_FALSE(ini.Changed());
  ini.WriteString("A", "k", "1");
  ini.WriteString("B", "k", "2");
  ini.UpdateFile();
  EXPECT_TRUE(ini.Changed());
  EXPECT_EQ(ini.Text(), "[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
  EXPECT_EQ(files.At(kPath), "[A]\r\nk=\"1\"\r\n");
  EXPECT_EQ(files.replaceCount, 0);
}

}  // namespace
