// Start-up, the single-instance guard, the hand-over run and shutdown.
#include <string>

#include "AppFixture.h"
#include "SignedFile.h"

namespace apptest {
namespace {

const char kHint[] =
    "ZEMRO2 (QX-7T)\n\xC2\xE5\xF0\xF1\xE8\xFF \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB: 1";

TEST_F(AppTest, FirstStartHidesToTheTrayAndClaimsAllHotKeys) {
  Files().files[InDir("version")] = "left from an earlier run";
  Start();
  auto& p = P();
  EXPECT_FALSE(p.form->showing);
  EXPECT_FALSE(p.tray->taskbarButton);
  EXPECT_EQ(p.form->outerWidth, 250);
  EXPECT_EQ(p.form->outerHeight, 90);
  EXPECT_EQ(p.tray->IconIndex(), 0);
  EXPECT_EQ(p.tray->Hint(), kHint);
  EXPECT_EQ(p.tray->VisibleMenu(), (std::vector<std::string>{app::text::kMenuRestore, app::text::kMenuSetup,
                                                              app::text::kMenuExit}));
  EXPECT_NE(main->InstanceAtom, 0);
  EXPECT_EQ(p.GlobalFindAtom(app::kInstanceAtomName), main->InstanceAtom);
  EXPECT_FALSE(Files().Has(InDir("version")));
  EXPECT_TRUE(Files().Has(InDir("ZEMRO2.ini")));
  EXPECT_TRUE(main->TimerHTTPGetVersion->Enabled());
  EXPECT_EQ(ActiveHotKeys(), 32);
  // Registered in slot order.
  EXPECT_EQ(p.hotKeys.front()->GetHotKey(), 0xE041);
  EXPECT_EQ(p.hotKeys[5]->GetHotKey(), 0xE031);
  EXPECT_EQ(p.hotKeys.back()->GetHotKey(), 0xE056);
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(p.Now(), 0u) << "no atom: no wait";
  // Waiting view.
  EXPECT_TRUE(main->GradientPanel->Visible());
  EXPECT_FALSE(main->INHK->Visible());
  EXPECT_FALSE(main->PRHK->Visible());
  EXPECT_FALSE(main->EXEC->Visible());
}

TEST_F(AppTest, UnwritableKeyMapStopsStartUpWithTheErrorBox) {
  Files().readOnly.insert(kDir + "\\");
  Start();
  auto& p = P();
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(p.boxes[0].kind, sim::Box::Error);
  EXPECT_EQ(p.boxes[0].text, "Unable to write to " + InDir("ZEMRO2.ini") + ".");
  EXPECT_EQ(p.boxes[0].caption, "ZEMRO2");
  EXPECT_EQ(ActiveHotKeys(), 0);
  for (int s = 0; s < 32; ++s) EXPECT_EQ(main->KeyMap.KEY[s], 0);
  EXPECT_FALSE(Files().Has(InDir("ZEMRO2.ini")));
  // The earlier steps stay done and the program runs on in the tray.
  EXPECT_TRUE(main->TimerHTTPGetVersion->Enabled());
  EXPECT_NE(main->InstanceAtom, 0);
  EXPECT_FALSE(p.Terminated());
}

TEST_F(AppTest, AKeyMapThatFailsAtTheFinalWriteKeepsTheFileAndClaimsNothing) {
  const std::string edited = "; my remote\r\n[KEY_1]\r\nKEY=0x41\r\n";
  KeyMapFile(edited);
  Files().replacesBeforeFailure = 1;  // the disk is full when the text goes out
  Start();
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, "Unable to write to " + InDir("ZEMRO2.ini") + ".");
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), edited);
  EXPECT_EQ(ActiveHotKeys(), 0);
}

TEST_F(AppTest, ExceptionInAnEarlyStepSkipsTheRest) {
  class Failing : public sim::SimPlatform {
   public:
    using sim::SimPlatform::SimPlatform;
    plat::AnsiString ModuleFileName() override { throw plat::Exception("No module path"); }
  };
  platform = std::make_unique<Failing>(session);
  Start();
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, "No module path.");
  EXPECT_EQ(main->ProgramVersion, 1);
  EXPECT_EQ(P().tray->Hint(), kHint);
  EXPECT_EQ(main->InstanceAtom, 0);
  EXPECT_TRUE(Files().files.empty());
  EXPECT_FALSE(main->TimerHTTPGetVersion->Enabled());
  EXPECT_EQ(ActiveHotKeys(), 0);
  EXPECT_FALSE(P().Terminated());
}

