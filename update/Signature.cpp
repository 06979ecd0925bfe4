#include "update/Signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Crypto.h"

namespace update {
namespace {

// The trailer, the last 88 bytes of the signed content (docs/signed-updates.md):
//
//   offset size
//        0    8  magic "ZEMROSIG"
//        8    2  format, little-endian, 2
//       10    2  trailer size, little-endian, 88
//       12    8  product "ZEMRO2", padded with NUL bytes
//       20    4  version, little-endian signed
//       24   64  ECDSA P-256 signature r || s over SHA-256(content || bytes 0..23)
//
// The signed content is the file up to its Authenticode certificate table,
// with the PE checksum and the certificate table's directory entry read as
// zeros: the three things that Authenticode signing changes. So the file
// can be Authenticode-signed after this signature, and both stay valid.
constexpr std::size_t kTrailerSize = 88;
constexpr std::size_t kSignedFieldsSize = 24;
constexpr std::size_t kSignatureOffset = kSignedFieldsSize;
constexpr char kMagic[8] = {'Z', 'E', 'M', 'R', 'O', 'S', 'I', 'G'};
constexpr std::uint16_t kFormat = 2;
constexpr char kProduct[8] = {'Z', 'E', 'M', 'R', 'O', '2', '\0', '\0'};

// Bigger than the CRC pass's block: the hash is the costly part here.
constexpr std::size_t kBlock = 64 * 1024;
// The PE headers that matter here lie in the file's first bytes.
constexpr std::size_t kHeadSize = 4096;
// An Authenticode certificate table: a certificate chain and a time stamp
// take about 10 KB; anything far past that is not a signature.
constexpr std::uint64_t kMaxCertificateTable = 64 * 1024;
// WIN_CERTIFICATE: dwLength (4), wRevision (2), wCertificateType (2).
constexpr std::size_t kWinCertificateHeader = 8;
constexpr std::uint32_t kWinCertRevision2 = 0x0200;
constexpr std::uint32_t kWinCertTypePkcsSignedData = 0x0002;

std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Where a PE file keeps what Authenticode signing changes.
struct PeLayout {
  std::size_t checksumAt = 0;     // 4 bytes
  std::size_t certEntryAt = 0;    // 8 bytes: the certificate table's offset and size
  std::uint64_t certOffset = 0;   // both 0 when the file carries no certificate table
  std::uint64_t certSize = 0;
};

bool ReadPeLayout(const std::uint8_t* head, std::size_t size, PeLayout& out) {
  if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return false;
  const std::size_t pe = Le(head + 0x3C, 4);
  const std::size_t optional = pe + 24;
  if (pe > kHeadSize || optional + 2 > size || Le(head + pe, 4) != 0x00004550) return false;  // "PE\0\0"
  const std::uint32_t magic = Le(head + optional, 2);
  if (magic != 0x10B && magic != 0x20B) return false;
  const std::size_t countAt = optional + (magic == 0x20B ? 108 : 92);
  const std::size_t directories = countAt + 4;
  out.checksumAt = optional + 64;
  out.certEntryAt = directories + 4 * 8;  // directory 4: the certificate table
  if (out.certEntryAt + 8 > size || Le(head + countAt, 4) < 5) return false;
  // The optional header's declared size must hold the entry too, or the
  // loader and we would read different headers.
  const std::size_t declared = Le(head + pe + 20, 2);
  if (declared < out.certEntryAt + 8 - optional) return false;
  out.certOffset = Le(head + out.certEntryAt, 4);
  out.certSize = Le(head + out.certEntryAt + 4, 4);
  return true;
}

// The certificate table as Authenticode writes it: one WIN_CERTIFICATE of
// PKCS#7 signed data, padded to 8 bytes, at an 8-aligned offset, ending the
// file. `table` is its whole content.
bool WellFormedCertificateTable(const PeLayout& layout, const std::vector<std::uint8_t>& table,
                                std::uint64_t fileSize) {
  if (layout.certOffset % 8 != 0 || layout.certSize % 8 != 0 || layout.certSize > kMaxCertificateTable ||
      layout.certOffset + layout.certSize != fileSize || table.size() != layout.certSize ||
      table.size() < kWinCertificateHeader + 4)
    return false;
  const std::uint32_t length = Le(table.data(), 4);
  // One entry: its length, rounded up to 8, is the table's.
  if (length <= kWinCertificateHeader || (length + 7) / 8 * 8 != table.size() ||
      Le(table.data() + 4, 2) != kWinCertRevision2 || Le(table.data() + 6, 2) != kWinCertTypePkcsSignedData)
    return false;
  // bCertificate: one DER SEQUENCE (the PKCS#7 ContentInfo), then at most
  // the zero bytes that pad it to 8.
  const std::uint8_t* der = table.data() + kWinCertificateHeader;
  const std::size_t room = length - kWinCertificateHeader;
  if (der[0] != 0x30) return false;
  std::size_t head = 2, content = der[1];
  if (der[1] == 0x81) {
    head = 3;
    content = der[2];
  } else if (der[1] == 0x82) {
    head = 4;
    content = std::size_t(der[2]) << 8 | der[3];
  } else if (der[1] & 0x80) {
    return false;  // longer forms cannot fit kMaxCertificateTable
  }
  const std::size_t whole = head + content;
  if (whole > room || room - whole > 7) return false;
  for (std::size_t i = kWinCertificateHeader + whole; i < table.size(); ++i)
    if (table[i] != 0) return false;
  return true;
}

// Hashes everything it is fed except the last kTrailerSize bytes, which it
// holds back: the trailer is only known to be the trailer once the content
// has ended.
class TrailerSplitter {
 public:
  explicit TrailerSplitter(plat::crypto::Sha256& hash) : hash_(hash) {}

