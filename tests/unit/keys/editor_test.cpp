// The key map editor's model: key names both ways, the record step, the
// checks, the layouts, and saving through the INI engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keys/KeyMapEditor.h"
#include "keys/KeyNames.h"
#include "platform/sim/SimFiles.h"

namespace {

using keys::Combination;

// UTF-8 spellings of the Russian names and texts the tests look for.
const std::string kVolumeUp = "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C +";  // Громкость +
const std::string kCommandField = "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB4\xD0\xB0";  // Команда
const std::string kDelayField = "\xD0\x97\xD0\xB0\xD0\xB4\xD0\xB5\xD1\x80\xD0\xB6\xD0\xBA\xD0\xB0";  // Задержка
const std::string kCommentField = "\xD0\x9D\xD0\xB0\xD0\xB7\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5";  // Название
const std::string kKeysField = "\xD0\xA1\xD0\xBE\xD1\x87\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5";  // Сочетание
const std::string kCyrillic = "\xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82";  // Пульт, in 1251 "\xCF\xF3\xEB\xFC\xF2"

TEST(KeyNames, EveryKeyTheProgramTypesHasOneNameThatReadsBack) {
  std::set<std::string> names;
  std::set<int> codes;
  for (const auto& k : keys::NamedKeys()) {
    EXPECT_TRUE(names.insert(k.name).second) << "two keys named " << k.name;
    EXPECT_TRUE(codes.insert(k.vk).second) << "code " << int(k.vk) << " twice";
    EXPECT_EQ(keys::NameOfKey(k.vk), k.name);
    EXPECT_EQ(keys::KeyByName(k.name), k.vk) << k.name;
  }
  // The codes of the key map reference: letters, digits, F1-F24, navigation,
  // numpad, the media, volume and browser keys, Win.
  std::vector<int> wanted = {0x08, 0x09, 0x0D, 0x13, 0x14, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24,
                             0x25, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x2E, 0x5B, 0x5D, 0x5F, 0x6B,
                             0x6D, 0xA6, 0xA7, 0xA8, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2,
                             0xB3, 0xB4};
  for (int c = 'A'; c <= 'Z'; ++c) wanted.push_back(c);
  for (int c = '0'; c <= '9'; ++c) wanted.push_back(c);
  for (int c = 0x60; c <= 0x69; ++c) wanted.push_back(c);
  for (int c = 0x70; c <= 0x87; ++c) wanted.push_back(c);
  for (int c : wanted) EXPECT_TRUE(codes.count(c)) << "no name for code " << c;
}

TEST(KeyNames, NamesAndCodes) {
  const struct {
    std::int32_t key;
    std::string name;
  } cases[] = {
      {'A', "A"}, {0x74, "F5"}, {0x87, "F24"}, {0x22, "Page Down"}, {0xAF, kVolumeUp},
      {0x6B, "Num +"}, {0x5B, "Win"},
      {0x141, "A"},                                               // only the low 8 bits are typed
      {0xFF, "\xD0\x9A\xD0\xBE\xD0\xB4 255"},                     // Код 255: a code without a name
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keys::NameOfKey(c.key), c.name) << c.key;
  EXPECT_EQ(keys::KeyByName("page down"), 0x22);
  EXPECT_EQ(keys::KeyByName("  F5 "), 0x74);
  EXPECT_EQ(keys::KeyByName("\xD0\x9A\xD0\xBE\xD0\xB4 255"), 0xFF);
  for (const char* bad : {"", "F25", "Key", "\xD0\x9A\xD0\xBE\xD0\xB4 0", "\xD0\x9A\xD0\xBE\xD0\xB4 256"})
    EXPECT_EQ(keys::KeyByName(bad), std::nullopt) << bad;
}

TEST(KeyNames, CombinationTextBothWays) {
  const struct {
    Combination keys;
    std::string text;
  } cases[] = {
      {{true, false, true, false, 0x74}, "Ctrl+Shift+F5"},
      {{false, false, false, false, 0xAF}, kVolumeUp},
      {{false, false, false, true, 'D'}, "Win+D"},
      {{true, true, true, true, 0x2E}, "Win+Ctrl+Alt+Shift+Delete"},
      {{true, false, false, false, 0x6B}, "Ctrl+Num +"},  // a '+' inside the key's name
      {{false, false, false, false, 0x5B}, "Win"},        // the Windows key alone
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys::CombinationText(c.keys), c.text);
    EXPECT_EQ(keys::ParseCombination(c.text), c.keys) << c.text;
  }
  EXPECT_EQ(keys::CombinationText({true, true, false, false, 0}), "") << "KEY 0 types nothing";
  EXPECT_EQ(keys::ParseCombination("shift + ctrl + f5"), (Combination{true, false, true, false, 0x74}));
  for (const char* bad : {"Ctrl+", "Ctrl+Foo", "A+B", "Ctrl++", "+A"})
    EXPECT_EQ(keys::ParseCombination(bad), std::nullopt) << bad;
}

