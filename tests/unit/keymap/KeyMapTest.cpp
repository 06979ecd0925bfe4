// Loading the key map from "ZEMRO2.ini" and writing it straight back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "keys/KeyMap.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kFolder = "C:\\Program Files\\ZEMRO2\\";
const std::string kPath = kFolder + "ZEMRO2.ini";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The file that the first start leaves, written out by hand from the list
// of built-in defaults (kept with LF line ends; the program writes CR LF).
std::string FirstStartFile() {
  std::ifstream in(ZEMRO2_SOURCE_DIR "/tests/unit/keymap/first_start.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Replace(text.str(), "\n", "\r\n");
}

// The lines of one section, without the header and line ends.
std::vector<std::string> SectionLines(const std::string& file, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + name + "]";
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

bool AllZero(const keys::KeyMap& map) {
  for (int s = 0; s < keys::kSlotCount; ++s) {
    if (map.CTRL[s] || map.ALT[s] || map.SHIFT[s] || map.WIN[s] || map.KEY[s] || map.DELAY[s] ||
        !map.EXEC[s].empty()) {
      return false;
    }
  }
  return true;
}

struct KeyMapFile : ::testing::Test {
  sim::SimFiles files;
  keys::KeyMap map;
  keys::KeyMapReport report;

  void Load() { keys::LoadKeyMap(files, kPath, map, &report); }
  std::string& File() { return files.files[kPath]; }
};

TEST_F(KeyMapFile, FirstStartWritesTheBuiltInDefaults) {
  Load();
  EXPECT_EQ(File(), FirstStartFile());
  for (int s = 0; s < keys::kSlotCount; ++s) {
    EXPECT_EQ(map.KEY[s], keys::kSlotDefaults[s].key);
    EXPECT_EQ(map.DELAY[s], 150);
    EXPECT_FALSE(map.CTRL[s] || map.ALT[s] || map.SHIFT[s] || map.WIN[s] || !map.EXEC[s].empty());
    EXPECT_TRUE(map.HasAction(s));
    EXPECT_EQ(report.slots[s].source[keys::kKey], ini::ValueSource::Missing);
    EXPECT_TRUE(map.hold[s] == keys::SlotHold{}) << "a held button repeats, as it always did";
    EXPECT_EQ(map.hold[s].mode, keys::HoldMode::Repeat);
    EXPECT_EQ(map.hold[s].longMs, 600);
    for (int k = 0; k < keys::kHoldKeyCount; ++k) EXPECT_FALSE(report.slots[s].HoldRefused(keys::HoldKeyName(k)));
  }
  EXPECT_EQ(keys::SectionName(0), "KEY_1");
  EXPECT_EQ(keys::SectionName(31), "KEY_32");
}

TEST_F(KeyMapFile, LoadingAFileTheProgramWroteChangesNoByte) {
  Load();
  const std::string written = File();
  const int replaces = files.replaceCount;
  keys::KeyMap again;
  keys::LoadKeyMap(files, kPath, again);
  EXPECT_EQ(File(), written);
  EXPECT_EQ(files.replaceCount, replaces);
}

// One line of KEY_1 as the user left it, what the slot gets, and the line
// that the load writes back in its place.
struct ValueCase {
  keys::KeyName key;
  const char* line;  // nullptr: the key is missing
  std::string loaded;
  std::string rewritten;
  ini::ValueSource source;
};

std::string Loaded(const keys::KeyMap& map, const keys::KeyMapReport& report, keys::KeyName k) {
  switch (k) {
    case keys::kComment: return report.slots[0].comment;
    case keys::kCtrl: return std::to_string(map.CTRL[0]);
    case keys::kAlt: return std::to_string(map.ALT[0]);
    case keys::kShift: return std::to_string(map.SHIFT[0]);
    case keys::kWin: return std::to_string(map.WIN[0]);
    case keys::kKey: return std::to_string(map.KEY[0]);
    case keys::kExec: return map.EXEC[0];
    case keys::kDelay: return std::to_string(map.DELAY[0]);
    default: return "?";
  }
}

TEST_F(KeyMapFile, ValuesReadAndWrittenBack) {
  using keys::kAlt;
  using keys::kComment;
  using keys::kCtrl;
  using keys::kDelay;
  using keys::kExec;
  using keys::kKey;
  using keys::kWin;
  using VS = ini::ValueSource;
  const std::string exec3000 = "C:\\x.exe " + std::string(2991, 'a');
  const std::string execLine = "EXEC=" + exec3000;
  const ValueCase cases[] = {
      {kCtrl, "CTRL=yes", "0", "CTRL=0", VS::NotANumber},
      {kCtrl, "CTRL=2", "1", "CTRL=1", VS::File},
      {kCtrl, "CTRL=-1", "1", "CTRL=1", VS::File},
      {kCtrl, "CTRL=0x1", "1", "CTRL=1", VS::File},
      {kAlt, "ALT=", "0", "ALT=0", VS::Empty},
      {kWin, "win = 1", "1", "win = 1", VS::File},
      {kKey, "KEY=0x41", "65", "KEY=65", VS::File},
      {kKey, "KEY=$41", "65", "KEY=65", VS::File},
      {kKey, "KEY=x41", "65", "KEY=65", VS::File},
      {kKey, "KEY=+65", "65", "KEY=65", VS::File},
      {kKey, "KEY=", "65", "KEY=65", VS::Empty},  // the built-in code, not 0
      {kKey, "KEY=0", "0", "KEY=0", VS::File},
      {kKey, "KEY=$FFFFFFFF", "-1", "KEY=-1", VS::File},
      {kKey, "KEY=65A", "65", "KEY=65", VS::NotANumber},
      {kKey, "KEY=6 5", "65", "KEY=65", VS::NotANumber},
      {kKey, "KEY=-$41", "65", "KEY=65", VS::NotANumber},
      {kKey, "KEY=300", "300", "KEY=300", VS::File},  // no check of range or sense
      {kDelay, "DELAY=2147483648", "150", "DELAY=150", VS::OutOfRange},
      {kDelay, "DELAY=-2147483648", "-2147483648", "DELAY=-2147483648", VS::File},
      {kDelay, "DELAY=0", "0", "DELAY=0", VS::File},
      {kComment, nullptr, "QX-7/T : POWER ON; ZQ : PWR", "COMMENT=QX-7/T : POWER ON; ZQ : PWR",
       VS::Missing},
      {kComment, "COMMENT=", "", "COMMENT=", VS::File},  // empty stays empty
      {kComment, "COMMENT= 'Play' ", "Play", "COMMENT= Play", VS::File},
      {kExec, "EXEC=\"C:\\Program Files\\Player\\player.exe\"",
       "C:\\Program Files\\Player\\player.exe", "EXEC=C:\\Program Files\\Player\\player.exe", VS::File},
      {kExec, "EXEC=\"C:\\Program Files\\Player\\player.exe\" /play",
       "\"C:\\Program Files\\Player\\player.exe\" /play",
       "EXEC=\"C:\\Program Files\\Player\\player.exe\" /play", VS::File},
      {kExec, execLine.c_str(), exec3000.substr(0, 2047), "EXEC=" + exec3000.substr(0, 2047),
       VS::File},
  };
  for (const ValueCase& c : cases) {
    const std::string name = keys::kKeyNames[c.key];
    files.files.clear();
    map = keys::KeyMap();
    if (c.line) File() = "[KEY_1]\r\n" + std::string(c.line) + "\r\n";
    Load();
    EXPECT_EQ(Loaded(map, report, c.key), c.loaded) << (c.line ? c.line : name + " missing");
    EXPECT_EQ(report.slots[0].source[c.key], c.source) << (c.line ? c.line : name + " missing");
    const auto lines = SectionLines(File(), "KEY_1");
    ASSERT_EQ(lines.size(), 9u);
    // A line that was there stays first; the missing keys follow it.
    EXPECT_EQ(lines[c.line ? 0 : c.key], c.rewritten) << (c.line ? c.line : name + " missing");
    // The next start reads the same and leaves the file alone.
    const std::string written = File();
    keys::KeyMap again;
    keys::LoadKeyMap(files, kPath, again);
    EXPECT_EQ(File(), written);
  }
}

// The optional keys of a held button: one line of KEY_1, what the slot gets
// and what the key map tool is told.
TEST_F(KeyMapFile, HeldButtonKeysAreReadAndNeverWritten) {
  using HV = keys::HoldValue;
  using keys::HoldMode;
  struct Case {
    const char* line;
    HoldMode mode;
    std::int32_t longMs;
    keys::HoldKeyName key;
    HV value;
  } const cases[] = {
      {"HOLD=repeat", HoldMode::Repeat, 600, keys::kHold, HV::Taken},
      {"HOLD=once", HoldMode::Once, 600, keys::kHold, HV::Taken},
      {"hold = Long", HoldMode::Long, 600, keys::kHold, HV::Taken},
      {"HOLD=\"ONCE\"", HoldMode::Once, 600, keys::kHold, HV::Taken},
      {"HOLD=twice", HoldMode::Repeat, 600, keys::kHold, HV::NotAMode},
      {"HOLD=longer", HoldMode::Repeat, 600, keys::kHold, HV::NotAMode},
      {"HOLD=lon", HoldMode::Repeat, 600, keys::kHold, HV::NotAMode},
      {"HOLD=1", HoldMode::Repeat, 600, keys::kHold, HV::NotAMode},
      {"HOLD=", HoldMode::Repeat, 600, keys::kHold, HV::Empty},
      {"LONG_MS=100", HoldMode::Repeat, 100, keys::kLongMs, HV::Taken},
      {"LONG_MS=0x1388", HoldMode::Repeat, 5000, keys::kLongMs, HV::Taken},
      {"LONG_MS=99", HoldMode::Repeat, 600, keys::kLongMs, HV::TooShort},
      {"LONG_MS=-1000", HoldMode::Repeat, 600, keys::kLongMs, HV::TooShort},
      {"LONG_MS=5001", HoldMode::Repeat, 600, keys::kLongMs, HV::TooLong},
      {"LONG_MS=2147483648", HoldMode::Repeat, 600, keys::kLongMs, HV::OutOfRange},
      {"LONG_MS=1s", HoldMode::Repeat, 600, keys::kLongMs, HV::NotANumber},
      {"LONG_MS=", HoldMode::Repeat, 600, keys::kLongMs, HV::Empty},
      {"LONG_CTRL=yes", HoldMode::Repeat, 600, keys::kLongCtrl, HV::NotANumber},
      {"LONG_KEY=x", HoldMode::Repeat, 600, keys::kLongKey, HV::NotANumber},
      {"LONG_EXEC=", HoldMode::Repeat, 600, keys::kLongExec, HV::Taken},
  };
  for (const Case& c : cases) {
    files.files.clear();
    map = keys::KeyMap();
    report = keys::KeyMapReport();
    const std::string text = "[KEY_1]\r\n" + std::string(c.line) + "\r\n";
    File() = text;
    Load();
    EXPECT_EQ(map.hold[0].mode, c.mode) << c.line;
    EXPECT_EQ(map.hold[0].longMs, c.longMs) << c.line;
    for (int k = 0; k < keys::kHoldKeyCount; ++k)
      EXPECT_EQ(report.slots[0].hold[k], k == c.key ? c.value : HV::Absent) << c.line << ", " << keys::kHoldKeyNames[k];
    EXPECT_EQ(report.slots[0].holdFound[c.key], ini::CleanValue(std::string(c.line).substr(std::string(c.line).find('=') + 1)))
        << c.line;
    // Kept as the user wrote it, and nothing added for the other keys.
    const auto lines = SectionLines(File(), "KEY_1");
    ASSERT_EQ(lines.size(), 10u) << c.line;
    EXPECT_EQ(lines[0], c.line);
  }
}

TEST_F(KeyMapFile, TheLongActionReadsAsTheSlotsOwnKeys) {
  File() =
      "[KEY_4]\r\nHOLD=long\r\nLONG_MS=$3E8\r\nLONG_CTRL=1\r\nLONG_ALT=0\r\nLONG_SHIFT=2\r\nLONG_WIN=-1\r\n"
      "LONG_KEY=0x173\r\nLONG_EXEC=\"C:\\Tools\\p.exe\" /next\r\nKEY=0\r\n"
      "[KEY_5]\r\nHOLD=long\r\n";
  Load();
  const keys::LongAction& a = map.hold[3].longAction;
  EXPECT_EQ(map.hold[3].mode, keys::HoldMode::Long);
  EXPECT_EQ(map.hold[3].longMs, 1000);
  EXPECT_TRUE(a.CTRL && !a.ALT && a.SHIFT && a.WIN);
  EXPECT_EQ(a.KEY, 0x173);
  EXPECT_EQ(a.EXEC, "\"C:\\Tools\\p.exe\" /next");
  const keys::KeySlot longSlot = map.LongSlot(3);
  EXPECT_EQ(longSlot.KEY, 0x173);
  EXPECT_EQ(longSlot.DELAY, 150);
  EXPECT_FALSE(map.Slot(3).HasAction());
  EXPECT_TRUE(map.HasAction(3)) << "its long press does something";
  // Without its keys the long action does nothing: the slot's own KEY and
  // EXEC are not its defaults.
  EXPECT_TRUE(map.hold[4].longAction == keys::LongAction{});
  EXPECT_FALSE(map.LongSlot(4).HasAction());

  // The rewrite leaves every one of them where and as it stands.
  const std::string written = File();
  for (const char* line : {"HOLD=long", "LONG_MS=$3E8", "LONG_SHIFT=2", "LONG_WIN=-1", "LONG_KEY=0x173"})
    EXPECT_NE(written.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  keys::KeyMap again;
  keys::LoadKeyMap(files, kPath, again);
  EXPECT_EQ(File(), written);
  EXPECT_TRUE(again == map);
}

TEST_F(KeyMapFile, EverythingElseInAHandEditedFileSurvives) {
  File() =
      "; My remote\r\n"
      "\r\n"
      "[Player]\r\n"
      "path=C:\\player.exe\r\n"
      "\r\n"
      "[key_2]\n"               // LF lines, lower-case name
      "; the mute button\n"
      "KEY = 0xAD\n"
      "MyNote=keep me\n"
      "\n"
      "[KEY_1]\r\n"
      "DELAY=500\r\n";
  Load();
  const std::string& f = File();
  const std::string head =
      "; My remote\r\n\r\n[Player]\r\npath=C:\\player.exe\r\n\r\n[key_2]\n; the mute button\nKEY = 173\n";
  EXPECT_EQ(f.substr(0, head.size()), head);
  EXPECT_EQ(SectionLines(f, "key_2"),
            (std::vector<std::string>{"; the mute button", "KEY = 173", "MyNote=keep me",
                                      "COMMENT=QX-7/T : POWER OFF; ZQ : MUTE", "CTRL=0", "ALT=0",
                                      "SHIFT=0", "WIN=0", "EXEC=", "DELAY=150",
                                      "BREAK=" + std::string(64, '-'), ""}));
  EXPECT_EQ(SectionLines(f, "KEY_1")[0], "DELAY=500");
  EXPECT_EQ(map.KEY[1], 0xAD);
  EXPECT_EQ(map.DELAY[0], 500);
  // The missing slots follow in order at the end.
  EXPECT_NE(f.find("BREAK=" + std::string(64, '-') + "\r\n[KEY_3]\r\n"), std::string::npos);
  EXPECT_EQ(f.rfind("[KEY_32]"), f.find("[KEY_32]"));
}

TEST_F(KeyMapFile, ADeletedSectionComesBackAtTheEnd) {
  std::string text = FirstStartFile() + "[Other]\r\nx=1\r\n";
  const std::size_t from = text.find("[KEY_5]"), to = text.find("[KEY_6]");
  const std::string slot5 = text.substr(from, to - from);
  text.erase(from, to - from);
  File() = text;
  Load();
  EXPECT_EQ(File(), text + slot5);
}

TEST_F(KeyMapFile, AFileThatCannotBeWrittenStopsLoadingAtTheFirstWrite) {
  struct Case {
    const char* name;
    bool withFile;
    void (*breakIt)(sim::SimFiles&);
  } const cases[] = {
      {"read-only file", true, [](sim::SimFiles& f) { f.readOnly.insert(kPath); }},
      {"read-only folder", true, [](sim::SimFiles& f) { f.readOnly.insert(kFolder); }},
      {"read-only folder, no file", false, [](sim::SimFiles& f) { f.readOnly.insert(kFolder); }},
      {"unreadable file", true, [](sim::SimFiles& f) { f.failRead.insert(kPath); }},
  };
  for (const Case& c : cases) {
    files = sim::SimFiles();
    map = keys::KeyMap();
    const std::string before = "[KEY_1]\r\nKEY=0x41\r\n; mine\r\n";
    if (c.withFile) File() = before;
    c.breakIt(files);
    try {
      Load();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const plat::Exception& e) {
      EXPECT_EQ(e.Message(), "Unable to write to C:\\Program Files\\ZEMRO2\\ZEMRO2.ini") << c.name;
    }
    EXPECT_TRUE(AllZero(map)) << c.name;
    EXPECT_EQ(files.Has(kPath), c.withFile) << c.name;
    if (c.withFile) {
      EXPECT_EQ(files.files[kPath], before) << c.name;
    }
    EXPECT_EQ(files.replaceCount, 0) << c.name;
  }
}

// The rewrite reaches the disk in one piece at the end; when that fails the
// old file is still there, whole.
TEST_F(KeyMapFile, AFailureAtTheEndLeavesTheOldFile) {
  const std::string before = "[KEY_1]\r\nKEY=0x41\r\n; mine\r\n";
  File() = before;
  files.replacesBeforeFailure = 1;
  try {
    Load();
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + kPath);
  }
  EXPECT_EQ(File(), before);
  // A later start, with the disk working again, does the whole rewrite.
  keys::KeyMap again;
  keys::LoadKeyMap(files, kPath, again);
  EXPECT_EQ(SectionLines(File(), "KEY_1")[0], "KEY=65");
}

TEST_F(KeyMapFile, PreviewShowsTheLoadWithoutWriting) {
  File() = "[KEY_3]\r\nKEY=q\r\nEXEC=\"notepad.exe\"\r\n";
  files.readOnly.insert(kFolder);
  ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
  keys::LoadKeyMap(ini, map, &report);
  EXPECT_EQ(map.KEY[2], 67);
  EXPECT_EQ(map.EXEC[2], "notepad.exe");
  EXPECT_EQ(report.slots[2].found[keys::kKey], "q");
  EXPECT_EQ(report.slots[2].source[keys::kKey], ini::ValueSource::NotANumber);
  EXPECT_TRUE(ini.Changed());
  EXPECT_EQ(files.replaceCount, 0);
  EXPECT_EQ(File(), "[KEY_3]\r\nKEY=q\r\nEXEC=\"notepad.exe\"\r\n");
}

}  // namespace
