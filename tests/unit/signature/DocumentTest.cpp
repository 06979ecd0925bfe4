// The publisher's signature on the version document, one line per case.
#include "update/SignedDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestKeys.h"
#include "update/Offer.h"
#include "update/UpdateLimits.h"
#include "update/VersionDoc.h"

namespace update {
inline std::ostream& operator<<(std::ostream& os, DocumentCheck c) { return os << DocumentCheckName(c); }
}  // namespace update

namespace {

using testing_keys::Seal;
using testing_keys::SealDocument;
using update::DocumentCheck;

const std::string kText = "ZEMRO2\r\n2\r\n5E0D7A91\r\n\xC2\xE5\xF0\xF1\xE8\xFF 2\r\nFixed the WIN key.\r\n";
const std::string kExe = testing_keys::PeImage(4096) + "signed";

class Document : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    publisher_ = testing_keys::NewP256Key().release();
    next_ = testing_keys::NewP256Key().release();
    stranger_ = testing_keys::NewP256Key().release();
  }
  static void TearDownTestSuite() {
    for (EVP_PKEY* k : {publisher_, next_, stranger_}) EVP_PKEY_free(k);
  }
  static EVP_PKEY* publisher_;
  static EVP_PKEY* next_;
  static EVP_PKEY* stranger_;
};

EVP_PKEY* Document::publisher_ = nullptr;
EVP_PKEY* Document::next_ = nullptr;
EVP_PKEY* Document::stranger_ = nullptr;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::string Unhex(const std::string& hex) {
  std::string raw;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return raw;
}

// The seal's line that starts with `name`, with its line end.
std::string LineOf(const std::string& doc, const std::string& name) {
  const auto at = doc.find(name + " ", doc.find('\0'));
  return doc.substr(at, doc.find("\r\n", at) + 2 - at);
}

