// The key map editor in the running program: a save applies at once, the
// remote picks rows while the editor is in front, "Проверить" plays the
// edited slot, and a second start with --setup opens the editor.
#include <string>
#include <vector>

#include "AppFixture.h"
#include "keys/KeyNames.h"
#include "lib/codepage/CodePage.h"

namespace apptest {
namespace {

using plat::KeyTransition;
constexpr plat::TShortCut kA = 0xE041, kB = 0xE042, kC = 0xE043, kF = 0xE046, kL = 0xE04C;

// The drop-down's entry of a key: "нет" is 0, the named keys follow.
int Choice(std::uint8_t vk) {
  const auto& named = keys::NamedKeys();
  for (std::size_t i = 0; i < named.size(); ++i)
    if (named[i].vk == vk) return static_cast<int>(i) + 1;
  return -1;
}

std::vector<KeyTransition> Tap(std::uint8_t vk) { return {{vk, 0, false}, {vk, 0, true}}; }

class SetupTest : public AppTest {
 protected:
  sim::SimKeyMapWindow& W() { return *P().keyMapWindow; }
  void OpenEditor() {
    P().ClickMenu(app::text::kMenuSetup);
    P().Advance(1);
    ASSERT_NE(P().keyMapWindow, nullptr);
    ASSERT_TRUE(W().open);
  }
  bool Claimed(plat::TShortCut key) const {
    for (auto* hk : platform->hotKeys)
      if (hk->Active() && hk->GetHotKey() == key) return true;
    return false;
  }
  // Presses a remote button and lets its playback and hold-off run.
  std::vector<KeyTransition> Press(plat::TShortCut key) {
    P().keys.clear();
    P().PressHotKey(key);
    P().Advance(1000);
    return P().keys;
  }
};

TEST_F(SetupTest, ASaveAppliesTheNewMapWithNoRestart) {
  KeyMapFile("[KEY_3]\r\nKEY=0\r\n");  // C does nothing: not claimed
  Start();
  EXPECT_EQ(ActiveHotKeys(), 31);
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  OpenEditor();
  EXPECT_EQ(W().rows.size(), 32u);
  EXPECT_EQ(W().rows[21].section, "KEY_22");
  EXPECT_EQ(W().rows[21].comment, "QX-7/T : VOL >; ZQ : VOL >");

  W().OnSelectRow(1);  // B: types nothing from now on, so it is let go
  W().OnKeyChoice(0);
  W().OnSelectRow(21);  // L: volume up
  W().OnKeyChoice(Choice(0xAF));
  W().OnSelectRow(2);  // C: now types Ctrl+C
  W().OnKeyChoice(Choice('C'));
  W().OnModifiers(true, false, false, false);
  EXPECT_EQ(W().fields.keys, "Ctrl+C");
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), before) << "nothing is written before Save";
  W().OnSave();

  EXPECT_FALSE(W().open);
  const std::string after = Files().At(InDir("ZEMRO2.ini"));
  EXPECT_NE(after.find("[KEY_22]\r\nCOMMENT=QX-7/T : VOL >; ZQ : VOL >\r\nCTRL=0\r\nALT=0\r\nSHIFT=0\r\nWIN=0\r\nKEY=175\r\n"),
            std::string::npos);
  EXPECT_NE(after.find("[KEY_3]\r\nKEY=67\r\n"), std::string::npos) << after.substr(0, 400);
  EXPECT_EQ(ActiveHotKeys(), 31);
  EXPECT_FALSE(Claimed(kB)) << "let go, so that another program may take it";
  EXPECT_EQ(session.heldHotKeys.count(kB), 0u);
  EXPECT_TRUE(Claimed(kC));
  EXPECT_EQ(Press(kL), Tap(0xAF));
  EXPECT_EQ(Press(kC), (std::vector<KeyTransition>{{0x11, 0x1D, false}, {'C', 0, false}, {'C', 0, true}, {0x11, 0x9D, true}}));
  EXPECT_EQ(Press(kA), Tap('A')) << "the other buttons as before";
}

