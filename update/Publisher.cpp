/*
 * Holds the built-in public keys, derives the id by which a version document names one, and checks
 * signatures. SignedBy tests s first, so a high-S signature is refused without a call to
 * VerifyP256.
 */
#include "update/Publisher.h"

#include <algorithm>
#include <iterator>

#include "zemro2_pubkey.h"

namespace update {
namespace {

// n / 2, rounded down, for the order n of P-256, big-endian.
constexpr std::uint8_t kHalfOrder[32] = {
    0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xDE, 0x73, 0x7D, 0x56, 0xD3, 0x8B, 0xCF, 0x42, 0x79, 0xDC, 0xE5, 0x61, 0x7E, 0x31, 0x92, 0xA8};

}  // namespace

const PublicKeys& PublisherKeys() {
  static const PublicKeys keys = {ZEMRO2_UPDATE_PUBKEY_LIST};
  return keys;
}

std::string KeyId(const PublicKey& key) {
  plat::crypto::Sha256 hash;
  hash.Update(key.data(), key.size());
  const plat::crypto::Sha256Digest digest = hash.Finish();
  static const char kDigits[] = "0123456789ABCDEF";
  std::string id;
  for (int i = 0; i < 8; ++i) {
    // High half first: byte 0x4F becomes "4F".
    id += kDigits[digest[i] >> 4];
    id += kDigits[digest[i] & 0xF];
  }
  return id;
}

bool IsLowS(const plat::crypto::P256Signature& signature) {
  // r fills bytes 0 to 31 and s the rest. Both sides have 32 big-endian bytes, so lexicographical
  // order is numeric order, and s equal to kHalfOrder passes.
  const std::uint8_t* s = signature.data() + 32;
  // Big-endian comparison: s <= n / 2.
  return !std::lexicographical_compare(std::begin(kHalfOrder), std::end(kHalfOrder), s, s + 32);
}

bool SignedBy(const plat::crypto::Sha256Digest& digest, const plat::crypto::P256Signature& signature,
              const PublicKey& key) {
  return IsLowS(signature) && plat::crypto::VerifyP256(digest, signature, key);
}

}  // namespace update
