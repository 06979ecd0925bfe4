// The update download, its verification and the hand-over, on the
// simulated platform.
#include <algorithm>
#include <string>

#include "UpdateFixture.h"
#include "update/Offer.h"
#include "update/UpdateLimits.h"

namespace apptest {
namespace {

TEST_F(DownloadTest, TheBoxShowsAScreenfulOfNotes) {
  std::string doc = "ZEMRO2\r\n2\r\n5E0D7A91\r\n";
  for (int i = 0; i < 60; ++i) doc += std::string(1000, 'n') + "\r\n";  // 60 KB, within the bound
  ServeDocument(Sealed(doc));
  StartAndCheck();
  ASSERT_TRUE(main->PopupMenuUpdate.visible);
  ClickUpdate(false);
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].text, update::ReleaseNotes(main->ListVersion));
  EXPECT_LE(P().boxes[0].text.size(), update::kMaxNotesBytes + 1 + update::kMaxNoteLines);
}

TEST_F(DownloadTest, NoChangesNothing) {
  Offer("5E0D7A91");
  ClickUpdate(false);
  ASSERT_EQ(P().boxes.size(), 1u);
  EXPECT_EQ(P().boxes[0].kind, sim::Box::YesNo);
  EXPECT_EQ(P().boxes[0].caption, app::text::kUpdateCaption);
  EXPECT_EQ(P().boxes[0].text, kNotes1 + "\nFixed the WIN key.\n") << "notes without the CRC line";
  EXPECT_TRUE(main->PopupMenuUpdate.visible);
  EXPECT_EQ(P().httpRequests.size(), 1u);
}

TEST_F(DownloadTest, VerifiedDownloadHandsOverInOrder) {
  Offer(CrcOf(signedFile.bytes));
  Serve(app::DownloadURL(), sim::HttpAnswer::Ok(signedFile.bytes));
  Files().files[InDir("ZEMRO2_V1.exe")] = "an older backup";
  std::uint64_t messageAt = 0;
  P().onBox = [&](const sim::Box& box) {
    if (box.kind != sim::Box::Message) return;
    messageAt = P().Now();
    // While the message is open: the balloon is out and nothing is copied.
    EXPECT_EQ(P().tray->balloons.back().text, app::text::kDownloadDone);
    EXPECT_EQ(Files().At(InDir("ZEMRO2_V1.exe")), "an older backup");
    P().Advance(3000);  // the user reads it
  };
  ClickUpdate(true);
  P().Advance(20000);
  EXPECT_EQ(P().httpRequests.back(), app::DownloadURL());
  EXPECT_EQ(P().beeps, 1);
  ASSERT_EQ(P().boxes.size(), 2u);
  EXPECT_EQ(P().boxes[1].text, std::string(app::text::kRestartMessage) + "1.exe");
  EXPECT_EQ(Files().At(InDir("ZEMRO2_V1.exe")), "program version 1");
  EXPECT_EQ(Files().At(InDir("version")), signedFile.bytes) << "kept for the hand-over run";
  ASSERT_EQ(P().execs.size(), 1u);
  EXPECT_EQ(P().execs[0].commandLine, "\"" + InDir("ZEMRO2_V1.exe") + "\" UPDATE");
  EXPECT_EQ(P().execs[0].show, plat::ShowMode::Hide);
  EXPECT_EQ(P().execs[0].at, messageAt + 3000 + 5000);
  EXPECT_TRUE(P().form->closed);
  EXPECT_TRUE(P().Terminated());
  EXPECT_TRUE(session.atoms.empty());
  EXPECT_FALSE(main->PopupMenuUpdate.visible);
}

TEST_F(DownloadTest, TheBackupIsNamedAfterTheRunningVersion) {
  SignedFile seven = SignedFile::Make("program version 7", 7, &signedFile);
  Offer(CrcOf(seven.bytes), &seven.bytes, "7");
  Serve(app::DownloadURL(), sim::HttpAnswer::Ok(seven.bytes));
  ClickUpdate(true);
  P().Advance(20000);
  EXPECT_TRUE(Files().Has(InDir("ZEMRO2_V1.exe")));
  EXPECT_FALSE(Files().Has(InDir("ZEMRO2_V7.exe")));
  EXPECT_EQ(Files().At(InDir("version")), seven.bytes);
}

