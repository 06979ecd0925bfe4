// Throwaway P-256 key pairs and an independent writer of the signature
// trailer, made with OpenSSL at test time. No key is ever stored.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include "update/Signature.h"

namespace update {
// Readable verdicts in failure messages. Every file of this test program
// includes this header, so all of them print verdicts the same way.
inline std::ostream& operator<<(std::ostream& os, SignatureCheck c) { return os << SignatureCheckName(c); }
}  // namespace update

namespace testing_keys {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A fresh key pair; aborts the test on failure.
Pkey NewP256Key();
// The public half as the 65-byte uncompressed point.
std::vector<std::uint8_t> PublicPoint(EVP_PKEY* key);
// Reads a PEM public key file into the 65-byte point (empty on failure).
std::vector<std::uint8_t> PublicPointFromPem(const std::string& path);
// Writes a PEM file of the public or the private half.
void WritePem(EVP_PKEY* key, const std::string& path, bool privateHalf);

// The trailer's fields, each settable so tests can write malformed ones.
struct Trailer {
  std::string magic = "ZEMROSIG";
  std::uint16_t format = 2;
  std::uint16_t size = 88;
  std::string product = "ZEMRO2";  // padded with NUL to 8 bytes
  std::int32_t version = 2;
};

// ECDSA P-256 over SHA-256 of `message` as r || s (64 bytes), in the low-S
// form that the program accepts.
std::string SignMessage(const std::string& message, EVP_PKEY* key);
// The other valid signature of the same message: (r, n - s).
std::string Twin(const std::string& rs);
// The key's name in the version document: the first 8 bytes of SHA-256 of
// its point, in upper-case hexadecimal.
std::string KeyIdOf(EVP_PKEY* key);
std::string Hex(const std::string& bytes);
std::string Sha256(const std::string& bytes);

// A version document, sealed as update/SignedDocument.h says: `text`, a
// NUL, the seal lines for `exe` (its size and SHA-256) and the signature by
// `key`. The fields can be set so that tests can write malformed seals.
struct Seal {
  std::string format = "1";
  std::string size;    // empty: the size of the file
  std::string sha256;  // empty: the SHA-256 of the file
  std::string keyId;   // empty: the key's
};
std::string SealDocument(const std::string& text, const std::string& exe, EVP_PKEY* key, const Seal& seal = {});

// A well-formed Authenticode certificate table: one WIN_CERTIFICATE of
// PKCS#7 signed data whose DER SEQUENCE holds `content` bytes, padded to 8.
std::string CertificateTable(std::size_t content, char fill = 'c');

// The 24 signed bytes of a trailer, laid out as docs/signed-updates.md says.
std::string TrailerFields(const Trailer& t);
// image || fields || r || s, signed with `key` over SHA-256(image || fields),
// the image's PE checksum and certificate table entry read as zeros.
std::string SignImage(const std::string& image, EVP_PKEY* key, const Trailer& t = {});

// A small PE32+ file of about `size` bytes (a multiple of 512, at least 1024):
// headers, one section of random bytes, a checksum that is not 0. Enough
// for our checks and for osslsigncode.
std::string PeImage(std::size_t size, unsigned seed = 42);
// What Authenticode signing does to a file, with `table` as the
// certificate table: appended, its place and size in the directory entry,
// and a new checksum.
std::string WithCertificateTable(std::string file, const std::string& table);

// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A fresh, empty folder under the test temp folder.
std::string FreshDir(const std::string& name);

}  // namespace testing_keys