TEST(ComboRecorder, TakesTheNextCombination) {
  struct Step {
    std::uint8_t vk;
    bool up;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    keys::ComboRecorder::State state;
    Combination result;
  } cases[] = {
      {"a plain key", {{'A', false}}, keys::ComboRecorder::State::Done, {false, false, false, false, 'A'}},
      {"modifiers, then the key",
       {{0x11, false}, {0x10, false}, {0x74, false}},
       keys::ComboRecorder::State::Done,
       {true, false, true, false, 0x74}},
      {"left and right modifiers count as the modifier",
       {{0xA3, false}, {0xA4, false}, {0x2E, false}},
       keys::ComboRecorder::State::Done,
       {true, true, false, false, 0x2E}},
      {"a media key", {{0xB3, false}}, keys::ComboRecorder::State::Done, {false, false, false, false, 0xB3}},
      {"Win+D", {{0x5B, false}, {'D', false}}, keys::ComboRecorder::State::Done, {false, false, false, true, 'D'}},
      {"Win alone, pressed and let go",
       {{0x5B, false}, {0x5B, true}},
       keys::ComboRecorder::State::Done,
       {false, false, false, false, 0x5B}},
      {"a modifier let go while another is held",
       {{0x11, false}, {0x10, false}, {0x10, true}, {'S', false}},
       keys::ComboRecorder::State::Done,
       {true, false, false, false, 'S'}},
      {"the Enter that pressed the button comes up first",
       {{0x0D, true}, {'B', false}},
       keys::ComboRecorder::State::Done,
       {false, false, false, false, 'B'}},
      {"a modifier held from before comes up",
       {{0x10, true}},
       keys::ComboRecorder::State::Waiting,
       {}},
      {"modifiers still held", {{0x11, false}, {0x12, false}}, keys::ComboRecorder::State::Waiting, {}},
  };
  for (const auto& c : cases) {
    keys::ComboRecorder r;
    r.Start();
    for (const auto& s : c.steps) r.Key(s.vk, s.up);
    EXPECT_EQ(r.GetState(), c.state) << c.name;
    if (c.state == keys::ComboRecorder::State::Done) {
      EXPECT_EQ(r.Result(), c.result) << c.name;
    }
  }
  keys::ComboRecorder r;
  EXPECT_FALSE(r.Key('A', false)) << "nothing is taken before Start";
  r.Start();
  r.Cancel();
  EXPECT_EQ(r.GetState(), keys::ComboRecorder::State::Idle);
  EXPECT_FALSE(r.Key('A', false));
}

