#include "update/Signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/Crypto.h"
#include "zemro2_pubkey.h"

namespace update {
namespace {

// The trailer, the last 88 bytes of a signed executable (docs/signed-updates.md):
//
//   offset size
//        0    8  magic "ZEMROSIG"
//        8    2  format, little-endian, 1
//       10    2  trailer size, little-endian, 88
//       12    8  product "ZEMRO2", padded with NUL bytes
//       20    4  version, little-endian signed
//       24   64  ECDSA P-256 signature r || s over SHA-256(image || bytes 0..23)
constexpr std::size_t kTrailerSize = 88;
constexpr std::size_t kSignedFieldsSize = 24;
constexpr std::size_t kSignatureOffset = kSignedFieldsSize;
constexpr char kMagic[8] = {'Z', 'E', 'M', 'R', 'O', 'S', 'I', 'G'};
constexpr std::uint16_t kFormat = 1;
constexpr char kProduct[8] = {'Z', 'E', 'M', 'R', 'O', '2', '\0', '\0'};

// Bigger than the CRC pass's block: the hash is the costly part here.
constexpr std::size_t kBlock = 64 * 1024;

std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Hashes everything it is fed except the last kTrailerSize bytes, which it
// holds back: the trailer is only known to be the trailer once the file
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
    auto buffer = std::make_unique<std::uint8_t[]>(kBlock);
    for (;;) {
      std::size_t n = 0;
      try {
        n = in->Read(buffer.get(), kBlock);
      } catch (const plat::Exception&) {
        return SignatureCheck::Unreadable;
      }
      if (n == 0) break;
      splitter.Feed(buffer.get(), n);
    }
    in.reset();

    if (!splitter.Complete()) return SignatureCheck::NoTrailer;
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
