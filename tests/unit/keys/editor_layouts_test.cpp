// The key map editor's layouts per program, its held-button choice and the
// mode button: pages, a new layout, saving them and reading them back.
#include <gtest/gtest.h>

#include <string>

#include "keys/KeyMapEditor.h"
#include "keys/Layouts.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\ZEMRO2.ini";
const std::string kEverywhere = "\xD0\x92\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB5";  // Везде
const std::string kVideo = "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE";       // Видео, 1251 "\xC2\xE8\xE4\xE5\xEE"

// A file with a layout of its own, a comment and an unknown section.
const std::string kWithLayout =
    "; my remote\n"
    "[KEY_3]\nKEY=67\nEXEC=notepad.exe\n"
    "[Other]\nfoo = bar\n"
    "[LAYOUT_4]\nNAME=\xC2\xE8\xE4\xE5\xEE\nPROGRAM=vlc.exe, VLC\n; note in a layout\n"
    "[LAYOUT_4.KEY_2]\nKEY=0xB3\nHOLD=once\n";

struct EditorLayouts : ::testing::Test {
  sim::SimFiles files;
  keys::KeyMapEditor editor;
  void SetUp() override {
    files.files[kPath] = kWithLayout;
    editor.Load(files, kPath);
  }
  // What a start reads of the file as it stands.
  keys::Layouts Layouts() {
    ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
    keys::Layouts layouts;
    keys::LoadLayouts(ini, layouts);
    return layouts;
  }
};

TEST_F(EditorLayouts, PagesAreEverywhereThenEachLayout) {
  ASSERT_EQ(editor.PageCount(), 2);
  EXPECT_EQ(editor.PageName(0), kEverywhere);
  EXPECT_EQ(editor.PageName(1), kVideo);
  EXPECT_EQ(editor.Layout(1).programs, "vlc.exe, VLC");
  EXPECT_EQ(editor.Page(), 0);
  EXPECT_FALSE(editor.Inherited(1)) << "on the everywhere page nothing is inherited";

  editor.SelectPage(1);
  EXPECT_EQ(editor.Selected(), -1) << "another page starts with no row selected";
  EXPECT_EQ(editor.Row(1).keys.key, 0xB3);
  EXPECT_EQ(editor.Row(1).hold.mode, keys::HoldMode::Once);
  EXPECT_FALSE(editor.Inherited(1));
  EXPECT_TRUE(editor.Inherited(2)) << "a slot the layout leaves empty plays the everywhere one";
  EXPECT_EQ(editor.EverywhereRow(2).exec, "notepad.exe");
  EXPECT_FALSE(editor.Changed());
}

TEST_F(EditorLayouts, LearnRecordAndTestWorkInALayout) {
  editor.SelectPage(1);
  EXPECT_EQ(editor.RemoteButton(0xE043), 2) << "Ctrl+Alt+Shift+C selects KEY_3 of the layout";
  editor.StartRecord();
  EXPECT_FALSE(editor.RecordKey(0x11, false));
  EXPECT_TRUE(editor.RecordKey('Q', false));
  EXPECT_EQ(editor.KeysText(2), "Ctrl+Q");
  EXPECT_FALSE(editor.Inherited(2));
  EXPECT_EQ(editor.CommandText(2), "") << "the everywhere row's command is not the layout's";

  // "Проверить" plays the layout's slots, and the everywhere ones where it
  // has none.
  const keys::KeyMap map = editor.PageMap();
  EXPECT_EQ(map.KEY[2], 'Q');
  EXPECT_TRUE(map.CTRL[2]);
  EXPECT_EQ(map.KEY[1], 0xB3);
  EXPECT_EQ(map.KEY[0], 'A') << "the everywhere slot where the layout is empty";
  EXPECT_EQ(editor.Map().KEY[2], 67) << "the everywhere map is untouched";
}

TEST_F(EditorLayouts, SaveKeepsEveryOtherLineAndWritesOnlySlotsThatDoSomething) {
  const std::string kChanged =
      "; my remote\n"
      "[KEY_3]\nKEY=67\nEXEC=notepad.exe\n"
      "[Other]\nfoo = bar\n"
      "[LAYOUT_4]\nNAME=\xC2\xE8\xE4\xE5\xEE\nPROGRAM=vlc.exe, VLC\n; note in a layout\n"
      "[LAYOUT_4.KEY_2]\nKEY=0xB3\nHOLD=once\n"
      "[LAYOUT_4.KEY_5]\r\nKEY=39\r\n";  // new lines end as the engine ends them
  editor.SelectPage(1);
  editor.SetKey(4, 0x27);
  editor.Select(6);
  editor.SetKeys(6, {true, false, false, false, 0});  // a flag alone types nothing
  editor.Save(files, kPath);
  EXPECT_EQ(files.At(kPath), kChanged);
  const keys::Layouts layouts = Layouts();
  ASSERT_EQ(layouts.list.size(), 1u);
  EXPECT_TRUE(layouts.list[0].hasSlot[4]);
  EXPECT_FALSE(layouts.list[0].hasSlot[6]);
}

