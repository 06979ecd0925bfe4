/*
 * Makes the keys, signed images and scratch files that the signature tests work on. SignImage lays
 * out the trailer through TrailerFields, signs image and fields together with OpenSSL and appends
 * the raw signature. The public half of a key comes out as the 65-byte point that the update check
 * takes, either from memory or from a PEM file. Small helpers run shell commands and move whole
 * files in and out of strings.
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
#include <sstream>

namespace testing_keys {
namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

// Lowest byte first: the value 88 in 2 bytes is 58 00. At most 4 bytes, as a shift by 32 would be
// undefined.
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
  std::vector<std::uint8_t> point(65);
  std::size_t len = 0;
  // A null key is allowed and gives an empty vector, so PublicPointFromPem can pass on a failed
  // PEM read.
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
  const int ok = privateHalf ? PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_PUBKEY(f.get(), key);
  ASSERT_EQ(ok, 1);
}

std::string TrailerFields(const Trailer& t) {
  std::string out = t.magic;
  // Cuts or pads to exactly 8 bytes, which keeps the later fields at fixed offsets: format 8, size
  // 10, product 12, version 20, 24 bytes in all.
  out.resize(8, '\0');
  PutLe(out, t.format, 2);
  PutLe(out, t.size, 2);
  std::string product = t.product;
  product.resize(8, '\0');
  out += product;
  PutLe(out, static_cast<std::uint32_t>(t.version), 4);
  return out;
}

std::string SignImage(const std::string& image, EVP_PKEY* key, const Trailer& t) {
  const std::string message = image + TrailerFields(t);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t derLen = 0;
  // The call without a buffer yields an upper bound for the DER length; the second call sets
  // derLen to the real one.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &derLen, nullptr, 0) != 1) {
    ADD_FAILURE() << "cannot sign";
    return {};
  }
  std::vector<unsigned char> der(derLen);
  if (EVP_DigestSign(ctx.get(), der.data(), &derLen, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    ADD_FAILURE() << "cannot sign";
    return {};
  }
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)),
                                                            ECDSA_SIG_free);
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  // DER drops leading zeros, so r and s vary in length; BN_bn2binpad fills each up to 32 bytes.
  unsigned char rs[64];
  if (!sig || BN_bn2binpad(r, rs, 32) != 32 || BN_bn2binpad(s, rs + 32, 32) != 32) {
    ADD_FAILURE() << "cannot decode the signature";
    return {};
  }
  return message + std::string(reinterpret_cast<const char*>(rs), sizeof rs);
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  // -1 stands for a command that did not exit normally, so it cannot be taken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string and no failure; the caller's comparison has
// to notice.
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
  // The process id keeps test runs in parallel apart; leftovers under a reused id are removed
  // first.
  const fs::path dir = fs::path(::testing::TempDir()) / ("zemro2_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace testing_keys
