/*
 * Checks the verdict on an update file, using images that are built, signed and damaged in memory,
 * so neither the disk nor the publisher's tool takes part. The fixture makes two key pairs once
 * per suite, one for the publisher and one for a stranger. A test signs an image, Verify places it
 * in the simulated file system, and the verdict is compared with the expected one. Besides the
 * large table of verdicts there are tests for the twin form of a signature, unusable keys, read
 * errors and reads cut to odd lengths. One test needs no fixture and looks at the keys built into
 * the program.
 */
#include "update/Signature.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "support/TestKeys.h"
#include "platform/sim/SimFiles.h"

namespace {

using testing_keys::Pkey;
using testing_keys::SignImage;
using testing_keys::Trailer;
using update::SignatureCheck;
using update::VerifyUpdateFile;

// The one name under which Verify stores its file; each call replaces the file of the call before.
const char kPath[] = "C:\\ZEMRO2\\version";

std::string FakeImage(std::size_t size) { return testing_keys::PeImage(size); }

// Stands in for the certificate table that Authenticode signing appends.
const std::string kCertificates = testing_keys::CertificateTable(1440);

// The image with the two bytes at `at` set to `value`, little-endian.
std::string WithLe16(std::string image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
  return image;
}
// Offsets in PeImage's files.
constexpr std::size_t kOptionalHeaderSizeAt = 0x94;
// The optional header starts at 0x98, its data directories 112 bytes into it, and the certificate
// table is entry 4 of 8 bytes each: 152 + 112 + 32 = 296. The entry therefore ends 152 bytes into
// the optional header, which is why the table below accepts a header size of 152 and refuses 151.
constexpr std::size_t kCertEntryAt = 0x98 + 112 + 4 * 8;

class Signature : public ::testing::Test {
 protected:
  // Ownership passes from the smart pointers to the static raw pointers here, and
  // TearDownTestSuite frees them. The tests only borrow the keys.
  static void SetUpTestSuite() {
    publisher_ = testing_keys::NewP256Key().release();
    stranger_ = testing_keys::NewP256Key().release();
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(publisher_);
    EVP_PKEY_free(stranger_);
  }

  // Settings in files_, such as failAt and readChunk, stay in force from one call to the next
  // within a test. Without an offered version, the file's version is held against the running one
  // alone.
  SignatureCheck Verify(const std::string& file, std::int32_t running, const update::PublicKeys& keys,
                        std::optional<std::int32_t> offered = std::nullopt) {
    files_.files[kPath] = file;
    return VerifyUpdateFile(files_, kPath, running, keys, offered);
  }