// A key map as a user keeps it: comments, a section of their own, a key of
// their own, LF line ends and a value in quotes.
const std::string kPath = "C:\\ZEMRO2\\ZEMRO2.ini";
const std::string kHandKept =
    "; my remote\n"
    "[KEY_1]\n"
    "COMMENT=QX-7/T : POWER ON; ZQ : PWR\n"
    "CTRL=0\nALT=0\nSHIFT=0\nWIN=0\nKEY=0x41\n"
    "EXEC=\"C:\\Tools\\x.exe\" \"D:\\My Files\\a.txt\"\n"
    "DELAY=150\n"
    "MINE=keep me\n"
    "[Other]\nfoo = bar\n"
    "[KEY_22]\nCOMMENT=QX-7/T : VOL >; ZQ : VOL >\nKEY=76\nDELAY=150\n"
    "hold = Long\nLONG_MS=800\nLONG_KEY=0xAD\n";

struct EditorFile : ::testing::Test {
  sim::SimFiles files;
  keys::KeyMapEditor editor;
  void SetUp() override {
    files.files[kPath] = kHandKept;
    editor.Load(files, kPath);
  }
};

TEST_F(EditorFile, LoadsAsAStartReadsAndWritesNothing) {
  EXPECT_EQ(files.writeOps, 0);
  EXPECT_EQ(editor.Row(0).keys.key, 0x41);
  EXPECT_EQ(editor.CommandText(0), "\"C:\\Tools\\x.exe\" \"D:\\My Files\\a.txt\"");
  EXPECT_EQ(editor.SectionText(21), "KEY_22");
  EXPECT_EQ(editor.ReceivedText(21), "Ctrl+Alt+Shift+L");
  EXPECT_EQ(editor.CommentText(21), "QX-7/T : VOL >; ZQ : VOL >");
  EXPECT_EQ(editor.KeysText(21), "L");
  EXPECT_EQ(editor.DelayText(21), "150");
  // Sections that the file lacks read as the start would fill them.
  EXPECT_EQ(editor.KeysText(5), "1");
  EXPECT_EQ(editor.CommentText(5), "QX-7/T : 1; ZQ : 1");
  EXPECT_FALSE(editor.Changed());
}

TEST_F(EditorFile, SaveWritesOnlyWhatChangedAndKeepsEveryOtherLine) {
  ASSERT_EQ(editor.SetKeysText(21, kVolumeUp), std::nullopt);
  ASSERT_EQ(editor.SetDelay(21, "50"), std::nullopt);
  editor.Save(files, kPath);
  std::string expected = kHandKept;
  expected.replace(expected.find("KEY=76"), 6, "KEY=175");
  expected.replace(expected.rfind("DELAY=150"), 9, "DELAY=50");
  EXPECT_EQ(files.At(kPath), expected) << "KEY_1's 0x41 and quotes, the comments and [Other] as they were";
  EXPECT_EQ(files.replaceCount, 1) << "one atomic replacement";
  EXPECT_FALSE(editor.Changed());

  // Nothing changed since: nothing is written.
  editor.Save(files, kPath);
  EXPECT_EQ(files.replaceCount, 1);
}

// Edits of a slot's other fields keep the file's rule for a held button:
// the map plays it and saving keeps its keys as they were spelled.
TEST_F(EditorFile, TheMapKeepsTheFilesRuleForAHeldButton) {
  ASSERT_EQ(editor.SetDelay(21, "50"), std::nullopt);
  editor.SetKey(0, 'Q');
  const keys::KeyMap map = editor.Map();
  EXPECT_EQ(map.hold[21].mode, keys::HoldMode::Long);
  EXPECT_EQ(map.hold[21].longMs, 800);
  EXPECT_EQ(map.hold[21].longAction.KEY, 0xAD);
  EXPECT_TRUE(map.hold[0] == keys::SlotHold{});
  editor.Save(files, kPath);
  EXPECT_NE(files.At(kPath).find("\nhold = Long\nLONG_MS=800\nLONG_KEY=0xAD\n"), std::string::npos);
}

