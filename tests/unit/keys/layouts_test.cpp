// Layouts per program and per mode: the sections as read, and which
// layout plays a button for the program in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/Layouts.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\ZEMRO2.ini";

struct Loaded {
  keys::Layouts layouts;
  keys::LayoutsReport report;
};

Loaded Load(const std::string& text) {
  sim::SimFiles files;
  files.files[kPath] = text;
  ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
  Loaded out;
  keys::LoadLayouts(ini, out.layouts, &out.report);
  return out;
}

// A video player, its own slides program, and a mode for every program.
const char kFile[] =
    "[KEY_1]\r\nKEY=65\r\n"
    "[LAYOUT_1]\r\nNAME=Video\r\nPROGRAM=VLC.exe, vlc\r\n"
    "[LAYOUT_1.KEY_1]\r\nKEY=32\r\n"
    "[LAYOUT_1.KEY_2]\r\nCOMMENT=left empty: the everywhere slot plays\r\n"
    "[LAYOUT_2]\r\nPROGRAM=C:\\Program Files\\LibreOffice\\program\\soffice.bin\r\nMODE=Slides\r\n"
    "[layout_2.key_1]\r\nKEY=34\r\n"
    "[LAYOUT_3]\r\nNAME=Slides everywhere\r\nMODE=slides\r\n"
    "[LAYOUT_3.KEY_1]\r\nKEY=39\r\nHOLD=long\r\nLONG_KEY=36\r\n"
    "[LAYOUT_3.KEY_3]\r\nSWITCH=1\r\n"
    "[LAYOUT_4]\r\nMODE=Music\r\n";

TEST(Layouts, SectionsAsRead) {
  const Loaded l = Load(kFile);
  ASSERT_EQ(l.layouts.list.size(), 4u);
  const keys::Layout& video = l.layouts.list[0];
  EXPECT_EQ(video.section, "LAYOUT_1");
  EXPECT_EQ(video.name, "Video");
  EXPECT_EQ(video.programs, (std::vector<std::string>{"vlc"})) << "one name once, without .exe";
  EXPECT_TRUE(video.hasSlot[0]);
  EXPECT_TRUE(video.hasSlot[1]);
  EXPECT_FALSE(video.map.HasAction(1));
  EXPECT_EQ(video.map.KEY[0], 32);
  EXPECT_EQ(video.map.DELAY[0], keys::kDefaultDelay);

  const keys::Layout& slides = l.layouts.list[1];
  EXPECT_EQ(slides.programs, (std::vector<std::string>{"soffice.bin"})) << "no folder";
  EXPECT_EQ(slides.name, "soffice.bin");
  EXPECT_EQ(slides.map.KEY[0], 34) << "section names match without regard to case";

  const keys::Layout& anywhere = l.layouts.list[2];
  EXPECT_TRUE(anywhere.programs.empty());
  EXPECT_EQ(anywhere.map.hold[0].mode, keys::HoldMode::Long);
  EXPECT_EQ(anywhere.map.hold[0].longAction.KEY, 36);
  EXPECT_TRUE(anywhere.map.SWITCH[2]);
  EXPECT_TRUE(anywhere.map.HasAction(2)) << "a mode button does something";

  EXPECT_EQ(l.layouts.list[3].name, "Music") << "named after its mode";
  EXPECT_EQ(l.layouts.modes, (std::vector<std::string>{keys::kFirstModeName, "Slides", "Music"}))
      << "each mode once, in the order of the file";
  EXPECT_TRUE(l.layouts.NeedsProgram());
  EXPECT_TRUE(l.report.problems.empty());
}

TEST(Layouts, FileWithoutLayouts) {
  const Loaded l = Load("[KEY_1]\r\nKEY=65\r\n[LAYOUTS]\r\n[LAYOUT_X]\r\n[LAYOUT_1x]\r\n");
  EXPECT_TRUE(l.layouts.Empty());
  EXPECT_FALSE(l.layouts.NeedsProgram());
  EXPECT_EQ(l.layouts.modes.size(), 1u);
  EXPECT_EQ(l.layouts.NextMode(0), 0u);
}