  void Feed(const std::uint8_t* data, std::size_t size) {
    if (held_ + size <= kTrailerSize) {
      std::memcpy(tail_.data() + held_, data, size);
      held_ += size;
      return;
    }
    // The oldest bytes of tail_ + data go to the hash; the newest
    // kTrailerSize bytes stay.
    std::size_t release = held_ + size - kTrailerSize;
    const std::size_t fromTail = std::min(release, held_);
    hash_.Update(tail_.data(), fromTail);
    release -= fromTail;
    hash_.Update(data, release);
    std::memmove(tail_.data(), tail_.data() + fromTail, held_ - fromTail);
    held_ -= fromTail;
    std::memcpy(tail_.data() + held_, data + release, size - release);
    held_ += size - release;
  }

  bool Complete() const { return held_ == kTrailerSize; }
  const std::uint8_t* Trailer() const { return tail_.data(); }

 private:
  plat::crypto::Sha256& hash_;
  std::array<std::uint8_t, kTrailerSize> tail_{};
  std::size_t held_ = 0;
};

// Turns the file's bytes, in reads cut anywhere, into the signed content:
// the head is held until the PE headers can be read, the two fields that
// Authenticode writes are read as zeros, and nothing from the certificate
// table on is passed on; the table itself is kept aside for its check.
class SignedContent {
 public:
  explicit SignedContent(TrailerSplitter& splitter) : splitter_(splitter) {}

  void Feed(const std::uint8_t* data, std::size_t size) {
    if (!parsed_) {
      const std::size_t take = std::min(size, kHeadSize - head_.size());
      head_.insert(head_.end(), data, data + take);
      data += take;
      size -= take;
      if (head_.size() < kHeadSize) return;
      ParseHead();
    }
    Pass(data, size);
  }

  // Ok, NoTrailer (no PE file) or BadCertificates.
  SignatureCheck Finish() {
    if (!parsed_) ParseHead();
    if (!valid_) return SignatureCheck::NoTrailer;
    if (!HasTable()) return SignatureCheck::Ok;
    return WellFormedCertificateTable(layout_, table_, total_) ? SignatureCheck::Ok
                                                               : SignatureCheck::BadCertificates;
  }

 private:
  // An entry with an offset and no size, or a size and no offset, counts as
  // a table, and a bad one.
  bool HasTable() const { return layout_.certOffset != 0 || layout_.certSize != 0; }

  void ParseHead() {
    parsed_ = true;
    valid_ = ReadPeLayout(head_.data(), head_.size(), layout_);
    if (!valid_) return;
    std::memset(head_.data() + layout_.checksumAt, 0, 4);
    std::memset(head_.data() + layout_.certEntryAt, 0, 8);
    Pass(head_.data(), head_.size());
    head_ = {};
  }