TEST_F(SetupTest, WhileInFrontTheRemotePicksRowsAndPlaysNothing) {
  KeyMapFile("[KEY_3]\r\nKEY=0\r\n");
  Start();
  OpenEditor();
  EXPECT_EQ(ActiveHotKeys(), 32) << "every button can pick its row, C included";
  EXPECT_TRUE(Press(kF).empty());
  EXPECT_EQ(W().fields.row, 14);
  EXPECT_EQ(P().tray->IconIndex(), 0);
  EXPECT_TRUE(P().tray->imageChanges.empty()) << "no flash: the button was not played";
  EXPECT_TRUE(Press(kC).empty());
  EXPECT_EQ(W().fields.row, 2);

  // Another window in front: the buttons play again, and C still does nothing.
  W().inFront = false;
  EXPECT_EQ(Press(kA), Tap('A'));
  EXPECT_TRUE(Press(kC).empty());
  EXPECT_EQ(W().fields.row, 2);

  W().inFront = true;
  W().OnCancel();
  EXPECT_FALSE(W().open);
  EXPECT_EQ(ActiveHotKeys(), 31) << "C is let go again";
  EXPECT_EQ(Press(kF), Tap('F'));
}

// "Для программы…" offers the programs open now; the new layout's slot is
// saved with its hold choice and plays at once in front of that program.
TEST_F(SetupTest, ALayoutForAProgramIsSavedAndPlaysAtOnce) {
  KeyMapFile("[KEY_3]\r\nKEY=67\r\n");
  Start();
  P().openPrograms = {"vlc.exe", "notepad.exe"};
  OpenEditor();
  EXPECT_EQ(W().pages, (std::vector<std::string>{codepage::Cp1251ToUtf8(app::text::kEverywhere)}));
  W().OnAddLayout();  // cancelled: nothing changes
  EXPECT_EQ(W().offered, P().openPrograms);
  EXPECT_EQ(W().pages.size(), 1u);

  W().layoutAnswer = plat::KeyMapLayoutAnswer{"vlc.exe", "", ""};
  W().OnAddLayout();
  EXPECT_EQ(W().pages, (std::vector<std::string>{codepage::Cp1251ToUtf8(app::text::kEverywhere), "vlc.exe"}));
  EXPECT_EQ(W().page, 1);
  EXPECT_TRUE(W().rows[0].inherited);
  EXPECT_NE(W().rows[0].keys.find(": A"), std::string::npos) << "the everywhere keys, greyed: " << W().rows[0].keys;
  W().OnSelectRow(0);
  W().OnKeyChoice(Choice(0xB3));
  W().OnHold(1);
  EXPECT_FALSE(W().rows[0].inherited);
  EXPECT_EQ(W().fields.hold, 1);
  // "Проверить" plays the layout's slot, and the everywhere one where the
  // layout leaves it empty.
  const std::pair<int, std::vector<KeyTransition>> tests[] = {{0, Tap(0xB3)}, {2, Tap('C')}};
  for (const auto& [row, played] : tests) {
    W().OnSelectRow(row);
    P().keys.clear();
    W().OnTest();
    P().Advance(1000);
    EXPECT_EQ(P().keys, played) << "KEY_" << row + 1;
  }
  // "Изменить…" shows the layout's values and takes the new ones.
  W().layoutAnswer = plat::KeyMapLayoutAnswer{"vlc.exe, vlc", "", ""};
  W().OnEditLayout();
  EXPECT_EQ(W().asked.programs, "vlc.exe");
  EXPECT_EQ(W().asked.name, "vlc.exe");
  W().OnSave();

  EXPECT_FALSE(W().open);
  const std::string after = Files().At(InDir("ZEMRO2.ini"));
  EXPECT_NE(after.find("[LAYOUT_1]\r\nNAME=vlc.exe\r\nPROGRAM=vlc.exe, vlc\r\n[LAYOUT_1.KEY_1]\r\nKEY=179\r\nHOLD=once\r\n"),
            std::string::npos)
      << after;
  P().programInFront = {"vlc.exe"};
  EXPECT_EQ(Press(kA), Tap(0xB3)) << "the layout plays with no restart";
  P().programInFront = {"notepad.exe"};
  EXPECT_EQ(Press(kA), Tap('A'));
}