TEST_F(AppTest, ProgramDirIsEverythingBeforeTheLastBackslash) {
  struct Case {
    const char* module;
    const char* dir;
  } cases[] = {
      {"C:\\ZEMRO2.exe", "C:"},
      {"D:\\Tools\\Remote\\other-name.exe", "D:\\Tools\\Remote"},
      {"ZEMRO2.exe", ""},
  };
  for (const auto& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = c.module;
    app::TMain m(p.Roles());
    EXPECT_EQ(m.ProgramDir, c.dir);
    EXPECT_TRUE(s.files.Has(std::string(c.dir) + "\\ZEMRO2.ini")) << c.module;
  }
}

TEST_F(AppTest, PathsLongerThan259CharactersAreUsedWhole) {
  std::string dir = "C:";
  while (dir.size() < 300) dir += "\\folder-with-a-long-name";
  P().moduleFileName = dir + "\\ZEMRO2.exe";
  Start();
  EXPECT_EQ(main->ProgramDir, dir);
  EXPECT_TRUE(Files().Has(dir + "\\ZEMRO2.ini"));
}

// A system whose package manager brings the updates: no hand-over, no
// version check, no Update item, and the key map in the user's folder.
TEST_F(AppTest, WithoutSelfUpdateTheProgramOnlyPlaysTheRemote) {
  const std::string folder = "/home/user/.config/zemro2";
  P().features.selfUpdate = false;
  P().features.filesFolder = folder;
  P().features.pathSeparator = '/';
  P().paramStr1 = "UPDATE";
  Files().files[folder + "/version"] = "a file of the user's";
  Start();
  EXPECT_FALSE(P().Terminated());
  EXPECT_TRUE(P().execs.empty());
  EXPECT_EQ(main->ProgramDir, folder);
  EXPECT_TRUE(Files().Has(folder + "/ZEMRO2.ini"));
  EXPECT_TRUE(Files().Has(folder + "/version"));
  EXPECT_EQ(ActiveHotKeys(), 32);
  EXPECT_EQ(P().tray->Item(app::text::kMenuUpdate), nullptr);
  EXPECT_EQ(P().tray->VisibleMenu(), (std::vector<std::string>{app::text::kMenuRestore, app::text::kMenuSetup,
                                                                app::text::kMenuExit}));
  EXPECT_FALSE(main->TimerHTTPGetVersion->Enabled());
  P().Advance(60000);
  EXPECT_TRUE(P().httpRequests.empty());
  EXPECT_TRUE(P().tray->balloons.empty());
}

TEST_F(AppTest, WithoutSelfUpdateAnUnwritableFolderNamesTheFile) {
  const std::string folder = "/home/user/.config/zemro2";
  P().features.selfUpdate = false;
  P().features.filesFolder = folder;
  P().features.pathSeparator = '/';
  Files().readOnly.insert(folder + "/ZEMRO2.ini");
  Start();
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, "Unable to write to " + folder + "/ZEMRO2.ini.");
  EXPECT_EQ(ActiveHotKeys(), 0);
}

// The guard, with another instance of the same session.
class GuardTest : public AppTest {
 protected:
  sim::SimPlatform other{session};
  std::unique_ptr<app::TMain> first;
  void StartFirst() { first = std::make_unique<app::TMain>(other.Roles()); }
};