TEST_F(EditorFile, ValuesTheUserSetBackAreNotRewritten) {
  editor.SetKeys(0, {true, false, false, false, 'Q'});
  editor.SetKeys(0, {false, false, false, false, 0x41});
  ASSERT_EQ(editor.SetCommand(0, editor.CommandText(0)), std::nullopt);
  EXPECT_FALSE(editor.Changed());
  editor.Save(files, kPath);
  EXPECT_EQ(files.At(kPath), kHandKept);
  EXPECT_EQ(files.writeOps, 0);
}

TEST_F(EditorFile, ASaveThatFailsLeavesTheFileAndTheEdits) {
  editor.SetKey(0, 'Z');
  files.readOnly.insert(kPath);
  EXPECT_THROW(editor.Save(files, kPath), plat::Exception);
  EXPECT_EQ(files.At(kPath), kHandKept);
  EXPECT_TRUE(editor.Changed()) << "the edits are still there to save elsewhere or again";
}

TEST_F(EditorFile, TextIsStoredIn1251AndWhat1251LacksIsRefused) {
  ASSERT_EQ(editor.SetComment(1, kCyrillic), std::nullopt);
  EXPECT_EQ(editor.Row(1).comment, "\xCF\xF3\xEB\xFC\xF2");
  EXPECT_EQ(editor.CommentText(1), kCyrillic);

  const struct {
    const char* name;
    std::string text;
    const char* reason;  // a piece of the message
  } refused[] = {
      {"Chinese", "C:\\\xE6\x9D\x8E\\a.exe", "1251"},
      {"not UTF-8", "C:\\\xFF.exe", "1251"},
      {"two lines", "a.exe\nb.exe", ""},
      {"2048 characters", std::string(2048, 'x'), "2047"},
  };
  for (const auto& c : refused) {
    const auto message = editor.SetCommand(4, c.text);
    ASSERT_TRUE(message) << c.name;
    EXPECT_NE(message->find(kCommandField), std::string::npos) << *message;
    EXPECT_NE(message->find("KEY_5"), std::string::npos) << *message;
    EXPECT_NE(message->find(c.reason), std::string::npos) << *message;
    EXPECT_EQ(editor.Row(4).exec, "") << c.name << ": the row keeps its value";
  }
  std::string cyrillic;
  for (int i = 0; i < 1024; ++i) cyrillic += "\xD0\x9F";
  EXPECT_EQ(editor.SetCommand(4, cyrillic), std::nullopt) << "1024 characters, 2048 bytes of UTF-8";
  EXPECT_EQ(editor.SetCommand(4, std::string(2047, 'x')), std::nullopt);

  // The longest command reads back whole after a save.
  editor.Save(files, kPath);
  keys::KeyMapEditor again;
  again.Load(files, kPath);
  EXPECT_EQ(again.Row(4).exec, std::string(2047, 'x'));
}

TEST_F(EditorFile, DelayIsANumber) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {{"400", 400}, {"0x10", 16}, {"-1", -1}, {"", {}}, {"1.5", {}}, {"abc", {}}, {"2147483648", {}}};
  for (const auto& c : cases) {
    editor.SetDelay(3, "150");
    const auto message = editor.SetDelay(3, c.text);
    EXPECT_EQ(!message, c.value.has_value()) << c.text;
    EXPECT_EQ(editor.Row(3).delay, c.value.value_or(150)) << c.text;
    if (message) {
      EXPECT_NE(message->find(kDelayField + ", KEY_4"), std::string::npos) << *message;
    }
  }
}

// What a window reports while a text is typed into a field: the cleared
// field, then each character added.
void TypeByCharacter(keys::KeyMapEditor& editor, keys::Field field, const std::string& text) {
  for (std::size_t n = 0; n <= text.size(); ++n) editor.Type(field, text.substr(0, n));
}

std::string FieldText(const keys::KeyMapEditor& editor, keys::Field field, int row) {
  switch (field) {
    case keys::Field::Comment: return editor.CommentText(row);
    case keys::Field::Keys: return editor.KeysText(row);
    case keys::Field::Exec: return editor.CommandText(row);
    case keys::Field::Delay: return editor.DelayText(row);
    case keys::Field::LongMs: return editor.LongMsText(row);
    case keys::Field::LongKeys: return editor.LongKeysText(row);
  }
  return "";
}

