// The version check's and the download's decisions, one line per case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/Crc32.h"
#include "update/Download.h"
#include "update/Offer.h"

namespace {

using Lines = std::vector<std::string>;

TEST(Offer, FromTheDocumentsLines) {
  struct Case {
    const char* name;
    Lines lines;
    bool valid;
    std::int32_t version;
    bool newer;
    Lines listVersion;
  } cases[] = {
      {"newer", {"ZEMRO2", "2", "5E0D7A91", "notes"}, true, 2, true, {"5E0D7A91", "notes"}},
      {"same", {"ZEMRO2", "1", "5E0D7A91", "notes"}, true, 1, false, {"5E0D7A91", "notes"}},
      {"older, negative", {"ZEMRO2", "-5", "AB", "x"}, true, -5, false, {"AB", "x"}},
      {"blank and sign", {"ZEMRO2", " +2", "AB", ""}, true, 2, true, {"AB", ""}},
      {"hexadecimal", {"ZEMRO2", "$10", "AB", "x", "y"}, true, 16, true, {"AB", "x", "y"}},
      {"three lines", {"ZEMRO2", "2", "AB"}, false, 0, false, {"ZEMRO2", "2", "AB"}},
      {"product word in lower case", {"zemro2", "2", "AB", "x"}, false, 0, false, {"zemro2", "2", "AB", "x"}},
      {"product word and a blank", {"ZEMRO2 ", "2", "AB", "x"}, false, 0, false, {"ZEMRO2 ", "2", "AB", "x"}},
      {"a word for a version", {"ZEMRO2", "two", "AB", "x"}, false, 0, false, {"two", "AB", "x"}},
      {"trailing blank after the version", {"ZEMRO2", "2 ", "AB", "x"}, false, 0, false, {"2 ", "AB", "x"}},
      {"the placeholder alone", {"ListVersion"}, false, 0, false, {"ListVersion"}},
  };
  for (const auto& c : cases) {
    const update::Offer offer = update::ReadOffer(c.lines, 1);
    EXPECT_EQ(offer.valid, c.valid) << c.name;
    EXPECT_EQ(offer.version, c.version) << c.name;
    EXPECT_EQ(offer.newer, c.newer) << c.name;
    EXPECT_EQ(offer.listVersion, c.listVersion) << c.name;
    if (c.valid) {
      EXPECT_EQ(offer.crcLine, c.lines[2]) << c.name;
      EXPECT_EQ(offer.notes, Lines(c.lines.begin() + 3, c.lines.end())) << c.name;
    }
  }
}

TEST(Offer, ReleaseNotesFollowTheCrcLine) {
  EXPECT_EQ(update::ReleaseNotes({"5E0D7A91", "first", "", "last"}), "first\n\nlast\n");
  EXPECT_EQ(update::ReleaseNotes({"5E0D7A91"}), "");
  EXPECT_EQ(update::ReleaseNotes({}), "");
}

TEST(DownloadVerdict, CrcFirstThenTheSignature) {
  using update::DownloadVerdict;
  using update::SignatureCheck;
  const std::uint32_t crc = update::Crc32("123456789", 9);  // CBF43926
  struct Case {
    const char* name;
    std::optional<std::uint32_t> fileCrc;
    Lines listVersion;
    SignatureCheck signature;
    DownloadVerdict verdict;
    bool signatureChecked;
  } cases[] = {
      {"whole and signed", crc, {"CBF43926", "notes"}, SignatureCheck::Ok, DownloadVerdict::Install, true},
      {"whole, not newer", crc, {"CBF43926"}, SignatureCheck::NotNewer, DownloadVerdict::NotSigned, true},
      {"whole, tampered", crc, {"CBF43926"}, SignatureCheck::BadSignature, DownloadVerdict::NotSigned, true},
      {"whole, build without a key", crc, {"CBF43926"}, SignatureCheck::NoKey, DownloadVerdict::NotSigned, true},
      {"CRC line in lower case", crc, {"cbf43926"}, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
      {"other CRC", crc, {"00000000"}, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
      {"unreadable file", std::nullopt, {"CBF43926"}, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
      {"no CRC line", crc, {}, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
  };
  for (const auto& c : cases) {
    bool checked = false;
    const DownloadVerdict verdict = update::JudgeDownload(c.fileCrc, c.listVersion, [&] {
      checked = true;
      return c.signature;
    });
    EXPECT_EQ(verdict, c.verdict) << c.name;
    EXPECT_EQ(checked, c.signatureChecked) << c.name;
  }
}

TEST(HandOver, TheBackupIsQuotedSoThatBlanksInItsPathHold) {
  EXPECT_EQ(update::HandOverCommand("C:\\Program Files\\ZEMRO2\\ZEMRO2_V1.exe"),
            "\"C:\\Program Files\\ZEMRO2\\ZEMRO2_V1.exe\" UPDATE");
}

}  // namespace