// "Удалить" asks first; the layout's sections leave the file with Save and
// the everywhere slot plays in front of its program at once.
TEST_F(SetupTest, ARemovedLayoutLeavesTheFileOnSave) {
  const std::string layout = "[LAYOUT_1]\r\nNAME=Video\r\nPROGRAM=vlc.exe\r\n[LAYOUT_1.KEY_1]\r\nKEY=179\r\n";
  KeyMapFile("[KEY_3]\r\nKEY=67\r\n" + layout);
  Start();
  std::string expected = Files().At(InDir("ZEMRO2.ini"));
  ASSERT_NE(expected.find(layout), std::string::npos);
  expected.erase(expected.find(layout), layout.size());
  P().programInFront = {"vlc.exe"};
  EXPECT_EQ(Press(kA), Tap(0xB3));
  OpenEditor();
  W().OnRemoveLayout();
  EXPECT_TRUE(W().yesNoQuestions.empty()) << "nothing to remove on \"Везде\"";
  W().OnPage(1);
  W().OnRemoveLayout();  // Нет
  ASSERT_EQ(W().yesNoQuestions.size(), 1u);
  EXPECT_EQ(W().yesNoQuestions[0], "\xD0\xA3\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xB8\xD1\x82\xD1\x8C "
                                   "\xD1\x80\xD0\xB0\xD1\x81\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4\xD0\xBA\xD1\x83 "
                                   "\xC2\xABVideo\xC2\xBB?");  // Удалить раскладку «Video»?
  EXPECT_EQ(W().pages.size(), 2u);
  W().yes = true;
  W().OnRemoveLayout();
  EXPECT_EQ(W().pages, (std::vector<std::string>{codepage::Cp1251ToUtf8(app::text::kEverywhere)}));
  EXPECT_EQ(W().page, 0);
  W().OnSave();
  EXPECT_FALSE(W().open);
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), expected);
  EXPECT_EQ(Press(kA), Tap('A')) << "the everywhere slot in front of vlc.exe, with no restart";
}

TEST_F(SetupTest, CancelLeavesTheFileByteForByte) {
  KeyMapFile("; mine\n[KEY_1]\nKEY=0x41\nEXEC='x'\n[Other]\na=b\n");
  Start();
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  const int writes = Files().writeOps;
  OpenEditor();
  W().OnPreset(static_cast<int>(keys::Preset::MediaPlayer));
  EXPECT_EQ(W().rows[21].keys, codepage::Cp1251ToUtf8(app::text::kKeyVolumeUp));
  W().OnCancel();
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), before);
  EXPECT_EQ(Files().writeOps, writes);
  EXPECT_EQ(Press(kL), Tap('L')) << "the map in force is the old one";

  // Opened again, it shows the file, not the cancelled edits.
  OpenEditor();
  EXPECT_EQ(W().rows[21].keys, "L");
}

TEST_F(SetupTest, TestPlaysTheEditedSlotAsTheRemoteWould) {
  Start();
  OpenEditor();
  W().OnSelectRow(19);
  W().OnKeyChoice(Choice(0x22));  // Page Down, not saved
  P().keys.clear();
  W().OnTest();
  P().Advance(149);
  EXPECT_TRUE(P().keys.empty()) << "150 ms after, as a button";
  EXPECT_EQ(P().tray->IconIndex(), 2);
  P().Advance(1);
  EXPECT_EQ(P().keys, Tap(0x22));
  EXPECT_EQ(main->PRHK->Text(), "\"");  // the status view shows the key's character, as for a button
  P().Advance(1000);
  W().OnTest();
  W().OnTest();  // inside the hold-off: dropped, as a second press would be
  P().Advance(1000);
  EXPECT_EQ(P().keys.size(), 4u);

  W().inFront = false;
  EXPECT_EQ(Press(0xE04A), Tap('J')) << "the program's map is unchanged until Save";
}

