#include "update/Signature.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "support/TestKeys.h"
#include "platform/sim/SimFiles.h"

namespace {

using testing_keys::Pkey;
using testing_keys::SignImage;
using testing_keys::Trailer;
using update::SignatureCheck;
using update::VerifyUpdateFile;

const char kPath[] = "C:\\ZEMRO2\\version";

std::string FakeImage(std::size_t size) { return testing_keys::PeImage(size); }

// Stands in for the certificate table that Authenticode signing appends.
const std::string kCertificates = std::string(1456, '\x30');

class Signature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    publisher_ = testing_keys::NewP256Key().release();
    stranger_ = testing_keys::NewP256Key().release();
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(publisher_);
    EVP_PKEY_free(stranger_);
  }

  SignatureCheck Verify(const std::string& file, std::int32_t running,
                        const std::vector<std::uint8_t>& key) {
    files_.files[kPath] = file;
    return VerifyUpdateFile(files_, kPath, running, key);
  }

  static EVP_PKEY* publisher_;
  static EVP_PKEY* stranger_;
  sim::SimFiles files_;
};

EVP_PKEY* Signature::publisher_ = nullptr;
EVP_PKEY* Signature::stranger_ = nullptr;

std::string Flip(std::string s, std::size_t fromEnd) {
  s[s.size() - fromEnd] ^= 0x01;
  return s;
}

TEST_F(Signature, Verdicts) {
  const std::string image = FakeImage(30000);
  const auto publisherKey = testing_keys::PublicPoint(publisher_);
  const auto strangerKey = testing_keys::PublicPoint(stranger_);
  const std::string good = SignImage(image, publisher_, Trailer{});  // version 2
  auto signedAs = [&](Trailer t) { return SignImage(image, publisher_, t); };
  auto with = [](auto change) {
    Trailer t;
    change(t);
    return t;
  };

  const struct {
    const char* name;
    std::string file;
    std::int32_t running;
    const std::vector<std::uint8_t>& key;
    SignatureCheck expected;
  } cases[] = {
      {"good", good, 1, publisherKey, SignatureCheck::Ok},
      {"good, highest version", signedAs(with([](Trailer& t) { t.version = INT_MAX; })), 1, publisherKey,
       SignatureCheck::Ok},
      {"good over a negative running version", good, -5, publisherKey, SignatureCheck::Ok},

      // Rollback to an older signed release.
      {"same version", good, 2, publisherKey, SignatureCheck::NotNewer},
      {"older version", good, 3, publisherKey, SignatureCheck::NotNewer},
      {"negative version", signedAs(with([](Trailer& t) { t.version = -1; })), 1, publisherKey,
       SignatureCheck::NotNewer},

      {"a header byte changed", Flip(good, good.size() - 0x40), 1, publisherKey, SignatureCheck::BadSignature},
      {"the entry point changed", Flip(good, good.size() - 0xA8), 1, publisherKey, SignatureCheck::BadSignature},
      {"first image byte changed: no PE file", Flip(good, good.size()), 1, publisherKey,
       SignatureCheck::NoTrailer},
      {"last image byte changed", Flip(good, 89), 1, publisherKey, SignatureCheck::BadSignature},
      {"signed version raised after signing", Flip(good, 88 - 20), 1, publisherKey,
       SignatureCheck::BadSignature},
      {"product changed after signing", Flip(good, 88 - 12), 1, publisherKey, SignatureCheck::BadSignature},
      {"signature byte changed", Flip(good, 1), 1, publisherKey, SignatureCheck::BadSignature},
      {"zero signature", good.substr(0, good.size() - 64) + std::string(64, '\0'), 1, publisherKey,
       SignatureCheck::BadSignature},
      {"signed with another key", SignImage(image, stranger_, Trailer{}), 1, publisherKey,
       SignatureCheck::BadSignature},
      {"checked with another key", good, 1, strangerKey, SignatureCheck::BadSignature},

      {"another product", signedAs(with([](Trailer& t) { t.product = "ZEMRO3"; })), 1, publisherKey,
       SignatureCheck::WrongProduct},
      {"product with more after it", signedAs(with([](Trailer& t) { t.product = "ZEMRO2X"; })), 1,
       publisherKey, SignatureCheck::WrongProduct},

      {"no trailer", image, 1, publisherKey, SignatureCheck::NoTrailer},
      {"truncated by one byte", good.substr(0, good.size() - 1), 1, publisherKey, SignatureCheck::NoTrailer},
      {"truncated to half", good.substr(0, good.size() / 2), 1, publisherKey, SignatureCheck::NoTrailer},
      {"bytes appended after the trailer", good + "junk", 1, publisherKey, SignatureCheck::NoTrailer},
      {"shorter than a trailer", good.substr(good.size() - 87), 1, publisherKey, SignatureCheck::NoTrailer},
      {"empty file", "", 1, publisherKey, SignatureCheck::NoTrailer},
      {"format 1, which had no room for certificates", signedAs(with([](Trailer& t) { t.format = 1; })), 1,
       publisherKey, SignatureCheck::NoTrailer},
      {"wrong trailer size", signedAs(with([](Trailer& t) { t.size = 89; })), 1, publisherKey,
       SignatureCheck::NoTrailer},
      {"wrong magic", signedAs(with([](Trailer& t) { t.magic = "ZEMROSIH"; })), 1, publisherKey,
       SignatureCheck::NoTrailer},

      {"no key in the build", good, 1, {}, SignatureCheck::NoKey},

      // Authenticode signed after us: its table and the two header fields
      // that it writes are left out; nothing may follow the table.
      {"Authenticode-signed", testing_keys::WithCertificateTable(good, kCertificates), 1, publisherKey,
       SignatureCheck::Ok},
      {"another certificate table", testing_keys::WithCertificateTable(good, std::string(2000, 'c')), 1,
       publisherKey, SignatureCheck::Ok},
      {"data after the certificate table", testing_keys::WithCertificateTable(good, kCertificates) + "junk", 1,
       publisherKey, SignatureCheck::NoTrailer},
      {"a table that claims the trailer", testing_keys::WithCertificateTable(good.substr(0, good.size() - 88),
                                                                             good.substr(good.size() - 88)),
       1, publisherKey, SignatureCheck::NoTrailer},
      {"image byte changed under a certificate table",
       Flip(testing_keys::WithCertificateTable(good, kCertificates), kCertificates.size() + 100), 1,
       publisherKey, SignatureCheck::BadSignature},
      {"not a PE file", SignImage(std::string(30000, 'x'), publisher_, Trailer{}), 1, publisherKey,
       SignatureCheck::NoTrailer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Verify(c.file, c.running, c.key), c.expected) << c.name;
    EXPECT_EQ(files_.openStreams, 0) << c.name;
  }
}

