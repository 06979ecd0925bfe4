// SHA-256 and ECDSA P-256 verification from the system's crypto library:
// CNG on Windows, OpenSSL elsewhere. Nothing here is computed by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
// An ECDSA signature as r || s, 32 big-endian bytes each.
using P256Signature = std::array<std::uint8_t, 64>;

// A running SHA-256. Throws plat::Exception when the library cannot
// provide the hash.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything fed so far; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when `signature` is a valid ECDSA P-256 signature of `digest` under
// `publicKey`, an uncompressed point (0x04 || X || Y, 65 bytes). False for
// any signature that does not verify. Throws plat::Exception when the check
// cannot be made at all: the library lacks P-256, or it refuses the key (not
// 65 bytes, or not a point on the curve).
bool VerifyP256(const Sha256Digest& digest, const P256Signature& signature,
                const std::vector<std::uint8_t>& publicKey);

}  // namespace plat::crypto