TEST_F(GuardTest, AHeldAtomRefusesTheSecondStartWithoutTouchingAnything) {
  StartFirst();
  const auto ini = Files().At(InDir("ZEMRO2.ini"));
  Files().files[InDir("version")] = "download";
  const int writes = Files().writeOps;
  Start();
  auto& p = P();
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(p.boxes[0].kind, sim::Box::Message);
  EXPECT_EQ(p.boxes[0].text, app::text::kGuardMessage);
  EXPECT_EQ(p.boxes[0].at, 1000u) << "after the re-check wait";
  EXPECT_TRUE(p.Terminated());
  EXPECT_EQ(main->InstanceAtom, 0);
  EXPECT_EQ(Files().writeOps, writes);
  EXPECT_EQ(Files().At(InDir("ZEMRO2.ini")), ini);
  EXPECT_TRUE(Files().Has(InDir("version")));
  EXPECT_FALSE(main->TimerHTTPGetVersion->Enabled());
  EXPECT_TRUE(p.hotKeys.empty());
  EXPECT_FALSE(p.form->showing);
  EXPECT_EQ(p.guardLocks, 2) << "both look-ups under the lock";
}

// Where the desktop may show no tray icon, a refused start is the way to
// the running instance's window and its menu; on Windows it leaves it be.
class RefusedStartTest : public GuardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RefusedStartTest, ShowsTheRunningWindowOnlyWhereThePlatformAsks) {
  const bool asks = GetParam();
  StartFirst();
  ASSERT_FALSE(other.form->showing);
  P().features.refusedStartShowsRunning = asks;
  Start();
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, app::text::kGuardMessage);
  other.Advance(1);
  EXPECT_EQ(other.requests, asks ? std::vector<std::string>{"show"} : std::vector<std::string>{});
  EXPECT_EQ(other.form->showing, asks);
  EXPECT_TRUE(P().hotKeys.empty());
}
INSTANTIATE_TEST_SUITE_P(Platforms, RefusedStartTest, ::testing::Values(false, true));

TEST_F(GuardTest, AnAtomDroppedDuringTheWaitLetsTheNewInstanceRun) {
  StartFirst();
  P().At(500, [&] {
    first->PopupMenuExitClick();
    first.reset();  // the old process ends
  });
  Start();
  EXPECT_TRUE(P().boxes.empty());
  EXPECT_NE(main->InstanceAtom, 0);
  EXPECT_EQ(ActiveHotKeys(), 32);
  EXPECT_GE(P().Now(), 1000u);
  // It holds its own atom: a third start is refused.
  sim::SimPlatform third(session);
  app::TMain m3(third.Roles());
  EXPECT_TRUE(third.Terminated());
  ASSERT_EQ(third.boxes.size(), 1u);
}

TEST_F(GuardTest, AnAtomLeftByAKilledInstanceIsTakenOverAtOnce) {
  StartFirst();
  other.GlobalAddAtom(app::kInstanceAtomName);  // a second leftover reference
  first.reset();  // killed: no FormClose, the atom stays behind
  ASSERT_NE(P().GlobalFindAtom(app::kInstanceAtomName), 0);
  Start();
  EXPECT_TRUE(P().boxes.empty());
  EXPECT_EQ(P().Now(), 0u) << "no grace wait for a dead holder";
  EXPECT_NE(main->InstanceAtom, 0);
  EXPECT_EQ(session.atoms.at(app::kInstanceAtomName).refs, 1);
  EXPECT_EQ(ActiveHotKeys(), 32);
  // The new holder is alive: a further start is refused as before.
  sim::SimPlatform third(session);
  app::TMain m3(third.Roles());
  EXPECT_TRUE(third.Terminated());
  ASSERT_EQ(third.boxes.size(), 1u);
  EXPECT_EQ(third.boxes[0].text, app::text::kGuardMessage);
}

TEST_F(GuardTest, AStartAfterExitRuns) {
  StartFirst();
  first->PopupMenuExitClick();
  EXPECT_TRUE(other.Terminated());
  first.reset();
  Start();
  EXPECT_TRUE(P().boxes.empty());
  EXPECT_EQ(P().Now(), 0u);
  EXPECT_NE(main->InstanceAtom, 0);
}

TEST_F(AppTest, WaitPumpingLastsItsTimeAcrossTheTickWrapAround) {
  for (std::uint32_t start : {100000u, 0xFFFFFFFFu - 500u, 0xFFFFFFFFu}) {
    sim::Session s;
    sim::SimPlatform p(s, start);
    app::TMain m(p.Roles());
    const auto t0 = p.Now();
    int ticks = 0;
    auto timer = p.CreateTimer(100);
    timer->OnTimer = [&] { ++ticks; };
    timer->SetEnabled(true);
    const int wakeupsBefore = p.timerWakeups;
    m.WaitPumping(1000);
    EXPECT_EQ(p.Now() - t0, 1000u) << start;
    EXPECT_EQ(ticks, 9) << "handlers run nested in the wait, until the time is up";
    EXPECT_LE(p.timerWakeups - wakeupsBefore, 12) << "sleeps between messages";
  }
}

