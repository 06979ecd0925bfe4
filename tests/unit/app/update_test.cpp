// The version check and the update download on the simulated platform.
#include <string>

#include "AppFixture.h"
#include "SignedFile.h"
#include "update/Offer.h"
#include "update/Crc32.h"
#include "update/UpdateLimits.h"
#include "update/VersionCheck.h"

namespace apptest {
namespace {

const std::string kNotes1 = "\xC2\xE5\xF0\xF1\xE8\xFF 2";  // "Версия 2" in 1251
// The text of a version document, the part that every ZEMRO2 reads.
std::string Document(const std::string& version, const std::string& crc) {
  return "ZEMRO2\r\n" + version + "\r\n" + crc + "\r\n" + kNotes1 + "\r\nFixed the WIN key.\r\n";
}

class UpdateTest : public AppTest {
 protected:
  // The publisher's release: version 2, signed with a throwaway key that
  // the program is started with.
  SignedFile signedFile = SignedFile::Make("program version 2", 2);

  // The text sealed with the publisher's key, naming `exe` (the release by
  // default) as the file it offers.
  std::string Sealed(const std::string& text, const std::string* exe = nullptr) {
    return testing_keys::SealDocument(text, exe ? *exe : signedFile.bytes, signedFile.key.get());
  }
  void Serve(const std::string& url, sim::HttpAnswer answer) { P().http[url].push_back(answer); }
  void ServeDocument(const std::string& doc) { Serve(app::VersionURL(), sim::HttpAnswer::Ok(doc)); }
  void StartAndCheck() {
    Files().files[InDir("ZEMRO2.exe")] = "program version 1";
    Start({signedFile.publicKey});
    P().Advance(10000 + 100);
  }
};

TEST_F(UpdateTest, NewerVersionOffersTheUpdateOnce) {
  ServeDocument(Sealed(Document("2", "5E0D7A91")));
  StartAndCheck();
  ASSERT_EQ(P().httpRequests, std::vector<std::string>{app::VersionURL()});
  EXPECT_TRUE(main->PopupMenuUpdate.visible);
  EXPECT_EQ(P().tray->VisibleMenu(),
            (std::vector<std::string>{app::text::kMenuRestore, app::text::kMenuSetup, app::text::kMenuUpdate,
                                      app::text::kMenuExit}));
  ASSERT_EQ(P().tray->balloons.size(), 1u);
  EXPECT_EQ(P().tray->balloons[0].title, app::text::kBalloonTitle);
  EXPECT_EQ(P().tray->balloons[0].text, app::text::kNewVersion);
  EXPECT_EQ(P().tray->balloons[0].ms, 15000u);
  EXPECT_EQ(P().tray->balloons[0].at, 10000u + 20u);
  EXPECT_EQ(main->ListVersion, (std::vector<std::string>{"5E0D7A91", kNotes1, "Fixed the WIN key."}));
  EXPECT_FALSE(Files().Has(InDir("version")));
  P().Advance(600000);
  EXPECT_EQ(P().httpRequests.size(), 1u) << "once per run";
}

TEST_F(UpdateTest, ChecksThatShowNothing) {
  const std::string newer = Document("2", "5E0D7A91");
  const std::string sealed = Sealed(newer);
  SignedFile stranger = SignedFile::Make("program version 2", 2);
  const std::vector<std::string> newerList = {"5E0D7A91", kNotes1, "Fixed the WIN key."};
  struct Case {
    const char* name;
    sim::HttpAnswer answer;
    std::vector<std::string> list;  // what ListVersion holds afterwards
  } cases[] = {
      {"same version", sim::HttpAnswer::Ok(Sealed(Document("1", "5E0D7A91"))), newerList},
      {"older version", sim::HttpAnswer::Ok(Sealed(Document("-5", "5E0D7A91"))), newerList},
      {"no server", sim::HttpAnswer::Refused(), {"ListVersion"}},
      {"empty document", sim::HttpAnswer::Ok(""), {"ListVersion"}},
      {"silent server", sim::HttpAnswer::Silent(), {"ListVersion"}},
      // Without the publisher's seal a body changes nothing, not even the
      // notes that the question would show.
      {"error page", sim::HttpAnswer::Body(404, "<html>Not Found</html>\r\n"), {"ListVersion"}},
      {"three lines", sim::HttpAnswer::Ok(Sealed("ZEMRO2\r\n2\r\n5E0D7A91\r\n")), {"ZEMRO2", "2", "5E0D7A91"}},
      {"product word in lower case", sim::HttpAnswer::Ok(Sealed("zemro2\r\n2\r\nAB\r\nx\r\n")),
       {"zemro2", "2", "AB", "x"}},
      {"a word for a version", sim::HttpAnswer::Ok(Sealed("ZEMRO2\r\ntwo\r\nAB\r\nx\r\n")), {"two", "AB", "x"}},
      // A newer version, but not in the publisher's words.
      {"newer, unsigned", sim::HttpAnswer::Ok(newer), {"ListVersion"}},
      {"newer, a note changed after signing",
       sim::HttpAnswer::Ok(std::string(sealed).replace(sealed.find("WIN"), 3, "WYN")), {"ListVersion"}},
      {"newer, the version changed after signing",
       sim::HttpAnswer::Ok(std::string(sealed).replace(sealed.find("\r\n2\r\n"), 5, "\r\n3\r\n")),
       {"ListVersion"}},
      {"newer, signed with another key",
       sim::HttpAnswer::Ok(testing_keys::SealDocument(newer, signedFile.bytes, stranger.key.get())),
       {"ListVersion"}},
      {"newer, cut in the seal", sim::HttpAnswer::Ok(sealed.substr(0, sealed.size() - 10)), {"ListVersion"}},
  };
  for (const auto& c : cases) {
    sim::Session s;
    sim::SimPlatform p(s);
    p.http[app::VersionURL()].push_back(c.answer);
    app::TMain m(p.Roles(), {signedFile.publicKey});
    p.Advance(20000);
    EXPECT_FALSE(m.PopupMenuUpdate.visible) << c.name;
    EXPECT_TRUE(p.tray->balloons.empty()) << c.name;
    EXPECT_FALSE(s.files.Has(InDir("version"))) << c.name;
    EXPECT_TRUE(p.boxes.empty()) << c.name;
    EXPECT_EQ(m.ListVersion, c.list) << c.name;
    EXPECT_EQ(p.httpRequests.size(), 1u) << c.name;
  }
}

// A build that pins the next key of a rotation besides the current one
// takes documents signed with either.
TEST_F(UpdateTest, EitherPinnedKeySignsTheDocument) {
  SignedFile next = SignedFile::Make("program version 2", 2);
  for (const SignedFile* signer : {&signedFile, &next}) {
    sim::Session s;
    sim::SimPlatform p(s);
    p.http[app::VersionURL()].push_back(
        sim::HttpAnswer::Ok(testing_keys::SealDocument(Document("2", "5E0D7A91"), signer->bytes, signer->key.get())));
    app::TMain m(p.Roles(), {signedFile.publicKey, next.publicKey});
    p.Advance(20000);
    EXPECT_TRUE(m.PopupMenuUpdate.visible);
    EXPECT_EQ(p.tray->balloons.size(), 1u);
  }
}

TEST_F(UpdateTest, ADownloadFileThatCannotBeCreatedDropsTheBody) {
  ServeDocument(Sealed(Document("2", "5E0D7A91")));
  Files().failCreate.insert(InDir("version"));
  StartAndCheck();
  EXPECT_FALSE(main->PopupMenuUpdate.visible);
  EXPECT_TRUE(P().boxes.empty());
}

TEST_F(UpdateTest, RelocatedDocumentIsChecked) {
  Serve(app::VersionURL(), sim::HttpAnswer::Relocation(302, "moved", "http://mirror.example/v"));
  Serve("http://mirror.example/v", sim::HttpAnswer::Ok(Sealed(Document("3", "5E0D7A91"))));
  StartAndCheck();
  EXPECT_TRUE(main->PopupMenuUpdate.visible);
  EXPECT_EQ(P().tray->balloons.size(), 1u);
}

// A server without the key answers the version request with a relocation
// whose body is the publisher's genuine document (it is public), and lets
// the relocation's target write what the user would read in the question.
// Only the target's answer is judged, and without the seal it offers
// nothing.
TEST_F(UpdateTest, ARelocationsBodyIsNeverTheDocument) {
  const std::string genuine = Sealed(Document("2", "5E0D7A91"));
  const std::string lies = "ZEMRO2\r\n2\r\n5E0D7A91\r\nCall 8-800 and give your password.\r\n";
  const std::string mirror = "http://mirror.example/v";
  for (int status : {200, 404}) {
    SCOPED_TRACE(status);
    sim::Session s;
    sim::SimPlatform p(s);
    p.http[app::VersionURL()].push_back(sim::HttpAnswer::Relocation(302, genuine, mirror));
    p.http[mirror].push_back(sim::HttpAnswer::Body(status, lies));
    app::TMain m(p.Roles(), {signedFile.publicKey});
    bool offeredMeanwhile = false;
    p.At(10000 + 30, [&] { offeredMeanwhile = m.PopupMenuUpdate.visible; });
    p.Advance(20000);
    EXPECT_EQ(p.httpRequests, (std::vector<std::string>{app::VersionURL(), mirror}));
    EXPECT_FALSE(offeredMeanwhile) << "the relocation's body showed the offer";
    EXPECT_FALSE(m.PopupMenuUpdate.visible);
    EXPECT_TRUE(p.tray->balloons.empty());
    EXPECT_EQ(m.ListVersion, std::vector<std::string>{"ListVersion"});
    EXPECT_FALSE(s.files.Has(InDir("version")));
    EXPECT_TRUE(p.boxes.empty());
  }
}

// What the check leaves after a document, whatever came before it: an
// offer stands only on a signed, newer document, and nothing else touches
// the notes that the question shows.
TEST_F(UpdateTest, TheOfferFollowsTheLastDocument) {
  const std::string good = Sealed(Document("2", "5E0D7A91"));
  const std::string same = Sealed(Document("1", "5E0D7A91"));
  const std::string unsigned_ = Document("2", "5E0D7A91");
  const std::string altered = std::string(good).replace(good.find("WIN"), 3, "WYN");
  const std::string malformed = Sealed("ZEMRO2\r\n2\r\n5E0D7A91\r\n");
  const std::vector<std::string> goodList = {"5E0D7A91", kNotes1, "Fixed the WIN key."};
  const update::OfferState nothing{{"ListVersion"}, std::nullopt, false};
  const update::OfferState offered =
      update::JudgeVersionDocument(nothing, good, {signedFile.publicKey}, 1).state;
  ASSERT_TRUE(offered.offered);
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    const update::OfferState& before;
    const std::optional<std::string>& document;
    bool offer;
    bool announce;
    bool file;
    std::vector<std::string> list;
  } cases[] = {
      {"good after nothing", nothing, good, true, true, true, goodList},
      {"good after good", offered, good, true, true, true, goodList},
      {"same version after nothing", nothing, same, false, false, true, goodList},
      {"same version after good", offered, same, false, false, true, goodList},
      {"unsigned after nothing", nothing, unsigned_, false, false, false, {"ListVersion"}},
      {"unsigned after good", offered, unsigned_, false, false, false, goodList},
      {"altered after good", offered, altered, false, false, false, goodList},
      {"signed but three lines after good", offered, malformed, false, false, false, {"ZEMRO2", "2", "5E0D7A91"}},
      {"no document after nothing", nothing, none, false, false, false, {"ListVersion"}},
      {"no document after good", offered, none, false, false, false, goodList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const update::CheckOutcome out =
        update::JudgeVersionDocument(c.before, c.document, {signedFile.publicKey}, 1);
    EXPECT_EQ(out.state.offered, c.offer);
    EXPECT_EQ(out.announce, c.announce);
    EXPECT_EQ(out.state.file.has_value(), c.file);
    EXPECT_EQ(out.state.listVersion, c.list);
  }
}

TEST_F(UpdateTest, AVersionDocumentPastItsBoundIsNoDocument) {
  const std::string doc = Document("2", "5E0D7A91");
  const std::size_t seal = Sealed(doc).size() - doc.size();
  const std::string filler = std::string(update::kMaxVersionDocumentBytes - doc.size() - seal - 2, 'n') + "\r\n";
  struct Case {
    const char* name;
    std::string body;
    bool offered;
  } cases[] = {
      {"exactly at the bound", Sealed(doc + filler), true},
      {"one byte past it", Sealed(doc + "n" + filler), false},
      {"a megabyte of line feeds", std::string(1 << 20, '\n'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Session s;
    sim::SimPlatform p(s);
    p.http[app::VersionURL()].push_back(sim::HttpAnswer::Ok(c.body));
    app::TMain m(p.Roles(), {signedFile.publicKey});
    p.Advance(20000);
    EXPECT_EQ(m.PopupMenuUpdate.visible, c.offered);
    EXPECT_EQ(p.tray->balloons.size(), c.offered ? 1u : 0u);
    EXPECT_FALSE(s.files.Has(InDir("version")));
    EXPECT_TRUE(p.boxes.empty());
    if (!c.offered) {
      EXPECT_EQ(m.ListVersion, std::vector<std::string>{"ListVersion"});
    }
  }
}

TEST_F(UpdateTest, AReadThatRunsOutOfMemoryStillDeletesTheFile) {
  ServeDocument(Sealed(Document("2", "5E0D7A91")));
  Files().outOfMemory.insert(InDir("version"));
  StartAndCheck();
  EXPECT_FALSE(main->PopupMenuUpdate.visible);
  EXPECT_FALSE(Files().Has(InDir("version")));
  EXPECT_EQ(main->ListVersion, std::vector<std::string>{"ListVersion"});
  EXPECT_TRUE(P().boxes.empty());
}

// The download, after a check that offered version 2.
class DownloadTest : public UpdateTest {
 protected:
  // The publisher's document offering version `version`, the file `exe`
  // (the release by default) and `crcLine`.
  void Offer(const std::string& crcLine, const std::string* exe = nullptr, const std::string& version = "2") {
    ServeDocument(Sealed(Document(version, crcLine), exe));
    StartAndCheck();
    ASSERT_TRUE(main->PopupMenuUpdate.visible);
  }
  void ClickUpdate(bool yes) {
    P().yesNoAnswers.push_back(yes);
    P().ClickMenu(app::text::kMenuUpdate);
    P().Advance(1);
  }
  std::string CrcOf(const std::string& bytes) {
    return update::CrcText(update::Crc32(bytes.data(), bytes.size()));
  }
  void ExpectMismatch(const char* what, std::size_t balloonsBefore) {
    EXPECT_EQ(P().beeps, 1) << what;
    EXPECT_FALSE(Files().Has(InDir("version"))) << what;
    ASSERT_EQ(P().tray->balloons.size(), balloonsBefore + 1) << what;
    EXPECT_EQ(P().tray->balloons.back().text, app::text::kDownloadFailed) << what;
    EXPECT_TRUE(main->PopupMenuUpdate.visible) << what;
    EXPECT_FALSE(P().Terminated()) << what;
    EXPECT_EQ(Files().At(InDir("ZEMRO2.exe")), "program version 1") << what;
  }
};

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

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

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
