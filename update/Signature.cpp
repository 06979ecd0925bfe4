#include "update/Signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Crypto.h"
#include "zemro2_pubkey.h"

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

std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Where a PE file keeps what Authenticode signing changes.
struct PeLayout {
  std::size_t checksumAt = 0;     // 4 bytes
  std::size_t certEntryAt = 0;    // 8 bytes: the certificate table's offset and size
  std::uint64_t certOffset = 0;   // 0 when the file carries no certificate table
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
  out.certOffset = Le(head + out.certEntryAt, 4);
  out.certSize = Le(head + out.certEntryAt + 4, 4);
  if (out.certSize == 0) out.certOffset = 0;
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
// table on is passed on.
class SignedContent {
 public:
  explicit SignedContent(TrailerSplitter& splitter) : splitter_(splitter) {}

  void Feed(const std::uint8_t* data, std::size_t size) {
    total_ += size;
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

  // False when the file is no PE file, or its certificate table is not the
  // last thing in it.
  bool Finish() {
    if (!parsed_) ParseHead();
    if (!valid_) return false;
    return layout_.certOffset == 0 || layout_.certOffset + layout_.certSize == total_;
  }

 private:
  void ParseHead() {
    parsed_ = true;
    valid_ = ReadPeLayout(head_.data(), head_.size(), layout_);
    if (!valid_) return;
    std::memset(head_.data() + layout_.checksumAt, 0, 4);
    std::memset(head_.data() + layout_.certEntryAt, 0, 8);
    Pass(head_.data(), head_.size());
  }

  void Pass(const std::uint8_t* data, std::size_t size) {
    if (!valid_) return;
    if (layout_.certOffset != 0) {
      const std::uint64_t room = layout_.certOffset > passed_ ? layout_.certOffset - passed_ : 0;
      if (size > room) size = static_cast<std::size_t>(room);
    }
    splitter_.Feed(data, size);
    passed_ += size;
  }

  TrailerSplitter& splitter_;
  std::vector<std::uint8_t> head_;
  PeLayout layout_;
  bool parsed_ = false;
  bool valid_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t passed_ = 0;
};

}  // namespace

const std::vector<std::uint8_t>& PublisherKey() {
  static const std::vector<std::uint8_t> key = {ZEMRO2_UPDATE_PUBKEY_BYTES};
  return key;
}

SignatureCheck VerifyUpdateFile(plat::FileSystem& files, const plat::AnsiString& path,
                                std::int32_t runningVersion,
                                const std::vector<std::uint8_t>& publicKey) {
  if (publicKey.empty()) return SignatureCheck::NoKey;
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

    if (!content.Finish() || !splitter.Complete()) return SignatureCheck::NoTrailer;
    const std::uint8_t* t = splitter.Trailer();
    if (std::memcmp(t, kMagic, sizeof kMagic) != 0 || Le(t + 8, 2) != kFormat ||
        Le(t + 10, 2) != kTrailerSize)
      return SignatureCheck::NoTrailer;

    // The signature first: product and version mean nothing until the
    // publisher is known to have written them.
    hash.Update(t, kSignedFieldsSize);
    plat::crypto::P256Signature signature;
    std::memcpy(signature.data(), t + kSignatureOffset, signature.size());
    if (!plat::crypto::VerifyP256(hash.Finish(), signature, publicKey)) return SignatureCheck::BadSignature;

    if (std::memcmp(t + 12, kProduct, sizeof kProduct) != 0) return SignatureCheck::WrongProduct;
    const auto version = static_cast<std::int32_t>(Le(t + 20, 4));
    if (version <= runningVersion) return SignatureCheck::NotNewer;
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
    case SignatureCheck::WrongProduct: return "WrongProduct";
    case SignatureCheck::NotNewer: return "NotNewer";
    case SignatureCheck::BadSignature: return "BadSignature";
    case SignatureCheck::CryptoError: return "CryptoError";
  }
  return "?";
}

}  // namespace update
