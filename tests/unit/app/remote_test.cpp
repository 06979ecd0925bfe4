// The road of a remote button: dispatch, hold-off, playback, status view.
#include <string>
#include <vector>

#include "AppFixture.h"

namespace apptest {
namespace {

using plat::KeyTransition;
constexpr plat::TShortCut kA = 0xE041, kB = 0xE042, kC = 0xE043, k7 = 0xE037;

std::string Slot(int number, const std::string& body) {
  return "[KEY_" + std::to_string(number) + "]\r\n" + body;
}

TEST_F(AppTest, DefaultMapTypesTheButtonsOwnLetter) {
  Start();
  P().PressHotKey(kB);
  P().Advance(1);
  EXPECT_EQ(P().tray->IconIndex(), 2);
  EXPECT_TRUE(main->INHK->Visible());
  EXPECT_FALSE(main->GradientPanel->Visible());
  EXPECT_TRUE(main->Gradient->Visible());
  EXPECT_EQ(main->INHK->Text(), "") << "the previous playback's text until 150 ms";
  EXPECT_TRUE(P().keys.empty());
  P().Advance(149);
  EXPECT_EQ(P().keys, (std::vector<KeyTransition>{{0x42, 0, false}, {0x42, 0, true}}));
  EXPECT_EQ(P().keyTimes.front(), 150u);
  EXPECT_EQ(main->INHK->Text(), "Ctrl+Alt+Shift+B");
  EXPECT_TRUE(main->PRHK->Visible());
  EXPECT_EQ(main->PRHK->Text(), "B");
  EXPECT_FALSE(main->EXEC->Visible());
  EXPECT_EQ(main->EXEC->Text(), "");
  EXPECT_TRUE(P().execs.empty());
  EXPECT_EQ(P().tray->IconIndex(), 0);
  EXPECT_FALSE(P().form->showing) << "a button never brings the window up";
  EXPECT_EQ(main->CurrentSlot, 1);
  EXPECT_EQ(main->ReceivedHotKey, kB);
}

TEST_F(AppTest, DigitButtonShowsItsDigit) {
  Start();
  P().PressHotKey(k7);
  P().Advance(200);
  EXPECT_EQ(main->INHK->Text(), "Ctrl+Alt+Shift+7");
  EXPECT_EQ(main->CurrentSlot, 11);
}

// Presses at given times against one slot's DELAY; which are played, and the
// tray image over time.
TEST_F(AppTest, HoldOffTimeLines) {
  struct Case {
    const char* name;
    const char* delay;
    std::vector<std::uint64_t> presses;
    std::vector<std::uint64_t> played;  // playback times
    std::vector<std::pair<std::uint64_t, int>> tray;
  } cases[] = {
      {"second press inside the hold-off is dropped", "150", {0, 100}, {150},
       {{0, 2}, {150, 0}}},
      {"short delay: tray idle before the playback", "50", {0, 100, 160}, {150, 310},
       {{0, 2}, {50, 0}, {160, 2}, {210, 0}}},
      {"long delay drops everything for a second", "1000", {0, 200, 500, 999, 1001},
       {150, 1151}, {{0, 2}, {1000, 0}, {1001, 2}, {2001, 0}}},
      {"zero ends the hold-off at once", "0", {0, 100, 151}, {150, 301},
       {{0, 2}, {1, 0}, {151, 2}, {152, 0}}},
      {"negative never locks the buttons out", "-1", {0, 151}, {150, 301},
       {{0, 2}, {1, 0}, {151, 2}, {152, 0}}},
      {"0xFFFFFFFF reads as -1", "$FFFFFFFF", {0, 151}, {150, 301},
       {{0, 2}, {1, 0}, {151, 2}, {152, 0}}},
  };
  for (const auto& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    s.files.files[InDir("ZEMRO2.ini")] = Slot(1, std::string("DELAY=") + c.delay + "\r\n");
    app::TMain m(p.Roles());
    for (auto t : c.presses) p.At(t, [&p] { p.PressHotKey(kA); });
    p.Advance(5000);
    std::vector<std::uint64_t> played;
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
      if (!p.keys[i].up) played.push_back(p.keyTimes[i]);
    }
    EXPECT_EQ(played, c.played) << c.name;
    EXPECT_EQ(p.tray->imageChanges, c.tray) << c.name;
  }
}

TEST_F(AppTest, AllModifiersGiveTenTransitionsAndTheStatusText) {
  KeyMapFile(Slot(1, "CTRL=1\r\nALT=1\r\nSHIFT=1\r\nWIN=1\r\nKEY=0x41\r\n"));
  Start();
  P().PressHotKey(kA);
  P().Advance(200);
  const std::vector<KeyTransition> expected = {
      {0x11, 0x1D, false}, {0x10, 0x2A, false}, {0x12, 0x38, false}, {0x5B, 0, false},
      {0x41, 0, false},    {0x41, 0, true},     {0x5B, 0, true},     {0x12, 0xB8, true},
      {0x10, 0xAA, true},  {0x11, 0x9D, true},
  };
  EXPECT_EQ(P().keys, expected);
  EXPECT_EQ(main->PRHK->Text(), "Win+Ctrl+Alt+Shift+A");
}

TEST_F(AppTest, CommandOnlySlotLaunchesAndShowsGreen) {
  KeyMapFile(Slot(3, "CTRL=1\r\nKEY=0\r\nEXEC=\"C:\\Tools\\player.exe\" /next\r\n"));
  Start();
  P().PressHotKey(kC);
  P().Advance(1);
  EXPECT_EQ(P().tray->IconIndex(), 3);
  P().Advance(200);
  EXPECT_TRUE(P().keys.empty()) << "no key: no transition, modifiers or not";
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_EQ(P().execs[0].commandLine, "\"C:\\Tools\\player.exe\" /next");
  EXPECT_EQ(P().execs[0].show, plat::ShowMode::ShowNormal);
  EXPECT_EQ(P().execs[0].at, 150u);
  EXPECT_FALSE(main->PRHK->Visible());
  EXPECT_EQ(main->PRHK->Text(), "Ctrl+");
  EXPECT_TRUE(main->EXEC->Visible());
  EXPECT_EQ(main->EXEC->Text(), "\"C:\\Tools\\player.exe\" /next");
}

TEST_F(AppTest, ACommandInCyrillicStartsInUtf8AndShowsIn1251) {
  // "C:\Игры\пульт.exe" as the key map holds it, in code page 1251.
  const std::string command = "C:\\\xC8\xE3\xF0\xFB\\\xEF\xF3\xEB\xFC\xF2.exe";
  KeyMapFile(Slot(1, "KEY=0\r\nEXEC=" + command + "\r\n"));
  Start();
  P().PressHotKey(kA);
  P().Advance(200);
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_EQ(P().execs[0].commandLine,
            "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xD0\xBF\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82.exe");
  EXPECT_EQ(main->EXEC->Text(), command);
}

TEST_F(AppTest, KeyAndCommandShowBothColoursAndPlayKeysFirst) {
  KeyMapFile(Slot(1, "KEY=0xB3\r\nEXEC=notepad.exe\r\n"));
  Start();
  P().PressHotKey(kA);
  P().Advance(1);
  EXPECT_EQ(P().tray->IconIndex(), 4);
  P().Advance(200);
  ASSERT_EQ(P().keys.size(), 2u);
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_EQ(P().keyTimes[0], P().execs[0].at);
  EXPECT_TRUE(main->PRHK->Visible());
  EXPECT_TRUE(main->EXEC->Visible());
}

TEST_F(AppTest, ACommandThatCannotStartIsNotReported) {
  KeyMapFile(Slot(1, "KEY=0\r\nEXEC=no-such-program.exe\r\n"));
  P().failWinExec = true;
  Start();
  P().PressHotKey(kA);
  P().Advance(200);
  EXPECT_TRUE(P().boxes.empty());
  EXPECT_TRUE(main->EXEC->Visible());
  EXPECT_EQ(main->EXEC->Text(), "no-such-program.exe");
}

TEST_F(AppTest, SlotsWithoutActionClaimNoHotKey) {
  KeyMapFile(Slot(2, "KEY=0\r\nEXEC=\r\n") + Slot(3, "KEY=0\r\nEXEC=calc\r\n"));
  Start();
  EXPECT_EQ(ActiveHotKeys(), 31);
  EXPECT_EQ(session.heldHotKeys.count(kB), 0u);
  EXPECT_EQ(session.heldHotKeys.count(kC), 1u);
}

TEST_F(AppTest, AHotKeyHeldByAnotherProgramSilencesOnlyThatSlot) {
  session.heldHotKeys.insert(kC);
  Start();
  EXPECT_EQ(ActiveHotKeys(), 31);
  EXPECT_TRUE(P().boxes.empty());
  P().PressHotKey(kC);
  P().Advance(300);
  EXPECT_TRUE(P().keys.empty());
  P().PressHotKey(kA);
  P().Advance(300);
  EXPECT_EQ(P().keys.size(), 2u);
}

TEST_F(AppTest, StatusViewKeepsTheLastButtonUntilTheNext) {
  KeyMapFile(Slot(1, "KEY=0\r\nEXEC=calc\r\n"));
  Start();
  P().PressHotKey(kA);
  P().Advance(300);
  P().PressHotKey(kB);
  P().Advance(100);
  // Between acceptance and playback the old texts stay.
  EXPECT_EQ(main->INHK->Text(), "Ctrl+Alt+Shift+A");
  EXPECT_TRUE(main->EXEC->Visible());
  P().Advance(100);
  EXPECT_EQ(main->INHK->Text(), "Ctrl+Alt+Shift+B");
  EXPECT_FALSE(main->EXEC->Visible());
  EXPECT_EQ(main->EXEC->Text(), "");
  main->PopupMenuRestoreClick();
  EXPECT_TRUE(P().form->showing);
  EXPECT_FALSE(main->GradientPanel->Visible());
}

TEST_F(AppTest, ButtonsPlayDuringTheUpdateWait) {
  Start();
  // A nested wait (as while the restart message's 5 s pass) serves buttons.
  P().After(10, [&] { P().PressHotKey(kA); });
  main->WaitPumping(5000);
  EXPECT_EQ(P().keys.size(), 2u);
}

}  // namespace
}  // namespace apptest
