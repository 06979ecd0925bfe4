// CNG backend (Windows): the system's own SHA-256 and ECDSA P-256.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstring>

#include "platform/Types.h"
#include "platform/Crypto.h"

namespace plat::crypto {
namespace {

// NTSTATUS values that winternl.h / ntstatus.h would give; mingw's
// windows.h does not.
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);

class AlgorithmHandle {
 public:
  explicit AlgorithmHandle(LPCWSTR id) {
    if (BCryptOpenAlgorithmProvider(&handle_, id, nullptr, 0) != kStatusSuccess) handle_ = nullptr;
  }
  ~AlgorithmHandle() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (handle_) BCryptDestroyKey(handle_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

constexpr std::size_t kCoordinate = 32;

}  // namespace

struct Sha256::State {
  AlgorithmHandle alg{BCRYPT_SHA256_ALGORITHM};
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // A null object buffer lets CNG keep the hash state itself (Windows 7 on).
  if (!state_->alg.get() ||
      BCryptCreateHash(state_->alg.get(), &state_->hash, nullptr, 0, nullptr, 0, 0) != kStatusSuccess) {
    state_->hash = nullptr;
    throw Exception("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // ULONG lengths: feed huge buffers in pieces.
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (BCryptHashData(state_->hash, const_cast<PUCHAR>(p), piece, 0) != kStatusSuccess)
      throw Exception("SHA-256 failed");
    p += piece;
    size -= piece;
  }
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  if (BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) != kStatusSuccess)
    throw Exception("SHA-256 failed");
  return digest;
}

bool VerifyP256(const Sha256Digest& digest, const P256Signature& signature,
                const std::vector<std::uint8_t>& publicKey) {
  if (publicKey.size() != 1 + 2 * kCoordinate || publicKey[0] != 0x04)
    throw Exception("P-256 public key must be an uncompressed point of 65 bytes");
  AlgorithmHandle alg(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!alg.get()) throw Exception("ECDSA P-256 is not available");

  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y, big-endian.
  std::uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinate];
  BCRYPT_ECCKEY_BLOB header{};
  header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  header.cbKey = kCoordinate;
  std::memcpy(blob, &header, sizeof header);
  std::memcpy(blob + sizeof header, publicKey.data() + 1, 2 * kCoordinate);
  KeyHandle key;
  if (BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.out(), blob, sizeof blob, 0) !=
      kStatusSuccess)
    throw Exception("P-256 public key refused");

  // CNG takes the signature as r || s, the form we carry.
  Sha256Digest hash = digest;
  P256Signature sig = signature;
  const NTSTATUS status = BCryptVerifySignature(key.get(), nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                                sig.data(), static_cast<ULONG>(sig.size()), 0);
  if (status == kStatusSuccess) return true;
  if (status == kStatusInvalidSignature) return false;
  // Any other status means the check itself did not run; never a pass.
  throw Exception("ECDSA P-256 verification failed to run");
}

}  // namespace plat::crypto