TEST_F(SetupTest, RecordTakesTheNextCombination) {
  Start();
  OpenEditor();
  W().OnRecord();
  EXPECT_FALSE(W().recording) << "no row chosen yet";
  W().OnSelectRow(0);
  W().OnRecord();
  EXPECT_TRUE(W().recording);
  EXPECT_TRUE(Press(kB).empty()) << "the remote neither plays nor picks a row while recording";
  EXPECT_EQ(W().fields.row, 0);
  W().OnRecordKey(0x5B, false);
  W().OnRecordKey('D', false);
  EXPECT_FALSE(W().recording);
  EXPECT_EQ(W().fields.keys, "Win+D");
  EXPECT_TRUE(W().fields.win);
  EXPECT_EQ(W().fields.keyChoice, Choice('D'));
  EXPECT_EQ(W().rows[0].keys, "Win+D");

  // Pressed again, "Записать" ends the record with no change.
  W().OnRecord();
  W().OnRecord();
  EXPECT_FALSE(W().recording);
  W().OnRecordKey('X', false);
  EXPECT_EQ(W().rows[0].keys, "Win+D");
}

TEST_F(SetupTest, RefusedValuesAreNamedAndKeepSaveBack) {
  Start();
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  OpenEditor();
  W().OnSelectRow(4);
  W().OnEdit(plat::KeyMapField::Command, "C:\\\xE6\x9D\x8E\\a.exe");
  EXPECT_TRUE(W().messageIsError);
  EXPECT_NE(W().message.find("KEY_5"), std::string::npos);
  EXPECT_NE(W().message.find(codepage::Cp1251ToUtf8(app::text::kFieldExec)), std::string::npos);
  W().OnSave();
  EXPECT_TRUE(W().open);
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), before);

  W().OnEdit(plat::KeyMapField::Command, "C:\\Tools\\a.exe");
  EXPECT_FALSE(W().messageIsError);
  EXPECT_EQ(W().message, codepage::Cp1251ToUtf8(app::text::kSetupHelp));
  W().OnSave();
  EXPECT_FALSE(W().open);
  EXPECT_NE(Files().At(InDir("ZEMRO2.ini")).find("EXEC=C:\\Tools\\a.exe"), std::string::npos);
}

TEST_F(SetupTest, RefusedTextIsSetBackWhenAnotherRowIsPickedAndSaidSo) {
  Start();
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  OpenEditor();
  W().OnSelectRow(3);
  for (const char* typed : {"", "1", "1x", "1x5"}) W().OnEdit(plat::KeyMapField::Delay, typed);
  EXPECT_TRUE(W().messageIsError);
  EXPECT_EQ(W().rows[3].delay, "150") << "the table shows the accepted value, not the \"1\" typed on the way";
  W().OnSelectRow(4);
  EXPECT_TRUE(W().messageIsError);
  EXPECT_NE(W().message.find(codepage::Cp1251ToUtf8(app::text::kFieldDelay) + ", KEY_4" +
                             codepage::Cp1251ToUtf8(app::text::kCheckRestored)),
            std::string::npos)
      << W().message;
  W().OnSave();
  EXPECT_FALSE(W().open);
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), before) << "DELAY=150 stays";
}

// Closing the window (its close button, Alt+F4, Esc) with unsaved edits
// asks first; "Отмена" drops them without a word.
TEST_F(SetupTest, ClosingWithUnsavedEditsAsks) {
  const struct {
    const char* name;
    bool edited;        // a key chosen
    bool refused;       // a refused text typed
    bool byCancel;      // "Отмена" rather than closing
    plat::SaveAnswer answer;
    int questions;
    bool open;
    bool saved;
  } cases[] = {
      {"nothing edited", false, false, false, plat::SaveAnswer::Cancel, 0, false, false},
      {"edited, Да", true, false, false, plat::SaveAnswer::Yes, 1, false, true},
      {"edited, Нет", true, false, false, plat::SaveAnswer::No, 1, false, false},
      {"edited, Отмена", true, false, false, plat::SaveAnswer::Cancel, 1, true, false},
      {"refused text, Да: the save is refused", false, true, false, plat::SaveAnswer::Yes, 1, true, false},
      {"edited, the Отмена button", true, false, true, plat::SaveAnswer::Yes, 0, false, false},
  };
  Start();
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files().files[InDir("ZEMRO2.ini")] = before;
    OpenEditor();
    W().questions = 0;
    W().answer = c.answer;
    W().OnSelectRow(0);
    if (c.edited) W().OnKeyChoice(Choice('Z'));
    if (c.refused) W().OnEdit(plat::KeyMapField::Delay, "1x5");
    W().OnRecord();
    if (c.byCancel)
      W().OnCancel();
    else
      W().OnClose();
    EXPECT_EQ(W().questions, c.questions);
    EXPECT_FALSE(W().recording) << "the record ends before the question";
    EXPECT_EQ(W().open, c.open);
    EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")) != before, c.saved);
    if (W().open) W().OnCancel();
  }
}