TEST_F(DownloadTest, FailedDownloadsAreMismatches) {
  const std::string good = signedFile.bytes;
  std::string tampered = good;
  tampered[3] ^= 0x20;
  SignedFile otherKey = SignedFile::Make("program version 2", 2);
  SignedFile older = SignedFile::Make("program version 1 again", 1, &signedFile);
  const std::string unsigned9 = "123456789";
  struct Case {
    const char* name;
    sim::HttpAnswer answer;
    std::string crcLine;
    const std::string* named;    // the file that the document names
    std::string offered = "2";   // the version that it offers
  } cases[] = {
      {"truncated body", sim::HttpAnswer::DroppedMidBody(good), CrcOf(good), &good},
      {"CRC line in lower case", sim::HttpAnswer::Ok(unsigned9), "cbf43926", &unsigned9},
      {"CRC does not match", sim::HttpAnswer::Ok(good), "00000000", &good},
      // The file is not the one the document names.
      {"a genuine older release for the newer document", sim::HttpAnswer::Ok(older.bytes), CrcOf(good), &good},
      {"the release with bytes appended", sim::HttpAnswer::Ok(good + std::string(64, 'x')), CrcOf(good), &good},
      // The document names the file, and only the file's own signature
      // refuses it.
      {"tampered file", sim::HttpAnswer::Ok(tampered), CrcOf(tampered), &tampered},
      {"signed with another key", sim::HttpAnswer::Ok(otherKey.bytes), CrcOf(otherKey.bytes), &otherKey.bytes},
      {"signed older version", sim::HttpAnswer::Ok(older.bytes), CrcOf(older.bytes), &older.bytes},
      {"a document offering 3 for a file signed as 2", sim::HttpAnswer::Ok(good), CrcOf(good), &good, "3"},
      {"unsigned file", sim::HttpAnswer::Ok(unsigned9), "CBF43926", &unsigned9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session = sim::Session();
    platform = std::make_unique<sim::SimPlatform>(session);
    Offer(c.crcLine, c.named, c.offered);
    const auto before = P().tray->balloons.size();
    Serve(app::DownloadURL(), c.answer);
    ClickUpdate(true);
    ExpectMismatch(c.name, before);
    main.reset();
  }
}

TEST_F(DownloadTest, AnErrorPageFailsAndTheItemComesBack) {
  Offer(CrcOf(signedFile.bytes));
  Serve(app::DownloadURL(), sim::HttpAnswer::Body(404, "<html>Not Found</html>"));
  const auto before = P().tray->balloons.size();
  ClickUpdate(true);
  ExpectMismatch("404", before);
  // A second try downloads anew.
  P().http[app::DownloadURL()] = {sim::HttpAnswer::Ok(signedFile.bytes)};
  ClickUpdate(true);
  P().Advance(20000);
  EXPECT_TRUE(P().Terminated());
  EXPECT_EQ(std::count(P().httpRequests.begin(), P().httpRequests.end(), app::DownloadURL()), 2);
}

TEST_F(DownloadTest, NoNetworkBringsTheItemBackSilently) {
  Offer(CrcOf(signedFile.bytes));
  const auto balloons = P().tray->balloons.size();
  bool hiddenDuringGet = false;
  P().onBox = nullptr;
  Serve(app::DownloadURL(), sim::HttpAnswer::Refused());
  P().yesNoAnswers.push_back(true);
  P().At(P().Now() + 2, [&] { hiddenDuringGet = !main->PopupMenuUpdate.visible; });
  P().ClickMenu(app::text::kMenuUpdate);
  P().Advance(100);
  EXPECT_TRUE(hiddenDuringGet);
  EXPECT_TRUE(main->PopupMenuUpdate.visible);
  EXPECT_EQ(P().tray->balloons.size(), balloons);
  EXPECT_EQ(P().beeps, 0);
  EXPECT_FALSE(Files().Has(InDir("version")));
}

TEST_F(DownloadTest, AFailedCheckDeletesTheDownloadOnEveryPath) {
  const struct {
    const char* name;
    sim::HttpAnswer answer;
    bool outOfMemory;
  } cases[] = {
      {"longer than the bound", sim::HttpAnswer::Ok(std::string(update::kMaxDownloadBytes + 1, 'x')), false},
      {"the check runs out of memory", sim::HttpAnswer::Ok(signedFile.bytes), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session = sim::Session();
    platform = std::make_unique<sim::SimPlatform>(session);
    Offer(CrcOf(signedFile.bytes));
    const auto before = P().tray->balloons.size();
    Serve(app::DownloadURL(), c.answer);
    if (c.outOfMemory) Files().outOfMemory.insert(InDir("version"));
    ClickUpdate(true);
    ExpectMismatch(c.name, before);
    main.reset();
  }
}

// A relocation whose body is the genuine release, with a Location that
// points at another payload: only the final answer is judged, so the
// release in the relocation's body counts for nothing and the payload is
// refused.
TEST_F(DownloadTest, ARelocationsBodyIsNeverJudged) {
  const std::string elsewhere = "http://mirror.example/ZEMRO2.exe";
  Offer(CrcOf(signedFile.bytes));
  const auto before = P().tray->balloons.size();
  Serve(app::DownloadURL(), sim::HttpAnswer::Relocation(302, signedFile.bytes, elsewhere));
  Serve(elsewhere, sim::HttpAnswer::Ok("another program"));
  ClickUpdate(true);
  P().Advance(20000);
  EXPECT_EQ(std::count(P().httpRequests.begin(), P().httpRequests.end(), elsewhere), 1);
  ExpectMismatch("the payload", before);
  EXPECT_TRUE(P().execs.empty());
}

// "Обновить" picked while the version check's transfer still runs (the
// menu is served inside its wait): the transfer stays a version check, and
// the download follows it only when the check's own document offers it.
TEST_F(DownloadTest, AClickDuringTheCheckNeverTurnsItIntoADownload) {
  const std::string mirror = "http://mirror.example/v";
  for (bool genuine : {true, false}) {
    SCOPED_TRACE(genuine ? "the target sends the genuine document" : "the target sends unsigned text");
    session = sim::Session();
    platform = std::make_unique<sim::SimPlatform>(session);
    Serve(app::VersionURL(), sim::HttpAnswer::Relocation(302, "moved", mirror));
    sim::HttpAnswer target = sim::HttpAnswer::Ok(genuine ? Sealed(Document("2", CrcOf(signedFile.bytes)))
                                                         : Document("2", CrcOf(signedFile.bytes)));
    target.durationMs = 3000;
    Serve(mirror, target);
    Serve(app::DownloadURL(), sim::HttpAnswer::Ok(signedFile.bytes));
    P().yesNoAnswers.push_back(true);
    P().At(10000 + 1000, [&] { main->PopupMenuUpdateClick(); });
    StartAndCheck();
    P().Advance(20000);
    for (const auto& balloon : P().tray->balloons) EXPECT_NE(balloon.text, app::text::kDownloadFailed);
    EXPECT_EQ(P().beeps, genuine ? 1 : 0) << "a download was judged";
    EXPECT_EQ(std::count(P().httpRequests.begin(), P().httpRequests.end(), app::DownloadURL()), genuine ? 1 : 0);
    EXPECT_EQ(P().Terminated(), genuine);
    EXPECT_FALSE(main->PopupMenuUpdate.visible);
    if (!genuine) {
      EXPECT_EQ(Files().At(InDir("ZEMRO2.exe")), "program version 1");
    }
    main.reset();
  }
}

TEST_F(DownloadTest, ASilentServerIsGivenUpAfterTheIdleTime) {
  Offer(CrcOf(signedFile.bytes));
  Serve(app::DownloadURL(), sim::HttpAnswer::Silent());
  bool waitingAt29s = false;
  P().At(P().Now() + 29000, [&] { waitingAt29s = !main->PopupMenuUpdate.visible; });
  P().yesNoAnswers.push_back(true);
  P().ClickMenu(app::text::kMenuUpdate);
  P().Advance(31000);
  EXPECT_TRUE(waitingAt29s);
  EXPECT_TRUE(main->PopupMenuUpdate.visible);
  EXPECT_EQ(P().beeps, 0);
  EXPECT_FALSE(Files().Has(InDir("version")));
}

TEST_F(DownloadTest, ARelocatedDownloadIsJudgedOnceAtItsTarget) {
  Offer(CrcOf(signedFile.bytes));
  Serve(app::DownloadURL(), sim::HttpAnswer::Relocation(302, "moved", "http://mirror.example/ZEMRO2.exe"));
  Serve("http://mirror.example/ZEMRO2.exe", sim::HttpAnswer::Ok(signedFile.bytes));
  ClickUpdate(true);
  P().Advance(20000);
  EXPECT_EQ(P().beeps, 1);
  EXPECT_TRUE(P().Terminated());
  EXPECT_EQ(Files().At(InDir("ZEMRO2_V1.exe")), "program version 1");
}


// The connection dropping at each stage of the download: the program never
// loses its executable and never keeps a partial download.
TEST_F(DownloadTest, TheConnectionDroppingAtAnyStageLosesNothing) {
  struct Case {
    const char* stage;
    sim::HttpAnswer answer;
    bool itemAfterwards;
    int beeps;
  } cases[] = {
      {"before the connection", sim::HttpAnswer::Refused(), true, 0},
      {"after the head, before any body", sim::HttpAnswer::NoBody(), false, 0},
      {"in the middle of the body", sim::HttpAnswer::DroppedMidBody(signedFile.bytes), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    session = sim::Session();
    platform = std::make_unique<sim::SimPlatform>(session);
    Offer(CrcOf(signedFile.bytes));
    Serve(app::DownloadURL(), c.answer);
    ClickUpdate(true);
    P().Advance(20000);
    EXPECT_EQ(Files().At(InDir("ZEMRO2.exe")), "program version 1");
    EXPECT_FALSE(Files().Has(InDir("version")));
    EXPECT_FALSE(Files().Has(InDir("ZEMRO2_V1.exe")));
    EXPECT_FALSE(P().Terminated());
    EXPECT_EQ(P().beeps, c.beeps);
    // An answer without a body says nothing about the file: the item stays
    // hidden until the next start, as after any transfer that ended well.
    EXPECT_EQ(main->PopupMenuUpdate.visible, c.itemAfterwards);
    main.reset();
  }
}

}  // namespace
}  // namespace apptest
