#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/cmdline/CommandLine.h"
#include "lib/cmdline/CommandWords.h"
#include "lib/tray/TrayInput.h"
#include "platform/Types.h"

namespace {

TEST(CommandLine, FirstArgument) {
  struct Case {
    const char* line;
    const char* first;
  } cases[] = {
      {"\"C:\\Program Files\\ZEMRO2\\ZEMRO2_V1.exe\" UPDATE", "UPDATE"},
      {"C:\\ZEMRO2\\ZEMRO2.exe \"UPDATE\"", "UPDATE"},
      {"ZEMRO2.exe update", "update"},
      {"ZEMRO2.exe", ""},
      {"\"C:\\Program Files\\ZEMRO2\\ZEMRO2.exe\"", ""},
      {"ZEMRO2.exe  \t UPDATE now", "UPDATE"},
      {"ZEMRO2.exe \"UP\"DATE", "UPDATE"},
      {"ZEMRO2.exe \"UPDATE", "UPDATE"},
      {"ZEMRO2.exe \"UP DATE\"", "UP DATE"},
      {"ZEMRO2.exe\x01UPDATE", "UPDATE"},
      {"ZEMRO2.exe other UPDATE", "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdline::ParamStr(c.line, 1), c.first) << c.line;
  EXPECT_EQ(cmdline::ParamStr(L"\"C:\\a b\\Z.exe\" UPDATE", 1), L"UPDATE");
  EXPECT_EQ(cmdline::ParamStr("\"C:\\a b\\Z.exe\" UPDATE", 0), "C:\\a b\\Z.exe");
}

TEST(TrayInput, TheTableOfUserActions) {
  using tray::TrayAction;
  using tray::TrayEvent;
  struct Case {
    TrayEvent event;
    bool shown;
    TrayAction action;
  } cases[] = {
      {TrayEvent::LeftDoubleClick, false, TrayAction::ShowApplication},
      {TrayEvent::LeftDoubleClick, true, TrayAction::HideApplication},
      {TrayEvent::LeftUp, false, TrayAction::None},
      {TrayEvent::LeftUp, true, TrayAction::None},
      {TrayEvent::RightDoubleClick, false, TrayAction::None},
      {TrayEvent::MiddleDoubleClick, true, TrayAction::None},
      {TrayEvent::RightUp, false, TrayAction::OpenMenu},
      {TrayEvent::RightUp, true, TrayAction::OpenMenu},
      {TrayEvent::MouseMove, true, TrayAction::None},
  };
  for (const auto& c : cases) {
    tray::TrayState state;
    state.windowShown = c.shown;
    EXPECT_EQ(tray::DecideTrayAction(c.event, state), c.action)
        << static_cast<int>(c.event) << " shown " << c.shown;
  }
  // A shell that reports the context menu opens it once, not twice.
  tray::TrayState modern;
  modern.shellSendsContextMenu = true;
  EXPECT_EQ(tray::DecideTrayAction(TrayEvent::ContextMenu, modern), TrayAction::OpenMenu);
  EXPECT_EQ(tray::DecideTrayAction(TrayEvent::RightUp, modern), TrayAction::None);
  modern.menuOpen = true;
  EXPECT_EQ(tray::DecideTrayAction(TrayEvent::ContextMenu, modern), TrayAction::None);
}

TEST(TrayInput, AClickTogglesWhereTheShellHasNoDoubleClick) {
  using tray::TrayAction;
  using tray::TrayEvent;
  struct Case {
    bool noDoubleClick;
    bool shown;
    bool menuOpen;
    TrayAction action;
  } cases[] = {
      {true, false, false, TrayAction::ShowApplication},
      {true, true, false, TrayAction::HideApplication},
      {true, false, true, TrayAction::None},
      {false, false, false, TrayAction::None},
      {false, true, false, TrayAction::None},
  };
  for (const auto& c : cases) {
    tray::TrayState state;
    state.shellHasNoDoubleClick = c.noDoubleClick;
    state.windowShown = c.shown;
    state.menuOpen = c.menuOpen;
    EXPECT_EQ(tray::DecideTrayAction(TrayEvent::Select, state), c.action)
        << "no double click " << c.noDoubleClick << " shown " << c.shown << " menu " << c.menuOpen;
  }
}

TEST(ErrorBox, AFullStopFollowsTextOnly) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Unable to write to C:\\ZEMRO2\\ZEMRO2.ini", "Unable to write to C:\\ZEMRO2\\ZEMRO2.ini."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(CommandWords, PosixQuotingWithoutAShell) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    std::optional<Words> words;
  } cases[] = {
      {"xdg-open http://example.org", Words{"xdg-open", "http://example.org"}},
      {"  vlc\t--fullscreen  \n", Words{"vlc", "--fullscreen"}},
      {"\"/opt/My Player/player\" --play", Words{"/opt/My Player/player", "--play"}},
      {"sh -c 'echo $HOME | wc'", Words{"sh", "-c", "echo $HOME | wc"}},
      {"a\\ b c\\\\d", Words{"a b", "c\\d"}},
      {"\"x \\\"y\\\" \\$z \\a\"", Words{"x \"y\" $z \\a"}},
      {"pre'mid'\"post\" ''", Words{"premidpost", ""}},
      {"$HOME ~ * `id`", Words{"$HOME", "~", "*", "`id`"}},
      {"one\\\ntwo", Words{"onetwo"}},
      {"", Words{}},
      {"   ", Words{}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"trailing\\", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdline::SplitCommandWords(c.line), c.words) << c.line;
}

}  // namespace