TEST_F(EditorLayouts, ANewLayoutForAProgramIsSavedAndReadBack) {
  const struct {
    std::string programs, name, mode;
    std::string wantName;  // in 1251
    std::string front;     // a program in front that the layout is for
    bool refused;
  } cases[] = {
      {"firefox", "", "", "firefox", "firefox", false},  // named after the program
      {" mpv.exe, mpv ", kVideo, "", "\xC2\xE8\xE4\xE5\xEE", "mpv", false},
      {"obs", "", "Stream", "obs", "obs.exe", false},
      {"", "x", "", "", "", true},  // no program
      {" , ", "x", "", "", "", true},
      {"app", "\xE2\x9C\x93", "", "", "", true},  // a name 1251 cannot hold
  };
  for (const auto& c : cases) {
    files.files[kPath] = kWithLayout;
    editor.Load(files, kPath);
    const auto refusal = editor.AddLayout(c.programs, c.name, c.mode);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.programs;
    if (c.refused) {
      EXPECT_EQ(editor.PageCount(), 2);
      EXPECT_FALSE(editor.Changed());
      continue;
    }
    ASSERT_EQ(editor.Page(), 2) << "the new layout is on show";
    EXPECT_TRUE(editor.Changed());
    EXPECT_TRUE(editor.Inherited(0)) << "a new layout plays the everywhere map";
    editor.SetKey(17, 0xB1);
    editor.Save(files, kPath);
    const std::string text = files.At(kPath);
    EXPECT_EQ(text.rfind(kWithLayout, 0), 0u) << "the file as it was, the new sections after it";
    EXPECT_NE(text.find("[LAYOUT_5]\r\n"), std::string::npos) << "the next number after LAYOUT_4:\n" << text;
    EXPECT_NE(text.find("[LAYOUT_5.KEY_18]\r\nKEY=177\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("LAYOUT_5.KEY_1]"), std::string::npos) << "no section for an empty slot";
    EXPECT_EQ(text.find("MODE=") != std::string::npos, !c.mode.empty()) << text;
    const keys::Layouts layouts = Layouts();
    ASSERT_EQ(layouts.list.size(), 2u);
    EXPECT_EQ(layouts.list[1].name, c.wantName);
    EXPECT_EQ(layouts.list[1].mode, c.mode);
    EXPECT_EQ(keys::ChooseLayout(layouts, 17, {c.front}, layouts.modes.size() - 1), 1);
    EXPECT_FALSE(editor.Changed());
    editor.Save(files, kPath);
    EXPECT_EQ(files.At(kPath), text) << "a second save writes nothing and adds no layout";
  }
}

TEST_F(EditorLayouts, ALayoutChangedIsWrittenWhereItStands) {
  EXPECT_EQ(editor.ChangeLayout("mpv", "", ""), std::nullopt) << "on Везде it changes nothing";
  EXPECT_FALSE(editor.Changed());
  editor.SelectPage(1);
  EXPECT_TRUE(editor.ChangeLayout(" ", "x", "").has_value()) << "a layout needs a program";
  EXPECT_EQ(editor.Layout(1).programs, "vlc.exe, VLC");
  ASSERT_EQ(editor.ChangeLayout("vlc.exe, vlc, mpv", "", "Night"), std::nullopt);
  EXPECT_EQ(editor.PageName(1), "vlc.exe") << "named after its first program when the name is emptied";
  editor.Save(files, kPath);
  std::string want = kWithLayout;
  want.replace(want.find("NAME=\xC2\xE8\xE4\xE5\xEE"), 10, "NAME=vlc.exe");
  // The new key ends as the engine ends lines.
  want.replace(want.find("PROGRAM=vlc.exe, VLC"), 20, "PROGRAM=vlc.exe, vlc, mpv\nMODE=Night\r");
  EXPECT_EQ(files.At(kPath), want);
}

TEST_F(EditorLayouts, HoldChoiceAndModeButtonAreWrittenOnlyWhenSet) {
  // Nothing set: a file without these keys stays without them.
  editor.SetKey(2, 'D');
  editor.Save(files, kPath);
  std::string plain = kWithLayout;
  plain.replace(plain.find("KEY=67"), 6, "KEY=68");
  EXPECT_EQ(files.At(kPath), plain);

  const struct {
    keys::HoldMode mode;
    std::string longMs, longKeys;
    bool switchMode;
    std::string want;  // the lines that KEY_3 gains
  } cases[] = {
      {keys::HoldMode::Once, "", "", false, "HOLD=once\r\n"},
      {keys::HoldMode::Long, "1200", "Ctrl+Shift+F5", false,
       "HOLD=long\r\nLONG_MS=1200\r\nLONG_CTRL=1\r\nLONG_SHIFT=1\r\nLONG_KEY=116\r\n"},
      {keys::HoldMode::Long, "", "", false, "HOLD=long\r\n"},  // its time stays the default
      {keys::HoldMode::Repeat, "", "", true, "SWITCH=1\r\n"},
  };
  for (const auto& c : cases) {
    files.files[kPath] = kWithLayout;
    editor.Load(files, kPath);
    editor.Select(2);
    editor.SetHold(2, c.mode);
    if (!c.longMs.empty()) {
      EXPECT_EQ(editor.Type(keys::Field::LongMs, c.longMs), std::nullopt);
    }
    if (!c.longKeys.empty()) {
      EXPECT_EQ(editor.Type(keys::Field::LongKeys, c.longKeys), std::nullopt);
    }
    editor.SetSwitch(2, c.switchMode);
    editor.Save(files, kPath);
    std::string want = kWithLayout;
    want.insert(want.find("[Other]"), c.want);
    EXPECT_EQ(files.At(kPath), want);
    keys::KeyMapEditor again;
    again.Load(files, kPath);
    EXPECT_TRUE(again.Row(2) == editor.Row(2)) << c.want;
    EXPECT_EQ(again.Map().SWITCH[2], c.switchMode);
  }
}

TEST_F(EditorLayouts, TheLongPressFieldsAreChecked) {
  editor.Select(0);
  const struct {
    keys::Field field;
    std::string text;
    bool refused;
  } cases[] = {
      {keys::Field::LongMs, "100", false}, {keys::Field::LongMs, "5000", false}, {keys::Field::LongMs, "99", true},
      {keys::Field::LongMs, "5001", true}, {keys::Field::LongMs, "6x", true},    {keys::Field::LongKeys, "Alt+F4", false},
      {keys::Field::LongKeys, "", false},  {keys::Field::LongKeys, "Ctrl+Nope", true},
  };
  for (const auto& c : cases) {
    editor.Select(0);  // what refused text falls back to: the row as it is now
    const auto before = editor.Row(0);
    const auto refusal = editor.Type(c.field, c.text);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.text;
    if (c.refused) {
      EXPECT_TRUE(editor.Row(0) == before) << "refused text leaves the row: " << c.text;
    }
  }
  EXPECT_EQ(editor.LongMsText(0), "5000");
  EXPECT_EQ(editor.LongKeysText(0), "");
}

TEST_F(EditorLayouts, PresetsGiveEachKeyItsRuleInTheLayoutOnShow) {
  editor.SelectPage(1);
  editor.ApplyPreset(keys::Preset::MediaPlayer);
  EXPECT_EQ(editor.Row(14).keys.key, 0xB3);
  EXPECT_EQ(editor.Row(14).hold.mode, keys::HoldMode::Once) << "Play/Pause would switch back";
  EXPECT_EQ(editor.Row(21).hold.mode, keys::HoldMode::Repeat) << "the volume repeats";
  EXPECT_EQ(editor.EverywhereRow(14).keys.key, 70) << "the everywhere page stays";
}

}  // namespace

namespace {

// A layout's button that does nothing at a short press and something when
// held plays in the layout, so it is its own row and its section is saved.
TEST_F(EditorLayouts, ALongPressAloneIsTheLayoutsOwn) {
  editor.SelectPage(1);
  ASSERT_TRUE(editor.Inherited(4));
  editor.SetHold(4, keys::HoldMode::Long);
  EXPECT_TRUE(editor.Inherited(4)) << "a long press that does nothing yet";
  editor.Select(4);
  editor.Type(keys::Field::LongKeys, "Z");
  EXPECT_EQ(editor.Refused(), std::nullopt);
  EXPECT_FALSE(editor.Inherited(4));
  editor.Save(files, kPath);
  const keys::Layouts saved = Layouts();
  ASSERT_EQ(saved.list.size(), 1u);
  EXPECT_TRUE(saved.list[0].hasSlot[4]);
  EXPECT_EQ(saved.list[0].map.hold[4].mode, keys::HoldMode::Long);
  EXPECT_EQ(saved.list[0].map.hold[4].longAction.KEY, 'Z');
  EXPECT_EQ(keys::ChooseLayout(saved, 4, {"vlc"}, 0), 0);
}

}  // namespace