TEST_F(SetupTest, BrowseQuotesAPathWithBlanks) {
  Start();
  OpenEditor();
  W().OnSelectRow(4);
  W().picked = "C:\\Program Files\\VLC\\vlc.exe";
  W().OnBrowse();
  EXPECT_EQ(W().fields.command, "\"C:\\Program Files\\VLC\\vlc.exe\"");
  EXPECT_EQ(W().rows[4].command, "\"C:\\Program Files\\VLC\\vlc.exe\"");
}

TEST_F(SetupTest, ASaveThatCannotWriteKeepsTheWindowAndTheMap) {
  Start();
  const std::string before = Files().At(InDir("ZEMRO2.ini"));
  OpenEditor();
  W().OnSelectRow(0);
  W().OnKeyChoice(Choice('Z'));
  Files().readOnly.insert(InDir("ZEMRO2.ini"));
  W().OnSave();
  EXPECT_TRUE(W().open);
  EXPECT_TRUE(W().messageIsError);
  EXPECT_EQ(W().message, "Unable to write to " + InDir("ZEMRO2.ini") + ".");
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), before);
  W().inFront = false;
  EXPECT_EQ(Press(kA), Tap('A'));
}

// The guard with another instance: --setup hands the editor to it.
class SetupGuardTest : public SetupTest {
 protected:
  sim::SimPlatform other{session};
  std::unique_ptr<app::TMain> first;
};

TEST_F(SetupGuardTest, ASecondStartWithSetupOpensTheEditorInTheRunningInstance) {
  first = std::make_unique<app::TMain>(other.Roles());
  P().paramStr1 = app::kSetupArgument;
  Start();
  EXPECT_TRUE(P().boxes.empty()) << "no box: the running instance answers";
  EXPECT_TRUE(P().Terminated());
  EXPECT_EQ(P().Now(), 0u) << "asked at once, not after the guard's wait";
  other.Advance(1);
  EXPECT_EQ(other.requests, std::vector<std::string>{"setup"});
  ASSERT_NE(other.keyMapWindow, nullptr);
  EXPECT_TRUE(other.keyMapWindow->open);
}

TEST_F(SetupGuardTest, ASetupStartWaitsOutACopyThatIsClosingAndOpensTheEditorItself) {
  first = std::make_unique<app::TMain>(other.Roles());
  other.OnRequest = nullptr;  // closing: it takes no more requests
  P().At(500, [&] {
    first->PopupMenuExitClick();
    first.reset();
  });
  P().paramStr1 = app::kSetupArgument;
  Start();
  EXPECT_TRUE(P().boxes.empty());
  EXPECT_GE(P().Now(), 1000u) << "the guard's wait, as for a plain start";
  EXPECT_NE(main->InstanceAtom, 0);
  ASSERT_NE(P().keyMapWindow, nullptr);
  EXPECT_TRUE(W().open);
}

TEST_F(SetupGuardTest, APlainSecondStartIsRefusedAsBefore) {
  first = std::make_unique<app::TMain>(other.Roles());
  Start();
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, app::text::kGuardMessage);
  EXPECT_EQ(P().boxes[0].at, 1000u) << "the guard's wait is kept";
  other.Advance(1);
  EXPECT_TRUE(other.requests.empty());
  EXPECT_EQ(other.keyMapWindow, nullptr);
}

TEST_F(SetupTest, AFirstStartWithSetupOpensTheEditor) {
  P().paramStr1 = app::kSetupArgument;
  Start();
  EXPECT_FALSE(P().Terminated());
  ASSERT_NE(P().keyMapWindow, nullptr);
  EXPECT_TRUE(W().open);
  EXPECT_EQ(ActiveHotKeys(), 32);
}

}  // namespace
}  // namespace apptest