// Replays the fault where "1x5" typed over DELAY=150 saved DELAY=1, and a
// refused 2048-character command saved its first 2047.
TEST_F(EditorFile, RefusedTextIsNeverKeptNorAnyPartOfIt) {
  const struct {
    const char* name;
    keys::Field field;
    int row;
    std::string accepted;  // typed and left before, in an earlier visit of the row
    std::string refused;   // then typed, and the row left while it is refused
    const char* section;
    std::string fieldName;
  } cases[] = {
      {"a delay", keys::Field::Delay, 21, "", "1x5", "KEY_22", kDelayField},
      {"a delay after an accepted one", keys::Field::Delay, 21, "400", "400x", "KEY_22", kDelayField},
      {"a command of 2048 characters", keys::Field::Exec, 4, "", std::string(2048, 'x'), "KEY_5", kCommandField},
      {"a second line after a command", keys::Field::Exec, 0, "notepad.exe", "notepad.exe\n", "KEY_1",
       kCommandField},
      {"a name outside 1251", keys::Field::Comment, 1, "", kCyrillic + " \xE6\x9D\x8E", "KEY_2", kCommentField},
      {"a name after an accepted one", keys::Field::Comment, 1, kCyrillic, kCyrillic + "\xE6\x9D\x8E", "KEY_2",
       kCommentField},
      {"a combination", keys::Field::Keys, 21, "", "Ctrl+Fo", "KEY_22", kKeysField},
      {"a combination after an accepted one", keys::Field::Keys, 21, "Ctrl+F", "Ctrl+F+", "KEY_22", kKeysField},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.files[kPath] = kHandKept;
    editor.Load(files, kPath);
    const int other = c.row == 3 ? 4 : 3;
    editor.Select(c.row);
    if (!c.accepted.empty()) {
      TypeByCharacter(editor, c.field, c.accepted);
      ASSERT_EQ(editor.Refused(), std::nullopt);
      editor.Select(other);
      EXPECT_EQ(editor.RestoredNote(), "");
      editor.Select(c.row);
    }
    const std::string kept = FieldText(editor, c.field, c.row);

    TypeByCharacter(editor, c.field, c.refused);
    ASSERT_TRUE(editor.Refused());
    EXPECT_EQ(FieldText(editor, c.field, c.row), kept) << "while refused, the row holds the accepted value";

    editor.Select(other);
    EXPECT_EQ(editor.Refused(), std::nullopt);
    EXPECT_NE(editor.RestoredNote().find(c.section), std::string::npos) << editor.RestoredNote();
    EXPECT_NE(editor.RestoredNote().find(c.fieldName), std::string::npos) << editor.RestoredNote();
    editor.Select(c.row);
    EXPECT_EQ(editor.RestoredNote(), "") << "said once";

    editor.Save(files, kPath);
    if (c.accepted.empty()) {
      EXPECT_EQ(files.At(kPath), kHandKept) << "nothing was accepted: nothing is written";
    }
    keys::KeyMapEditor again;
    again.Load(files, kPath);
    EXPECT_EQ(FieldText(again, c.field, c.row), kept) << "the file holds the accepted value only";
  }
}

TEST_F(EditorFile, AValueGivenWholeIsWhatRefusedTextFallsBackTo) {
  editor.Select(4);
  ASSERT_EQ(editor.SetCommand(4, "\"C:\\Program Files\\a.exe\""), std::nullopt);  // picked with "Обзор…"
  editor.Type(keys::Field::Exec, "\"C:\\Program Files\\a.exe\" \xE6\x9D\x8E");
  EXPECT_EQ(editor.CommandText(4), "\"C:\\Program Files\\a.exe\"");
  editor.StartRecord();
  editor.RecordKey(0x74, false);
  editor.Type(keys::Field::Keys, "F5+");
  EXPECT_EQ(editor.KeysText(4), "F5") << "the recorded combination";
}

