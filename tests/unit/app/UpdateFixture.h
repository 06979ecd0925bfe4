// The fixtures of the version check's and the download's scenarios: the
// publisher's release signed with a throwaway key, the documents that name
// it, and the server's answers.
#pragma once

#include <string>

#include "AppFixture.h"
#include "SignedFile.h"
#include "update/Crc32.h"

namespace apptest {

inline const std::string kNotes1 = "\xC2\xE5\xF0\xF1\xE8\xFF 2";  // "Версия 2" in 1251
// The text of a version document, the part that every ZEMRO2 reads.
inline std::string Document(const std::string& version, const std::string& crc) {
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

}  // namespace apptest
