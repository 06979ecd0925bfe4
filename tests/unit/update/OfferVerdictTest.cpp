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

TEST(DownloadVerdict, CrcThenTheOfferedBytesThenTheSignature) {
  using update::DownloadVerdict;
  using update::SignatureCheck;
  const std::uint32_t crc = update::Crc32("123456789", 9);  // CBF43926
  const plat::crypto::Sha256Digest sha{1, 2, 3};
  plat::crypto::Sha256Digest otherSha = sha;
  otherSha[31] ^= 1;
  const update::FileFacts file{9, crc, sha};
  const update::OfferedFile offered{2, 9, sha};
  auto facts = [&](std::uint64_t size, const plat::crypto::Sha256Digest& digest) {
    return update::FileFacts{size, crc, digest};
  };
  struct Case {
    const char* name;
    std::optional<update::FileFacts> facts;
    Lines listVersion;
    std::optional<update::OfferedFile> offered;
    SignatureCheck signature;
    DownloadVerdict verdict;
    bool signatureChecked;
  } cases[] = {
      {"whole, offered and signed", file, {"CBF43926", "notes"}, offered, SignatureCheck::Ok,
       DownloadVerdict::Install, true},
      {"whole, offered, not newer", file, {"CBF43926"}, offered, SignatureCheck::NotNewer,
       DownloadVerdict::NotSigned, true},
      {"whole, offered, another version signed", file, {"CBF43926"}, offered, SignatureCheck::NotOffered,
       DownloadVerdict::NotSigned, true},
      {"whole, offered, tampered", file, {"CBF43926"}, offered, SignatureCheck::BadSignature,
       DownloadVerdict::NotSigned, true},
      {"whole, offered, build without a key", file, {"CBF43926"}, offered, SignatureCheck::NoKey,
       DownloadVerdict::NotSigned, true},
      {"whole, offered, a bad certificate table", file, {"CBF43926"}, offered, SignatureCheck::BadCertificates,
       DownloadVerdict::NotSigned, true},

      // The CRC line fits (forged, say), but not the signed size or SHA-256:
      // Authenticode stripped, replaced, padded, an older release.
      {"another size", facts(10, sha), {"CBF43926"}, offered, SignatureCheck::Ok, DownloadVerdict::NotOffered,
       false},
      {"another SHA-256", facts(9, otherSha), {"CBF43926"}, offered, SignatureCheck::Ok,
       DownloadVerdict::NotOffered, false},
      {"no signed document", file, {"CBF43926"}, std::nullopt, SignatureCheck::Ok, DownloadVerdict::NotOffered,
       false},

      {"CRC line in lower case", file, {"cbf43926"}, offered, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
      {"other CRC", file, {"00000000"}, offered, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
      {"unreadable file", std::nullopt, {"CBF43926"}, offered, SignatureCheck::Ok, DownloadVerdict::NotWhole,
       false},
      {"no CRC line", file, {}, offered, SignatureCheck::Ok, DownloadVerdict::NotWhole, false},
  };
  for (const auto& c : cases) {
    bool checked = false;
    const DownloadVerdict verdict =
        update::JudgeDownload(c.facts, c.listVersion, c.offered, [&](std::int32_t offeredVersion) {
          checked = true;
          EXPECT_EQ(offeredVersion, 2) << c.name << ": the signature check gets the offered version";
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
