/*
 * Makes the P-256 keys, signed PE images, sealed text documents and scratch files that tests need,
 * with OpenSSL doing the cryptography. SignImage and SealDocument both hand their bytes to
 * SignMessage, which signs a SHA-256 digest and passes the DER result to RawLowS; that calls Twin
 * when s lies in the upper half. Signatures therefore leave as 64 raw bytes, big-endian r then s.
 * PeImage, WithCertificateTable and SignImage share one set of header offsets, so a change of
 * layout must suit all three.
 */
#include "TestKeys.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_keys {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

// Appends the low byte first: value 0x0200 in 2 bytes gives 00 02. At most 4 bytes may be asked
// for, since shifting a 32-bit value by 32 or more is undefined.
void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

Pkey NewP256Key() {
  Pkey key(EVP_EC_gen("P-256"));
  EXPECT_TRUE(key) << "cannot make a P-256 key";
  return key;
}

std::vector<std::uint8_t> PublicPoint(EVP_PKEY* key) {
  // An uncompressed P-256 point is the byte 0x04 and two 32-byte coordinates. A compressed one has
  // 33 bytes and fails the length check below.
  std::vector<std::uint8_t> point(65);
  std::size_t len = 0;
  if (!key ||
      EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &len) != 1 ||
      len != 65)
    return {};
  return point;
}