TEST_F(Document, Verdicts) {
  const update::PublicKeys pinned = {testing_keys::PublicPoint(publisher_)};
  const update::PublicKeys rotation = {testing_keys::PublicPoint(publisher_), testing_keys::PublicPoint(next_)};
  const std::string good = SealDocument(kText, kExe, publisher_);
  const std::string signature = LineOf(good, "SIGNATURE");
  const std::string rs = good.substr(good.size() - 2 - 128, 128);
  auto sealed = [&](const Seal& seal) { return SealDocument(kText, kExe, publisher_, seal); };
  auto sizeOf = [&](const std::string& size) {
    Seal s;
    s.size = size;
    return sealed(s);
  };
  // The lines of the signed part swapped, the signature kept.
  const std::string sizeLine = LineOf(good, "SIZE"), shaLine = LineOf(good, "SHA256");
  const std::string reorderedSeal = Replace(Replace(good, sizeLine, "\x01"), shaLine, sizeLine);
  const std::string reordered = Replace(reorderedSeal, "\x01", shaLine);
  const std::string twinHex = testing_keys::Hex(testing_keys::Twin(Unhex(rs)));
  const std::string notes1 = "\xC2\xE5\xF0\xF1\xE8\xFF 2";
  const std::string notesReordered =
      Replace(Replace(Replace(good, "Fixed the WIN key.", "\x01"), notes1, "Fixed the WIN key."), "\x01", notes1);
  Seal otherKeyId;
  otherKeyId.keyId = testing_keys::KeyIdOf(publisher_);

  const struct {
    const char* name;
    std::string document;
    const update::PublicKeys& keys;
    DocumentCheck expected;
  } cases[] = {
      {"good", good, pinned, DocumentCheck::Ok},
      {"signed with the next key of a rotation", SealDocument(kText, kExe, next_), rotation, DocumentCheck::Ok},
      {"signed with the current key of a rotation", good, rotation, DocumentCheck::Ok},
      {"no key in the build", good, {}, DocumentCheck::NoKey},

      // The text that the program reads changed.
      {"a note changed", Replace(good, "WIN", "WYN"), pinned, DocumentCheck::BadSignature},
      {"the offered version changed", Replace(good, "\r\n2\r\n", "\r\n999\r\n"), pinned,
       DocumentCheck::BadSignature},
      {"the CRC line changed", Replace(good, "5E0D7A91", "5E0D7A92"), pinned, DocumentCheck::BadSignature},
      {"a line ending changed", Replace(good, "ZEMRO2\r\n", "ZEMRO2\n"), pinned, DocumentCheck::BadSignature},
      {"an extra note line", Replace(good, std::string(1, '\0'), std::string("Run me.\r\n") + '\0'), pinned,
       DocumentCheck::BadSignature},
      {"the note lines reordered", notesReordered, pinned, DocumentCheck::BadSignature},

      // The seal changed.
      {"another size", Replace(good, sizeLine, "SIZE 4200\r\n"), pinned, DocumentCheck::BadSignature},
      {"another SHA-256", Replace(good, shaLine, "SHA256 " + std::string(64, 'A') + "\r\n"), pinned,
       DocumentCheck::BadSignature},
      {"seal lines reordered", reordered, pinned, DocumentCheck::Malformed},
      {"a line after the signature", good + "NOTE hello\r\n", pinned, DocumentCheck::Malformed},
      {"an empty line after the signature", good + "\r\n", pinned, DocumentCheck::Malformed},
      {"the twin (r, n - s) of the signature", Replace(good, rs, twinHex), pinned, DocumentCheck::BadSignature},
      {"a signature byte changed", Replace(good, signature, "SIGNATURE " + std::string(128, '1') + "\r\n"), pinned,
       DocumentCheck::BadSignature},

      // Keys.
      {"signed with a key the build does not pin", SealDocument(kText, kExe, stranger_), pinned,
       DocumentCheck::UnknownKey},
      {"signed with the next key, before a build pins it", SealDocument(kText, kExe, next_), pinned,
       DocumentCheck::UnknownKey},
      {"another key naming the pinned one", SealDocument(kText, kExe, stranger_, otherKeyId), pinned,
       DocumentCheck::BadSignature},

      // Not sealed, or not whole.
      {"unsigned: the text alone", kText, pinned, DocumentCheck::Unsigned},
      {"cut before the seal", good.substr(0, kText.size()), pinned, DocumentCheck::Unsigned},
      {"cut after the NUL", good.substr(0, kText.size() + 1), pinned, DocumentCheck::Malformed},
      {"cut in the signature", good.substr(0, good.size() - 40), pinned, DocumentCheck::Malformed},
      {"cut before the last line end", good.substr(0, good.size() - 1), pinned, DocumentCheck::Malformed},
      {"without the signature line", good.substr(0, good.size() - signature.size()), pinned,
       DocumentCheck::Malformed},

      // Malformed seal fields, each signed as it stands.
      {"format 2", [&] { Seal s; s.format = "2"; return sealed(s); }(), pinned, DocumentCheck::Malformed},
      {"a lower-case SHA-256",
       [&] { Seal s; s.sha256 = std::string(64, 'a'); return sealed(s); }(), pinned, DocumentCheck::Malformed},
      {"a short SHA-256", [&] { Seal s; s.sha256 = std::string(62, 'A'); return sealed(s); }(), pinned,
       DocumentCheck::Malformed},
      {"size 0", sizeOf("0"), pinned, DocumentCheck::Malformed},
      {"size with a leading zero", sizeOf("0100"), pinned, DocumentCheck::Malformed},
      {"size with a sign", sizeOf("+100"), pinned, DocumentCheck::Malformed},
      {"size past the download's bound", sizeOf(std::to_string(update::kMaxDownloadBytes + 1)), pinned,
       DocumentCheck::Malformed},
      {"size at the download's bound", sizeOf(std::to_string(update::kMaxDownloadBytes)), pinned,
       DocumentCheck::Ok},
      {"seal lines ended by LF alone", Replace(Replace(good, "\r\nSHA256", "\nSHA256"), "\r\nKEY", "\nKEY"), pinned,
       DocumentCheck::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(update::CheckDocumentSeal(c.document, c.keys).check, c.expected) << c.name;
}

TEST_F(Document, TheSealNamesTheExactFile) {
  const update::PublicKeys pinned = {testing_keys::PublicPoint(publisher_)};
  const auto seal = update::CheckDocumentSeal(SealDocument(kText, kExe, publisher_), pinned);
  ASSERT_EQ(seal.check, DocumentCheck::Ok);
  EXPECT_EQ(seal.file.size, kExe.size());
  EXPECT_EQ(std::string(seal.file.sha256.begin(), seal.file.sha256.end()), testing_keys::Sha256(kExe));
  EXPECT_EQ(update::KeyId(pinned[0]), testing_keys::KeyIdOf(publisher_));
}

// What a program that knows nothing of the seal reads: the lines of the
// text, exactly as in an unsealed document, and so the same offer and the
// same notes.
TEST_F(Document, AProgramWithoutTheSealReadsTheSameLines) {
  const std::string sealed = SealDocument(kText, kExe, publisher_);
  EXPECT_EQ(update::SplitLines(sealed), update::SplitLines(kText));
  const auto before = update::ReadOffer(update::SplitLines(kText), 1);
  const auto after = update::ReadOffer(update::SplitLines(sealed), 1);
  EXPECT_TRUE(after.valid && after.newer);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.crcLine, before.crcLine);
  EXPECT_EQ(after.notes, before.notes);
  EXPECT_EQ(update::ReleaseNotes(after.listVersion), update::ReleaseNotes(before.listVersion));
}

}  // namespace