TEST(Layouts, Problems) {
  using Kind = keys::LayoutProblem::Kind;
  struct Case {
    const char* name;
    std::string text;
    Kind kind;
    std::string section;
  } cases[] = {
      {"slot of no layout", "[LAYOUT_1]\r\nMODE=a\r\n[LAYOUT_2.KEY_1]\r\nKEY=1\r\n", Kind::NoLayout, "LAYOUT_2.KEY_1"},
      {"slot 33", "[LAYOUT_1]\r\nMODE=a\r\n[LAYOUT_1.KEY_33]\r\nKEY=1\r\n", Kind::BadSlot, "LAYOUT_1.KEY_33"},
      {"slot 0", "[LAYOUT_1]\r\nMODE=a\r\n[LAYOUT_1.KEY_0]\r\n", Kind::BadSlot, "LAYOUT_1.KEY_0"},
      {"not a slot", "[LAYOUT_1]\r\nMODE=a\r\n[LAYOUT_1.NOTES]\r\n", Kind::BadSlot, "LAYOUT_1.NOTES"},
      {"neither program nor mode", "[LAYOUT_1]\r\nNAME=x\r\n", Kind::NeverPlays, "LAYOUT_1"},
      {"program of commas", "[LAYOUT_1]\r\nPROGRAM= , ,\r\nMODE=a\r\n", Kind::EmptyProgram, "LAYOUT_1"},
  };
  for (const Case& c : cases) {
    const Loaded l = Load(c.text);
    ASSERT_EQ(l.report.problems.size(), 1u) << c.name;
    EXPECT_EQ(l.report.problems[0].kind, c.kind) << c.name;
    EXPECT_EQ(l.report.problems[0].section, c.section) << c.name;
  }
}

TEST(Layouts, ProgramKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"vlc.exe", "vlc"},
      {"VLC.EXE", "vlc"},
      {"  Firefox ", "firefox"},
      {"C:\\Windows\\notepad.exe", "notepad"},
      {"/usr/bin/vlc", "vlc"},
      {"org.kde.okular", "org.kde.okular"},
      {".exe", ".exe"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keys::ProgramKey(c.first), c.second) << c.first;
}

// Which layout plays slot 1 (index 0), slot 2 and slot 3.
TEST(Layouts, WhichLayoutPlays) {
  const Loaded l = Load(kFile);
  constexpr std::size_t kFirst = 0, kSlides = 1, kMusic = 2;
  struct Case {
    const char* name;
    std::vector<std::string> front;
    std::size_t mode;
    int slot;
    int layout;
  } cases[] = {
      {"the program's layout", {"vlc.exe"}, kFirst, 0, 0},
      {"any of the program's names, any case", {"Navigator", "VLC"}, kFirst, 0, 0},
      {"a slot the layout leaves empty", {"vlc.exe"}, kFirst, 1, -1},
      {"a slot the layout has no section for", {"vlc.exe"}, kFirst, 5, -1},
      {"another program", {"notepad.exe"}, kFirst, 0, -1},
      {"no program known", {}, kFirst, 0, -1},
      {"program and mode before the mode alone", {"soffice.bin"}, kSlides, 0, 1},
      {"program and mode: not in another mode", {"soffice.bin"}, kFirst, 0, -1},
      {"the program in every mode, in a mode", {"vlc"}, kSlides, 0, 0},
      {"the mode for every other program", {"notepad"}, kSlides, 0, 2},
      {"the mode's slot where the program's is empty", {"soffice.bin"}, kSlides, 2, 2},
      {"a mode without that slot", {"notepad"}, kMusic, 0, -1},
      {"a mode out of range counts as the first", {"notepad"}, 99, 0, -1},
      {"no slot", {"vlc"}, kFirst, 32, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys::ChooseLayout(l.layouts, c.slot, c.front, c.mode), c.layout) << c.name;
}

// The start-up rewrite fills the KEY_n sections and leaves the layouts'
// sections exactly as the user wrote them, wherever they stand.
TEST(Layouts, RewriteKeepsThem) {
  const std::string layouts =
      "[LAYOUT_1]\r\n; for the video player\r\nPROGRAM = vlc.exe ,vlc\r\n"
      "[LAYOUT_1.KEY_1]\nKEY=$20\nHOLD=Once\n\n";
  sim::SimFiles files;
  files.files[kPath] = "[KEY_1]\r\nKEY=66\r\n" + layouts + "[KEY_2]\r\nKEY=67\r\n";
  keys::KeyMap map;
  keys::LoadKeyMap(files, kPath, map);
  const std::string after = files.files[kPath];
  EXPECT_NE(after.find("[KEY_1]\r\nKEY=66\r\nCOMMENT="), std::string::npos);
  const std::size_t at = after.find(layouts);
  ASSERT_NE(at, std::string::npos) << after;
  EXPECT_EQ(after.compare(at + layouts.size(), 9, "[KEY_2]\r\n"), 0);
  EXPECT_EQ(map.KEY[0], 66) << "a layout's slot is not the everywhere slot";

  ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
  keys::Layouts read;
  keys::LoadLayouts(ini, read);
  ASSERT_EQ(read.list.size(), 1u);
  EXPECT_EQ(read.list[0].map.KEY[0], 32);
  EXPECT_EQ(read.list[0].map.hold[0].mode, keys::HoldMode::Once);
}

}  // namespace