std::vector<std::uint8_t> PublicPointFromPem(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return {};
  Pkey key(PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
  return PublicPoint(key.get());
}

void WritePem(EVP_PKEY* key, const std::string& path, bool privateHalf) {
  File f(std::fopen(path.c_str(), "wb"));
  ASSERT_TRUE(f);
  // Without a cipher or passphrase the private key is written unencrypted, so it can be loaded
  // without a prompt.
  const int ok = privateHalf ? PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_PUBKEY(f.get(), key);
  ASSERT_EQ(ok, 1);
}

// The result is always 24 bytes (8 + 2 + 2 + 8 + 4). resize pads a short magic or product with
// zeros and cuts a long one to 8.
std::string TrailerFields(const Trailer& t) {
  std::string out = t.magic;
  out.resize(8, '\0');
  PutLe(out, t.format, 2);
  PutLe(out, t.size, 2);
  std::string product = t.product;
  product.resize(8, '\0');
  out += product;
  PutLe(out, static_cast<std::uint32_t>(t.version), 4);
  return out;
}

namespace {
// Offsets in the files that PeImage makes.
constexpr std::size_t kOptionalHeader = 0x98;
// 0x98 is the PE signature at 0x80 plus its 4 bytes and the 20-byte COFF header.
constexpr std::size_t kChecksumAt = kOptionalHeader + 64;
// PE32+ data directories start 112 bytes into the optional header, 8 bytes each; index 4 is the
// certificate table, which lands at 0x128.
constexpr std::size_t kCertEntryAt = kOptionalHeader + 112 + 4 * 8;

// Overwrites in place and never grows the string, so at + bytes must lie within it.
void PutLeAt(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

std::string PeImage(std::size_t size, unsigned seed) {
  // Rounds up to whole 512-byte file blocks, with room for the headers and one block of section:
  // 1025 becomes 1536.
  size = size < 1024 ? 1024 : (size + 511) / 512 * 512;
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  // The standard fixes the output of mt19937, so a seed and size always give the same image.
  for (std::size_t i = 0x200; i < size; ++i) s[i] = static_cast<char>(gen());
  s[0] = 'M';
  s[1] = 'Z';
  PutLeAt(s, 0x3C, 0x80, 4);
  // The explicit length keeps the embedded zeros; without it the string would end after "PE" and
  // the replace would shift everything behind it.
  s.replace(0x80, 4, std::string("PE\0\0", 4));
  PutLeAt(s, 0x84, 0x8664, 2);                        // machine: x64
  PutLeAt(s, 0x86, 1, 2);                             // one section
  PutLeAt(s, 0x94, 240, 2);                           // size of the optional header
  PutLeAt(s, 0x96, 0x22, 2);                          // executable, large addresses
  PutLeAt(s, kOptionalHeader, 0x20B, 2);              // PE32+
  PutLeAt(s, kOptionalHeader + 16, 0x1000, 4);        // entry point
  PutLeAt(s, kOptionalHeader + 28, 0x1, 4);           // image base 0x140000000
  PutLeAt(s, kOptionalHeader + 32, 0x1000, 4);        // section alignment
  PutLeAt(s, kOptionalHeader + 36, 0x200, 4);         // file alignment
  PutLeAt(s, kOptionalHeader + 48, 6, 2);             // subsystem version 6
  const std::uint32_t section = static_cast<std::uint32_t>(size - 0x200);
  // One page for the headers plus the section rounded up to pages: a 0x200-byte section gives
  // 0x2000.
  PutLeAt(s, kOptionalHeader + 56, 0x1000 + (section + 0xFFF) / 0x1000 * 0x1000, 4);  // size of image
  PutLeAt(s, kOptionalHeader + 60, 0x200, 4);         // size of headers
  PutLeAt(s, kChecksumAt, 0x1234, 4);                 // as a linker may leave it
  PutLeAt(s, kOptionalHeader + 68, 2, 2);             // GUI
  PutLeAt(s, kOptionalHeader + 108, 16, 4);           // 16 data directories
  const std::size_t table = kOptionalHeader + 240;
  s.replace(table, 8, std::string(".text\0\0\0", 8));
  PutLeAt(s, table + 8, section, 4);
  PutLeAt(s, table + 12, 0x1000, 4);
  PutLeAt(s, table + 16, section, 4);
  PutLeAt(s, table + 20, 0x200, 4);
  PutLeAt(s, table + 36, 0x60000020, 4);              // code, execute, read
  return s;
}

// The directory entry holds a file offset, not a memory address, so it takes the size before the
// table is appended. SignImage zeroes the entry and the checksum before signing, so these edits
// leave the bytes it signed unchanged.
std::string WithCertificateTable(std::string file, const std::string& table) {
  PutLeAt(file, kCertEntryAt, static_cast<std::uint32_t>(file.size()), 4);
  PutLeAt(file, kCertEntryAt + 4, static_cast<std::uint32_t>(table.size()), 4);
  PutLeAt(file, kChecksumAt, 0xC0FFEE, 4);
  return file + table;
}

namespace {
// The order n of P-256.
const BIGNUM* Order() {
  // Built once and kept until the process ends. Callers share it, so they copy it before changing
  // it.
  static BIGNUM* n = [] {
    BIGNUM* v = nullptr;
    BN_hex2bn(&v, "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    return v;
  }();
  return n;
}

// A DER signature as r || s with s <= n / 2.
std::string RawLowS(const unsigned char* der, std::size_t derLen) {
  // d2i_ECDSA_SIG advances the pointer it is given, hence the copy.
  const unsigned char* p = der;
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)),
                                                            ECDSA_SIG_free);
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  if (sig) ECDSA_SIG_get0(sig.get(), &r, &s);
  unsigned char rs[64];
  // DER drops leading zeros, so both numbers are padded back to 32 bytes. r and s belong to sig
  // and must not be freed here.
  if (!sig || BN_bn2binpad(r, rs, 32) != 32 || BN_bn2binpad(s, rs + 32, 32) != 32) {
    ADD_FAILURE() << "cannot decode the signature";
    return {};
  }
  std::string raw(reinterpret_cast<const char*>(rs), sizeof rs);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> half(BN_dup(Order()), BN_free);
  BN_rshift1(half.get(), half.get());
  // With a small order of 13, half is 6: s = 9 is replaced by 4, while s = 6 stays.
  return BN_cmp(s, half.get()) > 0 ? Twin(raw) : raw;
}
}  // namespace

std::string SignImage(const std::string& image, EVP_PKEY* key, const Trailer& t) {
  std::string masked = image;
  // Anything shorter than 0x130 bytes has no complete certificate entry and is signed unmasked.
  if (masked.size() >= kCertEntryAt + 8) {
    PutLeAt(masked, kChecksumAt, 0, 4);
    PutLeAt(masked, kCertEntryAt, 0, 4);
    PutLeAt(masked, kCertEntryAt + 4, 0, 4);
  }
  const std::string fields = TrailerFields(t);
  const std::string rs = SignMessage(masked + fields, key);
  if (rs.empty()) return {};
  // The caller's image goes out with its own checksum and entry; only the signed copy was masked.
  return image + fields + rs;
}

std::string SignMessage(const std::string& message, EVP_PKEY* key) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t derLen = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &derLen, nullptr, 0) != 1) {
    ADD_FAILURE() << "cannot sign";
    return {};
  }
  std::vector<unsigned char> der(derLen);
  // The first call gave only an upper bound. This one sets derLen to the real length, which can be
  // shorter than the buffer.
  if (EVP_DigestSign(ctx.get(), der.data(), &derLen, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    ADD_FAILURE() << "cannot sign";
    return {};
  }
  return RawLowS(der.data(), derLen);
}