TEST_F(EditorFile, AUtf8TextFromLinuxStaysAsItIsUntilChanged) {
  files.files[kPath] = "[KEY_3]\nCOMMENT=" + kCyrillic + "\nEXEC=mpv " + kCyrillic + ".mp3\n";
  editor.Load(files, kPath);
  EXPECT_EQ(editor.CommentText(2), kCyrillic);
  ASSERT_EQ(editor.SetComment(2, kCyrillic), std::nullopt);
  ASSERT_EQ(editor.SetCommand(2, "mpv " + kCyrillic + ".mp3"), std::nullopt);
  EXPECT_FALSE(editor.Changed());
}

TEST_F(EditorFile, LearnSelectsTheButtonsRowExceptWhileRecording) {
  EXPECT_EQ(editor.Selected(), -1);
  EXPECT_EQ(editor.RemoteButton(0xE046), 14);  // Ctrl+Alt+Shift+F
  EXPECT_EQ(editor.Selected(), 14);
  EXPECT_EQ(editor.RemoteButton(0xE057), -1);  // W belongs to no button
  EXPECT_EQ(editor.Selected(), 14);

  editor.StartRecord();
  EXPECT_TRUE(editor.Recording());
  EXPECT_EQ(editor.RemoteButton(0xE041), -1);
  EXPECT_EQ(editor.Selected(), 14);
  EXPECT_FALSE(editor.RecordKey(0x5B, false));
  EXPECT_TRUE(editor.RecordKey('D', false));
  EXPECT_FALSE(editor.Recording());
  EXPECT_EQ(editor.KeysText(14), "Win+D");
  EXPECT_EQ(editor.RemoteButton(0xE041), 0);

  editor.StartRecord();
  editor.Select(3);
  EXPECT_FALSE(editor.Recording()) << "choosing another row ends the record";
  EXPECT_FALSE(editor.RecordKey('X', false));
  EXPECT_EQ(editor.KeysText(0), "A");
}

TEST_F(EditorFile, TheDropDownKeepsTheModifiers) {
  editor.SetKeys(7, {true, false, false, false, 'C'});
  editor.SetKey(7, 0xB3);
  EXPECT_EQ(editor.Row(7).keys, (Combination{true, false, false, false, 0xB3}));
}