TEST_F(AppTest, WaitPumpingOfZeroDispatchesNothing) {
  Start();
  int calls = 0;
  P().After(0, [&] { ++calls; });
  main->WaitPumping(0);
  EXPECT_EQ(calls, 0);
}

TEST_F(AppTest, HandOverPutsTheDownloadInPlaceAndStartsIt) {
  const SignedFile update = SignedFile::Make("new program", 2);
  struct Case {
    const char* argument;
    bool handOver;
  } cases[] = {{"UPDATE", true}, {"update", false}, {"", false}, {"UPDATE ", false}};
  for (const auto& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = InDir("ZEMRO2_V1.exe");
    p.paramStr1 = c.argument;
    s.files.files[InDir("ZEMRO2.exe")] = "old program";
    s.files.files[InDir("version")] = update.bytes;
    if (c.handOver) p.GlobalAddAtom(app::kInstanceAtomName);  // the old instance may still hold it
    app::TMain m(p.Roles(), {update.publicKey});
    if (!c.handOver) {
      EXPECT_FALSE(p.Terminated()) << c.argument;
      continue;
    }
    EXPECT_EQ(p.Now(), 5000u);
    EXPECT_EQ(s.files.At(InDir("ZEMRO2.exe")), update.bytes);
    EXPECT_FALSE(s.files.Has(InDir("version")));
    EXPECT_FALSE(s.files.Has(InDir("ZEMRO2.ini")));
    ASSERT_EQ(p.execs.size(), 1u);
    EXPECT_EQ(p.execs[0].commandLine, "\"" + InDir("ZEMRO2.exe") + "\"");
    EXPECT_EQ(p.execs[0].show, plat::ShowMode::Hide);
    EXPECT_TRUE(p.Terminated());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(m.InstanceAtom, 0);
    EXPECT_FALSE(m.TimerHTTPGetVersion->Enabled());
    EXPECT_TRUE(p.hotKeys.empty());
    EXPECT_FALSE(p.form->showing);
  }
}