// If (r, s) verifies, so does (r, n - s), and applying this twice restores the input. It needs all
// 64 bytes of rs.
std::string Twin(const std::string& rs) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> s(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()) + 32, 32, nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> twin(BN_new(), BN_free);
  unsigned char out[32];
  if (!s || !twin || !BN_sub(twin.get(), Order(), s.get()) || BN_bn2binpad(twin.get(), out, 32) != 32) {
    ADD_FAILURE() << "cannot make the twin";
    return rs;
  }
  return rs.substr(0, 32) + std::string(reinterpret_cast<const char*>(out), 32);
}

std::string Sha256(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 0x7F from giving a negative index.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

std::string KeyIdOf(EVP_PKEY* key) {
  const auto point = PublicPoint(key);
  return Hex(Sha256(std::string(point.begin(), point.end())).substr(0, 8));
}

std::string SealDocument(const std::string& text, const std::string& exe, EVP_PKEY* key, const Seal& seal) {
  // The signature covers the text, the zero byte and the four lines with their line ends. Empty
  // seal fields are computed from exe and key, while set ones are used as given, so a test can
  // sign a false size, hash or key id.
  const std::string signedPart = text + std::string(1, '\0') + "FORMAT " + seal.format + "\r\n" + "SIZE " +
                                 (seal.size.empty() ? std::to_string(exe.size()) : seal.size) + "\r\n" +
                                 "SHA256 " + (seal.sha256.empty() ? Hex(Sha256(exe)) : seal.sha256) + "\r\n" +
                                 "KEY " + (seal.keyId.empty() ? KeyIdOf(key) : seal.keyId) + "\r\n";
  return signedPart + "SIGNATURE " + Hex(SignMessage(signedPart, key)) + "\r\n";
}

std::string CertificateTable(std::size_t content, char fill) {
  std::string der = "\x30";
  // DER lengths below 0x80 take one byte; longer ones need a prefix. 300 is written as 82 01 2C,
  // and two length bytes reach up to 65535.
  if (content < 0x80) {
    der += static_cast<char>(content);
  } else if (content < 0x100) {
    der += "\x81";
    der += static_cast<char>(content);
  } else {
    der += "\x82";
    der += static_cast<char>(content >> 8);
    der += static_cast<char>(content & 0xFF);
  }
  der += std::string(content, fill);
  std::string table;
  // Adds the 8-byte header and rounds up to 8: content 10 makes 12 bytes of DER and a table of 24.
  // The length field counts the padding too.
  const std::size_t padded = (8 + der.size() + 7) / 8 * 8;
  PutLe(table, static_cast<std::uint32_t>(padded), 4);
  PutLe(table, 0x0200, 2);  // revision 2.0
  PutLe(table, 0x0002, 2);  // PKCS#7 signed data
  table += der;
  table.resize(padded, '\0');
  return table;
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that was ended by a signal or could not be started gives -1, which no exit code can
  // equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file reads as an empty string, just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string FreshDir(const std::string& name) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running side by side apart. Within one process, a second
  // call with the same name wipes the first directory.
  const fs::path dir = fs::path(::testing::TempDir()) / ("zemro2_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace testing_keys