TEST(Presets, LabelsAreReadFromComment) {
  const struct {
    const char* comment;
    const char* remote;
    const char* label;
  } cases[] = {
      {"QX-7/T : VOL <; ZQ : < VOL", "QX-7/T", "VOL <"},
      {"QX-7/T : VOL <; ZQ : < VOL", "ZQ", "< VOL"},
      {"QX-7/T : -<>-; ZQ :TU+", "ZQ", "TU+"},
      {"QX-7/T : 7", "ZQ", ""},
      {"my own name", "QX-7/T", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keys::RemoteLabel(c.comment, c.remote), c.label) << c.comment;
}

TEST(Presets, FillAllRowsAndKeepTheComments) {
  std::vector<keys::EditorRow> current(keys::kSlotCount);
  for (int s = 0; s < keys::kSlotCount; ++s) {
    current[s].comment = keys::kSlotDefaults[s].comment;
    current[s].exec = "old.exe";
    current[s].keys.ctrl = true;
  }
  const struct {
    keys::Preset preset;
    int slot;
    Combination keys;
    std::int32_t delay;
  } cases[] = {
      {keys::Preset::MediaPlayer, 21, {false, false, false, false, 0xAF}, 50},
      {keys::Preset::MediaPlayer, 14, {false, false, false, false, 0xB3}, 400},
      {keys::Preset::MediaPlayer, 0, {}, 150},
      {keys::Preset::Presentation, 19, {false, false, false, false, 0x22}, 150},  // next slide
      {keys::Preset::Presentation, 22, {false, false, false, false, 0x21}, 150},  // previous slide
      {keys::Preset::Presentation, 0, {false, false, true, false, 0x74}, 150},    // start: Shift+F5
      {keys::Preset::Presentation, 2, {false, false, false, false, 'B'}, 150},    // black screen
      {keys::Preset::Presentation, 3, {false, false, false, false, 0x1B}, 150},   // end
      {keys::Preset::ZqLabels, 1, {false, false, false, false, 0xAD}, 150},       // ZQ : MUTE
      {keys::Preset::ZqLabels, 17, {false, false, false, false, 0xB1}, 150},      // ZQ : <<|
      {keys::Preset::ZqLabels, 24, {false, false, false, false, 0x27}, 150},      // ZQ :TU+
      {keys::Preset::ZqLabels, 6, {false, false, false, false, '2'}, 150},        // ZQ : 2
      {keys::Preset::ZqLabels, 12, {}, 150},                                       // no ZQ label
      {keys::Preset::Qx7Labels, 1, {}, 150},                                       // POWER OFF
      {keys::Preset::Qx7Labels, 18, {false, false, false, false, 0x5D}, 150},     // MENU
      {keys::Preset::Qx7Labels, 19, {false, false, false, false, 0x21}, 150},     // CH UP
      {keys::Preset::Qx7Labels, 26, {false, false, false, false, 0xB0}, 150},     // >>|
      {keys::Preset::Qx7Labels, 20, {false, false, false, false, 0xAE}, 50},      // VOL <
      {keys::Preset::Defaults, 0, {false, false, false, false, 'A'}, 150},
      {keys::Preset::Defaults, 15, {false, false, false, false, '0'}, 150},
  };
  for (const auto& c : cases) {
    const auto rows = keys::PresetRows(c.preset, current);
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[c.slot].keys, c.keys) << keys::PresetName(c.preset) << " KEY_" << c.slot + 1;
    EXPECT_EQ(rows[c.slot].delay, c.delay) << keys::PresetName(c.preset) << " KEY_" << c.slot + 1;
    for (int s = 0; s < keys::kSlotCount; ++s) {
      EXPECT_EQ(rows[s].comment, current[s].comment);
      EXPECT_EQ(rows[s].exec, "") << "every row is filled, commands too";
    }
  }
}

TEST(Presets, TheRuleForAHeldButton) {
  using keys::HoldMode;
  const struct {
    std::int32_t key;
    bool command;
    HoldMode mode;
  } cases[] = {
      {0xAE, false, HoldMode::Repeat}, {0xAF, false, HoldMode::Repeat},  // volume down, up
      {0x25, false, HoldMode::Repeat}, {0x26, false, HoldMode::Repeat},  // the arrows
      {0x27, false, HoldMode::Repeat}, {0x28, false, HoldMode::Repeat},
      {0x21, false, HoldMode::Repeat}, {0x22, false, HoldMode::Repeat},  // Page Up, Page Down
      {0xB3, false, HoldMode::Once},   {0xAD, false, HoldMode::Once},    // Play/Pause, Mute
      {0x0D, false, HoldMode::Once},                                     // Enter
      {0xAF, true, HoldMode::Once},    {0, true, HoldMode::Once},        // a command, with a key or alone
      {0x1B3, false, HoldMode::Once},  {0x1AF, false, HoldMode::Repeat}, // the low 8 bits are typed
      {'A', false, HoldMode::Repeat},  {0, false, HoldMode::Repeat},
  };
  for (const auto& c : cases) EXPECT_EQ(keys::PresetHold(c.key, c.command), c.mode) << c.key << " " << c.command;
}

TEST(Commands, APickedPathWithBlanksIsQuoted) {
  EXPECT_EQ(keys::QuoteProgramPath("C:\\Windows\\notepad.exe"), "C:\\Windows\\notepad.exe");
  EXPECT_EQ(keys::QuoteProgramPath("C:\\Program Files\\VLC\\vlc.exe"), "\"C:\\Program Files\\VLC\\vlc.exe\"");
}

}  // namespace