// "version" may have been changed after the old instance verified it: the
// hand-over run checks it again before it puts it in place, and anything
// but a signed newer release is deleted while the old program starts again.
TEST_F(AppTest, HandOverChecksTheDownloadAgain) {
  const SignedFile good = SignedFile::Make("new program", 2);
  std::string tampered = good.bytes;
  tampered[2] ^= 0x01;
  testing_keys::Trailer otherProduct;
  otherProduct.product = "ZEMRO3";
  struct Case {
    const char* name;
    std::string download;
    bool outOfMemory = false;
  } cases[] = {
      {"unsigned program", "another program"},
      {"tampered after the check", tampered},
      {"signed with another key", SignedFile::Make("new program", 2).bytes},
      {"signed, but this very version", SignedFile::Make("old program", 1, &good).bytes},
      {"signed, but another product", testing_keys::SignImage("new program", good.key.get(), otherProduct)},
      {"empty", ""},
      {"the check runs out of memory", good.bytes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = InDir("ZEMRO2_V1.exe");
    p.paramStr1 = "UPDATE";
    s.files.files[InDir("ZEMRO2.exe")] = "old program";
    s.files.files[InDir("version")] = c.download;
    if (c.outOfMemory) s.files.outOfMemory.insert(InDir("version"));
    app::TMain m(p.Roles(), {good.publicKey});
    EXPECT_EQ(s.files.At(InDir("ZEMRO2.exe")), "old program");
    EXPECT_FALSE(s.files.Has(InDir("version")));
    ASSERT_EQ(p.execs.size(), 1u);
    EXPECT_EQ(p.execs[0].commandLine, "\"" + InDir("ZEMRO2.exe") + "\"");
    EXPECT_TRUE(p.Terminated());
    EXPECT_TRUE(p.boxes.empty());
  }
}

TEST_F(AppTest, HandOverWithoutADownloadKeepsTheProgram) {
  P().paramStr1 = "UPDATE";
  Files().files[InDir("ZEMRO2.exe")] = "old program";
  Start();
  EXPECT_EQ(Files().At(InDir("ZEMRO2.exe")), "old program");
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_TRUE(P().Terminated());
}

TEST_F(AppTest, HandOverThatCannotReplaceStartsTheOldProgramAgain) {
  const SignedFile update = SignedFile::Make("new program", 2);
  P().paramStr1 = "UPDATE";
  Files().files[InDir("ZEMRO2.exe")] = "old program, still running";
  Files().files[InDir("version")] = update.bytes;
  Files().readOnly.insert(InDir("ZEMRO2.exe"));
  Start({update.publicKey});
  EXPECT_EQ(Files().At(InDir("ZEMRO2.exe")), "old program, still running");
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_EQ(P().execs[0].commandLine, "\"" + InDir("ZEMRO2.exe") + "\"");
}

// Folders named in any script: the paths travel in UTF-8 to the file system
// and to the started programs, and a message that names one shows what code
// page 1251 can of it.
TEST_F(AppTest, AFolderNamedInAnyScriptWorks) {
  const std::string dir = "C:\\Users\\J\xC3\xBCrgen \xE6\x9D\x8E\xE9\x9B\xB7\\\xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82";
  const std::string shown = "C:\\Users\\J?rgen ??\\\xCF\xF3\xEB\xFC\xF2";  // "Пульт" in 1251
  {
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = dir + "\\ZEMRO2.exe";
    s.files.files[dir + "\\version"] = "stale download";
    app::TMain m(p.Roles());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_TRUE(s.files.Has(dir + "\\ZEMRO2.ini"));
    EXPECT_FALSE(s.files.Has(dir + "\\version"));
    EXPECT_EQ(m.ProgramDir, dir);
  }
  {
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = dir + "\\ZEMRO2.exe";
    s.files.readOnly.insert(dir + "\\");
    app::TMain m(p.Roles());
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, "Unable to write to " + shown + "\\ZEMRO2.ini.");
  }
  {
    sim::Session s;
    sim::SimPlatform p(s);
    p.moduleFileName = dir + "\\ZEMRO2_V1.exe";
    p.paramStr1 = "UPDATE";
    const SignedFile update = SignedFile::Make("new program", 2);
    s.files.files[dir + "\\ZEMRO2.exe"] = "old program";
    s.files.files[dir + "\\version"] = update.bytes;
    app::TMain m(p.Roles(), {update.publicKey});
    EXPECT_EQ(s.files.At(dir + "\\ZEMRO2.exe"), update.bytes);
    ASSERT_EQ(p.execs.size(), 1u);
    EXPECT_EQ(p.execs[0].commandLine, "\"" + dir + "\\ZEMRO2.exe\"");
  }
}

TEST_F(AppTest, ExitAndTheCloseButtonEndTheProgramAndDropTheAtom) {
  for (bool byMenu : {true, false}) {
    sim::Session s;
    sim::SimPlatform p(s);
    app::TMain m(p.Roles());
    ASSERT_EQ(s.atoms.size(), 1u);
    if (byMenu) {
      p.ClickMenu(app::text::kMenuExit);
      p.Advance(1);
    } else {
      p.form->Close();
    }
    EXPECT_TRUE(p.Terminated());
    EXPECT_TRUE(s.atoms.empty());
    EXPECT_EQ(m.InstanceAtom, 0);
  }
}

TEST_F(AppTest, RestoreShowsTheWaitingViewAndTheTaskbarButton) {
  Start();
  P().ClickMenu(app::text::kMenuRestore);
  P().Advance(1);
  EXPECT_TRUE(P().form->showing);
  EXPECT_TRUE(P().tray->taskbarButton);
  EXPECT_TRUE(main->GradientPanel->Visible());
  EXPECT_FALSE(main->INHK->Visible());
  // Restore while shown changes nothing.
  P().ClickMenu(app::text::kMenuRestore);
  P().Advance(1);
  EXPECT_TRUE(P().form->showing);
}

}  // namespace
}  // namespace apptest
