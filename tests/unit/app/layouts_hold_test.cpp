// The remote in front of a given program, in a mode, and held down: which
// slot plays, when, and what the status view and the tray say.
#include <string>
#include <vector>

#include "AppFixture.h"

namespace apptest {
namespace {

using Phase = plat::HotKeyPhase;
constexpr plat::TShortCut kA = 0xE041, kB = 0xE042, kC = 0xE043, kD = 0xE044;

// Slot 1 types "A" everywhere; the video player's layout types Space, and
// has slot 4 (empty everywhere); slot 3 is the mode button; the slides mode
// types Page Down.
const char kFile[] =
    "[KEY_1]\r\nKEY=65\r\n[KEY_2]\r\nKEY=66\r\n[KEY_3]\r\nKEY=0\r\nSWITCH=1\r\n[KEY_4]\r\nKEY=0\r\n"
    "[LAYOUT_1]\r\nNAME=Video\r\nPROGRAM=vlc.exe\r\n"
    "[LAYOUT_1.KEY_1]\r\nKEY=32\r\n[LAYOUT_1.KEY_4]\r\nKEY=70\r\n"
    "[LAYOUT_2]\r\nMODE=Slides\r\n[LAYOUT_2.KEY_1]\r\nKEY=34\r\n";

// The virtual keys typed (their key-down transitions), in order.
std::vector<int> Typed(const sim::SimPlatform& p) {
  std::vector<int> out;
  for (const auto& k : p.keys)
    if (!k.up) out.push_back(k.vk);
  return out;
}

std::string HintLine(const std::string& hint, const std::string& prefix) {
  const std::size_t at = hint.find(prefix);
  return at == std::string::npos ? "" : hint.substr(at, hint.find('\n', at) - at);
}

TEST_F(AppTest, LayoutFollowsTheProgramInFrontAtEachPress) {
  KeyMapFile(kFile);
  P().programInFront = {"C:\\Program Files\\VideoLAN\\VLC\\VLC.EXE"};
  Start();
  EXPECT_EQ(P().form->outerHeight, 118) << "a row for the layout's name";
  int claimedD = 0;
  for (auto* hk : P().hotKeys) claimedD += hk->Active() && hk->GetHotKey() == kD;
  EXPECT_EQ(claimedD, 1) << "slot 4, empty everywhere, is claimed for the layout that has it";
  P().PressHotKey(kA);
  P().Advance(300);
  EXPECT_EQ(Typed(P()), (std::vector<int>{32}));
  EXPECT_TRUE(main->LAYOUT->Visible());
  EXPECT_EQ(main->LAYOUT->Text(), std::string(app::text::kLayoutPrefix) + "Video");
  EXPECT_EQ(HintLine(P().tray->Hint(), app::text::kLayoutPrefix), std::string(app::text::kLayoutPrefix) + "Video");

  P().PressHotKey(kB);  // the layout leaves it empty: the everywhere slot
  P().Advance(300);
  P().programInFront = {"notepad.exe"};
  P().PressHotKey(kA);
  P().Advance(300);
  P().PressHotKey(kD);  // nothing for this program
  P().Advance(300);
  EXPECT_EQ(Typed(P()), (std::vector<int>{32, 66, 65}));
  EXPECT_EQ(main->LAYOUT->Text(), std::string(app::text::kLayoutPrefix) + app::text::kEverywhere);
  EXPECT_EQ(P().programLookups, 4) << "asked once per press";
}

TEST_F(AppTest, WithoutProgramLayoutsNoOneIsAsked) {
  struct Case {
    const char* name;
    std::string file;
    int height;
  } cases[] = {
      {"the original program's file", "[KEY_1]\r\nKEY=65\r\n", 90},
      {"a mode's layout only", "[LAYOUT_1]\r\nMODE=m\r\n[LAYOUT_1.KEY_1]\r\nKEY=32\r\n", 118},
  };
  for (const Case& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    s.files.files[InDir("ZEMRO2.ini")] = c.file;
    app::TMain m(p.Roles());
    p.PressHotKey(kA);
    p.Advance(300);
    EXPECT_EQ(Typed(p), (std::vector<int>{65})) << c.name;
    EXPECT_EQ(p.programLookups, 0) << c.name;
    EXPECT_EQ(p.form->outerHeight, c.height) << c.name;
    EXPECT_EQ(m.LAYOUT != nullptr, c.height > 90) << c.name << ": the row comes with the layouts";
  }
}

TEST_F(AppTest, ModeButtonStepsThroughTheModes) {
  KeyMapFile(kFile);
  Start();
  const std::string first = std::string(app::text::kModePrefix) + keys::kFirstModeName;
  EXPECT_EQ(HintLine(P().tray->Hint(), app::text::kModePrefix), first);
  P().PressHotKey(kC);
  P().Advance(300);
  ASSERT_EQ(P().tray->balloons.size(), 1u);
  EXPECT_EQ(P().tray->balloons[0].text, std::string(app::text::kModePrefix) + "Slides");
  EXPECT_LE(P().tray->balloons[0].ms, 5000u) << "a short notification";
  EXPECT_EQ(HintLine(P().tray->Hint(), app::text::kModePrefix), std::string(app::text::kModePrefix) + "Slides");
  P().PressHotKey(kA);
  P().Advance(300);
  P().PressHotKey(kC);  // round to the first mode
  P().Advance(300);
  P().PressHotKey(kA);
  P().Advance(300);
  EXPECT_EQ(Typed(P()), (std::vector<int>{34, 65})) << "the mode button types nothing of its own";
  EXPECT_EQ(P().tray->balloons.back().text, first);
}

// One button's press, repeats and release at given times under each HOLD;
// the times at which its keys were typed, and which keys.
TEST_F(AppTest, HeldButtonFollowsItsRule) {
  struct Event {
    std::uint64_t at;
    Phase phase;
  };
  // A receiver's kernel: repeats every 33 ms from 250 ms, released at 1000.
  std::vector<Event> held{{0, Phase::Press}};
  for (std::uint64_t t = 250; t < 1000; t += 33) held.push_back({t, Phase::Repeat});
  held.push_back({1000, Phase::Release});
  const std::vector<Event> tap{{0, Phase::Press}, {80, Phase::Release}};

  struct Case {
    const char* name;
    std::string slot;
    std::vector<Event> events;
    std::vector<std::uint64_t> times;
    std::vector<int> keys;
  } cases[] = {
      {"no HOLD: again after each hold-off while held", "DELAY=300\r\n", held, {150, 466, 796, 1126},
       {65, 65, 65, 65}},
      {"repeat at the hold-off's pace", "HOLD=repeat\r\nDELAY=200\r\n", held, {150, 400, 631, 862, 1093},
       {65, 65, 65, 65, 65}},
      {"once", "HOLD=once\r\n", held, {150}, {65}},
      {"long press held: the long action alone", "HOLD=long\r\nLONG_KEY=90\r\n", held, {750}, {90}},
      {"long press tapped: the first action at the release", "HOLD=long\r\nLONG_KEY=90\r\n", tap, {230}, {65}},
      {"long press with its own time", "HOLD=long\r\nLONG_MS=300\r\nLONG_KEY=90\r\n", held, {450}, {90}},
      {"long press that does nothing long", "HOLD=long\r\n", held, {}, {}},
      {"a release that never comes: the long action on time",
       "HOLD=long\r\nLONG_KEY=90\r\n", {{0, Phase::Press}}, {750}, {90}},
      {"repeats without a press count as one", "HOLD=once\r\n", {{250, Phase::Repeat}, {283, Phase::Repeat}},
       {400}, {65}},
  };
  for (const Case& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    s.files.files[InDir("ZEMRO2.ini")] = "[KEY_1]\r\nKEY=65\r\n" + c.slot;
    app::TMain m(p.Roles());
    for (const Event& e : c.events) p.At(e.at, [&p, e] { p.PressHotKey(kA, e.phase); });
    p.Advance(3000);
    std::vector<std::uint64_t> times;
    for (std::size_t i = 0; i < p.keys.size(); ++i)
      if (!p.keys[i].up) times.push_back(p.keyTimes[i]);
    EXPECT_EQ(times, c.times) << c.name;
    EXPECT_EQ(Typed(p), c.keys) << c.name;
  }
}

// The layout of the press plays the whole hold, whatever comes in front
// meanwhile.
TEST_F(AppTest, HoldKeepsTheLayoutOfItsPress) {
  KeyMapFile(std::string(kFile) + "[LAYOUT_1.KEY_2]\r\nKEY=0\r\nHOLD=long\r\nLONG_KEY=71\r\n");
  P().programInFront = {"vlc.exe"};
  Start();
  P().PressHotKey(kB);
  P().After(100, [this] { P().programInFront = {"notepad.exe"}; });
  P().Advance(1000);
  P().PressHotKey(kB, Phase::Release);
  P().Advance(300);
  EXPECT_EQ(Typed(P()), (std::vector<int>{71}));
  EXPECT_EQ(P().programLookups, 1);
}

}  // namespace
}  // namespace apptest
