// The version check on the simulated platform.
#include <string>

#include "UpdateFixture.h"
#include "update/Offer.h"
#include "update/UpdateLimits.h"
#include "update/VersionCheck.h"

namespace apptest {
namespace {

// The running version is 1, so a sealed document naming version 2 takes the whole path: one
// request, the menu item shown, one balloon, and the list filled for the question.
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
  // Once judged, the document has lost its product word and version line. "ZEMRO2", "2",
  // "5E0D7A91" and the notes become a list that starts at the checksum, and the seal does not
  // appear in it either.
  EXPECT_EQ(main->ListVersion, (std::vector<std::string>{"5E0D7A91", kNotes1, "Fixed the WIN key."}));
  EXPECT_FALSE(Files().Has(InDir("version")));
  // Ten more simulated minutes must not bring a second request.
  P().Advance(600000);
  EXPECT_EQ(P().httpRequests.size(), 1u) << "once per run";
}

TEST_F(UpdateTest, ChecksThatShowNothing) {
  const std::string newer = Document("2", "5E0D7A91");
  const std::string sealed = Sealed(newer);
  // This key is absent from the pinned list given to TMain below, so a seal made with it is well
  // formed but must not count.
  SignedFile stranger = SignedFile::Make("program version 2", 2);
  const std::vector<std::string> newerList = {"5E0D7A91", kNotes1, "Fixed the WIN key."};
  // The list column shows how far a document got. An unsealed or damaged body leaves the initial
  // "ListVersion" entry. A sealed one replaces the list even without an offer: three lines stay
  // whole, a wrong product word stays with everything after it, and "two" loses only the product
  // word because it is no number. Only a numeric version is removed as well, which is why the same
  // and older versions end with newerList.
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
    // Each case gets its own session and platform, so files, balloons and request counts from one
    // case cannot satisfy or spoil the next.
    sim::Session s;
    sim::SimPlatform p(s);
    // The answer has to be queued before time advances, because the request goes out during
    // Advance.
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
  // The seal is made with the signer's own file bytes and key, while the pinned list stays the
  // same in both rounds. A check that tried only the first pinned key would fail in the second
  // round.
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
  // The downloaded body passes through this file, so refusing its creation stops a document that
  // would otherwise be offered. The failure must stay silent, without a message box.
  Files().failCreate.insert(InDir("version"));
  StartAndCheck();
  EXPECT_FALSE(main->PopupMenuUpdate.visible);
  EXPECT_TRUE(P().boxes.empty());
}

// Version 3 is named only by the document at the second address, so the offer proves that the
// relocation was followed and its target judged.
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
  // Four lines with the right product word and a newer version: apart from the missing seal
  // nothing here would prevent an offer.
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
    // Looks at the menu item while the check is still under way, since an offer shown from the
    // first body could be withdrawn again by the time the final checks run. It must be scheduled
    // before Advance moves the clock past that moment.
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
  // What ListVersion holds before any document, and after a good one.
  const std::vector<std::string> nothing = {"ListVersion"};
  // The last argument is the running version, 1 here. A real first judgement supplies the list for
  // the "after good" rows, so they start from what the code itself leaves behind.
  const update::OfferState first = update::JudgeVersionDocument(nothing, good, {signedFile.publicKey}, 1).state;
  ASSERT_TRUE(first.offered);
  const std::vector<std::string>& offered = first.listVersion;
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    const std::vector<std::string>& before;
    // The string rows convert to a temporary optional. Brace initialization of the aggregate binds
    // it to this reference and keeps it alive as long as the array, so the loop can read it.
    const std::optional<std::string>& document;
    bool offer;
    bool announce;
    // The file entry does not depend on an offer: a sealed document of the same version has one
    // too, while three sealed lines do not. The offer itself is not inherited, so "same version
    // after good" ends without one.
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
    // Without a valid seal the earlier list survives unchanged; with one it is replaced, even by a
    // malformed document.
    EXPECT_EQ(out.state.listVersion, c.list);
  }
}

TEST_F(UpdateTest, AVersionDocumentPastItsBoundIsNoDocument) {
  const std::string doc = Document("2", "5E0D7A91");
  // The seal's length is measured rather than written down, so the sizes below follow any change
  // in its format.
  const std::size_t seal = Sealed(doc).size() - doc.size();
  // Brings document, filler and seal to the bound exactly; the 2 stands for the closing "\r\n".
  // With a bound of 1000, a document of 100 and a seal of 200, the filler would be 698 letters and
  // 2 line-end bytes, 700 in all. The second case adds one letter and is sealed correctly, so only
  // its length can reject it.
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
      // An outsized body counts as no document at all, so unlike a sealed but malformed one it may
      // not replace the list.
      EXPECT_EQ(m.ListVersion, std::vector<std::string>{"ListVersion"});
    }
  }
}

TEST_F(UpdateTest, AReadThatRunsOutOfMemoryStillDeletesTheFile) {
  ServeDocument(Sealed(Document("2", "5E0D7A91")));
  // Makes the failure happen after the body has been stored, when it is read back. The file must
  // still be removed, and neither the list nor the user may notice anything.
  Files().outOfMemory.insert(InDir("version"));
  StartAndCheck();
  EXPECT_FALSE(main->PopupMenuUpdate.visible);
  EXPECT_FALSE(Files().Has(InDir("version")));
  EXPECT_EQ(main->ListVersion, std::vector<std::string>{"ListVersion"});
  EXPECT_TRUE(P().boxes.empty());
}

}  // namespace
}  // namespace apptest