  void Pass(const std::uint8_t* data, std::size_t size) {
    if (!valid_) return;
    std::size_t content = size;
    if (HasTable()) {
      const std::uint64_t room = layout_.certOffset > total_ ? layout_.certOffset - total_ : 0;
      if (content > room) content = static_cast<std::size_t>(room);
      // Past the content: the table, kept while it stays within the
      // bound; a longer one fails its check anyway.
      const std::size_t rest = size - content;
      if (rest > 0 && table_.size() + rest <= kMaxCertificateTable)
        table_.insert(table_.end(), data + content, data + size);
      else if (rest > 0)
        table_.resize(kMaxCertificateTable + 1);
    }
    splitter_.Feed(data, content);
    total_ += size;
  }

  TrailerSplitter& splitter_;
  std::vector<std::uint8_t> head_;
  std::vector<std::uint8_t> table_;
  PeLayout layout_;
  bool parsed_ = false;
  bool valid_ = false;
  std::uint64_t total_ = 0;  // bytes passed on, content and table
};

}  // namespace

SignatureCheck VerifyUpdateFile(plat::FileSystem& files, const plat::AnsiString& path,
                                std::int32_t runningVersion, const PublicKeys& keys,
                                std::optional<std::int32_t> offeredVersion) {
  if (keys.empty()) return SignatureCheck::NoKey;
  std::unique_ptr<plat::InStream> in = files.OpenRead(path);
  if (!in) return SignatureCheck::Unreadable;

  try {
    plat::crypto::Sha256 hash;
    TrailerSplitter splitter(hash);
    SignedContent content(splitter);
    auto buffer = std::make_unique<std::uint8_t[]>(kBlock);
    for (;;) {
      std::size_t n = 0;
      try {
        n = in->Read(buffer.get(), kBlock);
      } catch (const plat::Exception&) {
        return SignatureCheck::Unreadable;
      }
      if (n == 0) break;
      content.Feed(buffer.get(), n);
    }
    in.reset();

    const SignatureCheck layout = content.Finish();
    if (layout != SignatureCheck::Ok) return layout;
    if (!splitter.Complete()) return SignatureCheck::NoTrailer;
    const std::uint8_t* t = splitter.Trailer();
    if (std::memcmp(t, kMagic, sizeof kMagic) != 0 || Le(t + 8, 2) != kFormat ||
        Le(t + 10, 2) != kTrailerSize)
      return SignatureCheck::NoTrailer;

    // The signature first: product and version mean nothing until the
    // publisher is known to have written them. The trailer does not name
    // its key, so each pinned key is tried.
    hash.Update(t, kSignedFieldsSize);
    const plat::crypto::Sha256Digest digest = hash.Finish();
    plat::crypto::P256Signature signature;
    std::memcpy(signature.data(), t + kSignatureOffset, signature.size());
    bool signedByPublisher = false;
    for (const auto& key : keys) signedByPublisher = signedByPublisher || SignedBy(digest, signature, key);
    if (!signedByPublisher) return SignatureCheck::BadSignature;

    if (std::memcmp(t + 12, kProduct, sizeof kProduct) != 0) return SignatureCheck::WrongProduct;
    const auto version = static_cast<std::int32_t>(Le(t + 20, 4));
    if (version <= runningVersion) return SignatureCheck::NotNewer;
    if (offeredVersion && version != *offeredVersion) return SignatureCheck::NotOffered;
    return SignatureCheck::Ok;
  } catch (const plat::Exception&) {
    return SignatureCheck::CryptoError;
  }
}

const char* SignatureCheckName(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Ok: return "Ok";
    case SignatureCheck::NoKey: return "NoKey";
    case SignatureCheck::Unreadable: return "Unreadable";
    case SignatureCheck::NoTrailer: return "NoTrailer";
    case SignatureCheck::BadCertificates: return "BadCertificates";
    case SignatureCheck::WrongProduct: return "WrongProduct";
    case SignatureCheck::NotNewer: return "NotNewer";
    case SignatureCheck::NotOffered: return "NotOffered";
    case SignatureCheck::BadSignature: return "BadSignature";
    case SignatureCheck::CryptoError: return "CryptoError";
  }
  return "?";
}

}  // namespace update
