// The publisher's keys, and the one rule by which every signature of the
// update is checked against them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Crypto.h"

namespace update {

// A public key as an uncompressed P-256 point (65 bytes, 0x04 || X || Y).
using PublicKey = std::vector<std::uint8_t>;
// The keys that a build trusts: the current one first, then the next one
// of a key rotation. Empty when the build has none, and then every update
// is refused.
using PublicKeys = std::vector<PublicKey>;

// The keys built into this program (ZEMRO2_UPDATE_PUBKEY and
// ZEMRO2_UPDATE_NEXT_PUBKEYS).
const PublicKeys& PublisherKeys();

// A key's name in the version document: the first 8 bytes of the SHA-256
// of its 65-byte point, as 16 upper-case hexadecimal digits.
std::string KeyId(const PublicKey& key);

// ECDSA leaves two valid signatures for each one made, (r, s) and
// (r, n - s). Only the one with s at most n / 2 is accepted, so that a
// signature cannot be changed into a second valid one.
bool IsLowS(const plat::crypto::P256Signature& signature);

// True when `signature` is a low-S signature of `digest` by `key`. Throws
// plat::Exception when the check cannot be made (see plat::crypto).
bool SignedBy(const plat::crypto::Sha256Digest& digest, const plat::crypto::P256Signature& signature,
              const PublicKey& key);

}  // namespace update