TEST_F(Signature, KeysTheLibraryRefusesAreACryptoError) {
  const std::string good = SignImage(FakeImage(1000), publisher_, Trailer{});
  auto key = testing_keys::PublicPoint(publisher_);
  auto offCurve = key;
  offCurve[64] ^= 0x01;
  auto compressedForm = key;
  compressedForm[0] = 0x02;
  const std::vector<std::uint8_t> shortKey(key.begin(), key.end() - 1);
  for (const auto& bad : {offCurve, compressedForm, shortKey})
    EXPECT_EQ(Verify(good, 1, bad), SignatureCheck::CryptoError);
}

TEST_F(Signature, ReadFailures) {
  const auto key = testing_keys::PublicPoint(publisher_);
  EXPECT_EQ(VerifyUpdateFile(files_, "C:\\ZEMRO2\\missing", 1, key), SignatureCheck::Unreadable);
  // No key wins over everything: nothing is even opened.
  EXPECT_EQ(VerifyUpdateFile(files_, "C:\\ZEMRO2\\missing", 1, {}), SignatureCheck::NoKey);

  const std::string good = SignImage(FakeImage(100000), publisher_, Trailer{});
  for (std::size_t failAt : {std::size_t{0}, std::size_t{70000}, good.size() - 1}) {
    files_.failAt = failAt;
    EXPECT_EQ(Verify(good, 1, key), SignatureCheck::Unreadable) << "read error at " << failAt;
    EXPECT_EQ(files_.openStreams, 0);
  }
}

// The trailer is found while streaming, so every way the stream can cut the
// file into reads must give the same verdict.
TEST_F(Signature, VerdictDoesNotDependOnHowReadsAreCut) {
  const auto key = testing_keys::PublicPoint(publisher_);
  const std::string good = SignImage(FakeImage(200000), publisher_, Trailer{});
  const std::string tampered = Flip(good, 100);
  const std::string authenticode = testing_keys::WithCertificateTable(good, kCertificates);
  for (std::size_t chunk : {1, 7, 24, 64, 87, 88, 89, 176, 4095, 4097, 8192, 65535, 0}) {
    files_.readChunk = chunk;
    EXPECT_EQ(Verify(good, 1, key), SignatureCheck::Ok) << "chunk " << chunk;
    EXPECT_EQ(Verify(tampered, 1, key), SignatureCheck::BadSignature) << "chunk " << chunk;
    EXPECT_EQ(Verify(authenticode, 1, key), SignatureCheck::Ok) << "chunk " << chunk;
  }
  EXPECT_GE(files_.smallestRequest, 8192u) << "the file is read in blocks of at least 8192 bytes";
}

TEST(PublisherKey, IsAnUncompressedPointOrNothing) {
  const auto& key = update::PublisherKey();
  if (key.empty()) {
    sim::SimFiles files;
    files.files["f"] = "MZ";
    EXPECT_EQ(VerifyUpdateFile(files, "f", 1, key), SignatureCheck::NoKey);
  } else {
    ASSERT_EQ(key.size(), 65u);
    EXPECT_EQ(key[0], 0x04);
  }
}

}  // namespace