  static EVP_PKEY* publisher_;
  static EVP_PKEY* stranger_;
  // Not static: GoogleTest builds a new fixture object for each test, so a read error set up in
  // one test cannot reach another.
  sim::SimFiles files_;
};

EVP_PKEY* Signature::publisher_ = nullptr;
EVP_PKEY* Signature::stranger_ = nullptr;

// Counts from 1, the last byte, up to s.size(), the first; 0 would point past the last byte.
// Changing a single bit keeps the length, so what follows stays in place.
std::string Flip(std::string s, std::size_t fromEnd) {
  s[s.size() - fromEnd] ^= 0x01;
  return s;
}

TEST_F(Signature, Verdicts) {
  const std::string image = FakeImage(30000);
  const update::PublicKeys publisherKey = {testing_keys::PublicPoint(publisher_)};
  const update::PublicKeys strangerKey = {testing_keys::PublicPoint(stranger_)};
  // A build that pins the current key and the next one of a rotation.
  const update::PublicKeys rotation = {testing_keys::PublicPoint(stranger_), testing_keys::PublicPoint(publisher_)};
  const std::string good = SignImage(image, publisher_, Trailer{});  // version 2
  // Signs the altered trailer, so the signature covers the odd field and the verdict must come
  // from the field itself. Changing the product this way gives WrongProduct; changing it with Flip
  // after signing gives BadSignature.
  auto signedAs = [&](Trailer t) { return SignImage(image, publisher_, t); };
  // Starts from the default trailer each time, so a row differs from a good file in just the field
  // it names.
  auto with = [](auto change) {
    Trailer t;
    change(t);
    return t;
  };
  auto table = [](const std::string& file, const std::string& t) { return testing_keys::WithCertificateTable(file, t); };
  // The certificate table's entry set by hand, the file left as it is.
  auto entry = [](std::string file, std::uint32_t offset, std::uint32_t size) {
    // Two little-endian 32-bit numbers, the file offset and then the size. An offset of 30088
    // (0x7588) is stored as 88 75 00 00.
    for (int i = 0; i < 4; ++i) {
      file[kCertEntryAt + i] = static_cast<char>(offset >> (8 * i));
      file[kCertEntryAt + 4 + i] = static_cast<char>(size >> (8 * i));
    }
    return file;
  };
  // The last 64 bytes are r and s; the fields before them and the image stay as they were signed.
  const std::string twin = good.substr(0, good.size() - 64) + testing_keys::Twin(good.substr(good.size() - 64));
  // Each half is a well-formed entry, so the refusal must come from there being two of them.
  std::string twoEntries = testing_keys::CertificateTable(600) + testing_keys::CertificateTable(600);
  std::string unpaddedLength = kCertificates;  // dwLength without the padding, as signtool writes it
  // dwLength comes first and is little-endian, so byte 0 is its lowest. Taking 4 off that byte
  // lowers the length by 4 as long as the byte is at least 4; otherwise a borrow would be lost.
  unpaddedLength[0] = static_cast<char>(unpaddedLength[0] - 4);
  std::string nonZeroPadding = kCertificates;
  nonZeroPadding.back() = 'x';
  std::string otherType = kCertificates;
  otherType[6] = 0x01;  // X.509, not PKCS#7
  std::string otherRevision = kCertificates;
  // Byte 5 is the high byte of wRevision, which follows the 4-byte length. The field then reads
  // 0x0100, where Authenticode uses 0x0200.
  otherRevision[5] = 0x01;

  const struct {
    const char* name;
    // Flip's distances follow from the trailer, which starts 88 bytes from the end. The version
    // lies 20 bytes into it, so 88 - 20 = 68 hits its lowest byte and turns 2 into 3; the product
    // lies 12 bytes in. 89 is the last byte of the image, 1 the last of the signature. For header
    // bytes the offset is taken from the file's size instead: good.size() - 0xA8 changes the byte
    // at 0xA8, the entry point.
    std::string file;
    // Versions compare as signed numbers. A trailer with -1 holds FF FF FF FF, yet it counts as
    // older than 1 and not as the highest version, and 2 is newer than -5.
    std::int32_t running;
    // A reference, so the key lists must outlive the table. The row with {} binds a temporary,
    // which lives as long as the table because this is aggregate initialization; a constructor
    // would end its life early.
    const update::PublicKeys& keys;
    SignatureCheck expected;
    // Rows that leave this out make no comparison with a document. The good file is version 2:
    // offered as 2 it passes, offered as 999 or 1 it is NotOffered, although it is newer than the
    // running version 1.
    std::optional<std::int32_t> offered = std::nullopt;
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

      // The version that the signed document offers.
      {"the offered version", good, 1, publisherKey, SignatureCheck::Ok, 2},
      {"a document offering a higher version", good, 1, publisherKey, SignatureCheck::NotOffered, 999},
      {"a document offering a lower version", good, 1, publisherKey, SignatureCheck::NotOffered, 1},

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
      {"the twin (r, n - s) of a good signature", twin, 1, publisherKey, SignatureCheck::BadSignature},
      {"signed with another key", SignImage(image, stranger_, Trailer{}), 1, publisherKey,
       SignatureCheck::BadSignature},
      {"checked with another key", good, 1, strangerKey, SignatureCheck::BadSignature},

      // Key rotation: any pinned key may sign.
      {"signed with the next key", good, 1, rotation, SignatureCheck::Ok},
      {"signed with the current key", SignImage(image, stranger_, Trailer{}), 1, rotation, SignatureCheck::Ok},
      {"the twin, whichever key", twin, 1, rotation, SignatureCheck::BadSignature},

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
      {"an optional header too small for the certificate entry",
       SignImage(WithLe16(image, kOptionalHeaderSizeAt, 151), publisher_, Trailer{}), 1, publisherKey,
       SignatureCheck::NoTrailer},
      {"an optional header just holding it", SignImage(WithLe16(image, kOptionalHeaderSizeAt, 152), publisher_,
                                                       Trailer{}),
       1, publisherKey, SignatureCheck::Ok},

      {"no key in the build", good, 1, {}, SignatureCheck::NoKey},

      // Authenticode signed after us: its table and the two header fields
      // that it writes are left out; the table must be one well-formed
      // WIN_CERTIFICATE and the last thing in the file.
      {"Authenticode-signed", table(good, kCertificates), 1, publisherKey, SignatureCheck::Ok},
      {"another certificate table", table(good, testing_keys::CertificateTable(2000, 'd')), 1, publisherKey,
       SignatureCheck::Ok},
      {"a length without its padding", table(good, unpaddedLength), 1, publisherKey, SignatureCheck::Ok},
      {"a table at the bound", table(good, testing_keys::CertificateTable(64 * 1024 - 12)), 1, publisherKey,
       SignatureCheck::Ok},
      {"a table past the bound", table(good, testing_keys::CertificateTable(64 * 1024 - 4)), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"any blob as the table", table(good, std::string(2000, 'c')), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"a megabyte of anything as the table", table(good, FakeImage(1 << 20)), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"two entries", table(good, twoEntries), 1, publisherKey, SignatureCheck::BadCertificates},
      {"an entry of another type", table(good, otherType), 1, publisherKey, SignatureCheck::BadCertificates},
      {"an entry of another revision", table(good, otherRevision), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"bytes in the padding", table(good, nonZeroPadding), 1, publisherKey, SignatureCheck::BadCertificates},
      {"a table off the 8-byte grid", table(good + "1234", kCertificates), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"a zero-sized entry", entry(good, static_cast<std::uint32_t>(good.size()), 0), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"a size without an offset", entry(good, 0, 88), 1, publisherKey, SignatureCheck::BadCertificates},
      {"an entry past the end", entry(good, static_cast<std::uint32_t>(good.size() + 8), 1456), 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"data after the certificate table", table(good, kCertificates) + "junk", 1, publisherKey,
       SignatureCheck::BadCertificates},
      {"a table that claims the trailer", table(good.substr(0, good.size() - 88), good.substr(good.size() - 88)),
       1, publisherKey, SignatureCheck::BadCertificates},
      {"image byte changed under a certificate table", Flip(table(good, kCertificates), kCertificates.size() + 100),
       1, publisherKey, SignatureCheck::BadSignature},
      {"not a PE file", SignImage(std::string(30000, 'x'), publisher_, Trailer{}), 1, publisherKey,
       SignatureCheck::NoTrailer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Verify(c.file, c.running, c.keys, c.offered), c.expected) << c.name;
    // The stream must be closed again whichever way the check ends, including the early refusals.
    EXPECT_EQ(files_.openStreams, 0) << c.name;
  }
}

// The twin is refused by our rule alone: the library takes it.
TEST_F(Signature, TheTwinIsAValidSignatureThatOnlyLowSRefuses) {
  const std::string message = "any message";
  const std::string rs = testing_keys::SignMessage(message, publisher_);
  const std::string twin = testing_keys::Twin(rs);
  // VerifyP256 and SignedBy take a digest, not the message, so the hash is computed here.
  plat::crypto::Sha256 hash;
  hash.Update(message.data(), message.size());
  const auto digest = hash.Finish();
  plat::crypto::P256Signature low, high;
  std::copy(rs.begin(), rs.end(), low.begin());
  std::copy(twin.begin(), twin.end(), high.begin());
  const auto key = testing_keys::PublicPoint(publisher_);
  // In ECDSA, if (r, s) verifies then (r, n - s) does too, so without a further rule one file
  // could carry two different valid signatures.
  EXPECT_TRUE(plat::crypto::VerifyP256(digest, high, key));
  EXPECT_TRUE(update::IsLowS(low));
  EXPECT_FALSE(update::IsLowS(high));
  EXPECT_TRUE(update::SignedBy(digest, low, key));
  // n is odd, so exactly one of s and n - s lies in the lower half. Accepting that one alone
  // leaves a single valid form for each pair.
  EXPECT_FALSE(update::SignedBy(digest, high, key));
}

TEST_F(Signature, KeysTheLibraryRefusesAreACryptoError) {
  const std::string good = SignImage(FakeImage(1000), publisher_, Trailer{});
  auto key = testing_keys::PublicPoint(publisher_);
  using Keys = update::PublicKeys;
  // Byte 64 is the last byte of y. With x unchanged, the altered point no longer satisfies the
  // curve's equation.
  auto offCurve = key;
  offCurve[64] ^= 0x01;
  // 0x02 announces a compressed point, which would be 33 bytes long, while the key still has 65.
  auto compressedForm = key;
  compressedForm[0] = 0x02;
  const std::vector<std::uint8_t> shortKey(key.begin(), key.end() - 1);
  // The file itself is properly signed. CryptoError keeps a fault in the pinned key apart from
  // BadSignature, which speaks about the file.
  for (const auto& bad : {offCurve, compressedForm, shortKey})
    EXPECT_EQ(Verify(good, 1, Keys{bad}), SignatureCheck::CryptoError);
}

TEST_F(Signature, ReadFailures) {
  const update::PublicKeys key = {testing_keys::PublicPoint(publisher_)};
  EXPECT_EQ(VerifyUpdateFile(files_, "C:\\ZEMRO2\\missing", 1, key), SignatureCheck::Unreadable);
  // No key wins over everything: nothing is even opened.
  EXPECT_EQ(VerifyUpdateFile(files_, "C:\\ZEMRO2\\missing", 1, {}), SignatureCheck::NoKey);

  const std::string good = SignImage(FakeImage(100000), publisher_, Trailer{});
  // A failure at the first byte, in the middle and at the very last byte: even with a single byte
  // missing there must be no verdict on the content.
  for (std::size_t failAt : {std::size_t{0}, std::size_t{70000}, good.size() - 1}) {
    files_.failAt = failAt;
    EXPECT_EQ(Verify(good, 1, key), SignatureCheck::Unreadable) << "read error at " << failAt;
    EXPECT_EQ(files_.openStreams, 0);
  }
}

// The trailer is found while streaming, so every way the stream can cut the
// file into reads must give the same verdict.
TEST_F(Signature, VerdictDoesNotDependOnHowReadsAreCut) {
  const update::PublicKeys key = {testing_keys::PublicPoint(publisher_)};
  const std::string good = SignImage(FakeImage(200000), publisher_, Trailer{});
  // 100 bytes from the end is 12 bytes before the trailer, so the changed byte belongs to the
  // image.
  const std::string tampered = Flip(good, 100);
  const std::string authenticode = testing_keys::WithCertificateTable(good, kCertificates);
  // 24 and 64 are the lengths of the trailer's fields and signature; 87, 88 and 89 surround the
  // whole trailer and 176 is twice its size. The larger values lie at or next to powers of two,
  // where block edges are likely.
  for (std::size_t chunk : {1, 7, 24, 64, 87, 88, 89, 176, 4095, 4097, 8192, 65535, 0}) {
    files_.readChunk = chunk;
    EXPECT_EQ(Verify(good, 1, key), SignatureCheck::Ok) << "chunk " << chunk;
    EXPECT_EQ(Verify(tampered, 1, key), SignatureCheck::BadSignature) << "chunk " << chunk;
    EXPECT_EQ(Verify(authenticode, 1, key), SignatureCheck::Ok) << "chunk " << chunk;
  }
  // Short reads must not shrink the requests, even when data arrives one byte at a time.
  EXPECT_GE(files_.smallestRequest, 8192u) << "the file is read in blocks of at least 8192 bytes";
}

TEST(PublisherKeys, AreUncompressedPointsOrNothing) {
  const auto& keys = update::PublisherKeys();
  if (keys.empty()) {
    sim::SimFiles files;
    // The file exists, so the verdict cannot stem from a failed open; a build without keys has to
    // refuse it by itself.
    files.files["f"] = "MZ";
    EXPECT_EQ(VerifyUpdateFile(files, "f", 1, keys), SignatureCheck::NoKey);
  }
  for (const auto& key : keys) {
    // The size is asserted before key[0] is read, since an empty key has no first byte.
    ASSERT_EQ(key.size(), 65u);
    EXPECT_EQ(key[0], 0x04);
  }
}

}  // namespace
