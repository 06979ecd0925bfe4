// cmake/pubkey.cmake decodes the publisher's PEM into the compiled-in point;
// run it the way the build does and compare with OpenSSL's own reading.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/TestKeys.h"

namespace {

using testing_keys::ReadFile;
using testing_keys::RunCommand;

// The bytes of ZEMRO2_UPDATE_PUBKEY_BYTES in a generated header.
std::vector<std::uint8_t> HeaderBytes(const std::string& header) {
  std::vector<std::uint8_t> bytes;
  const auto at = header.find("ZEMRO2_UPDATE_PUBKEY_BYTES");
  if (at == std::string::npos) return bytes;
  const std::string rest = header.substr(at);
  const std::regex hex("0x([0-9a-fA-F]{2})");
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), hex); it != std::sregex_iterator(); ++it)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
  return bytes;
}

TEST(BuildKey, PemBecomesTheUncompressedPoint) {
  const std::string dir = testing_keys::FreshDir("buildkey");
  auto p256 = testing_keys::NewP256Key();
  auto p384 = testing_keys::Pkey(EVP_EC_gen("P-384"));
  ASSERT_TRUE(p256 && p384);
  testing_keys::WritePem(p256.get(), dir + "/public.pem", false);
  testing_keys::WritePem(p256.get(), dir + "/private.pem", true);
  testing_keys::WritePem(p384.get(), dir + "/p384.pem", false);
  testing_keys::WriteFile(dir + "/garbage.pem", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n");

  const struct {
    const char* name;
    std::string pem;  // empty: no key
    bool accepted;
    std::vector<std::uint8_t> point;
  } cases[] = {
      {"P-256 public key", dir + "/public.pem", true, testing_keys::PublicPoint(p256.get())},
      {"no key", "", true, {}},
      {"private key", dir + "/private.pem", false, {}},
      {"P-384 key", dir + "/p384.pem", false, {}},
      {"not base64", dir + "/garbage.pem", false, {}},
      {"missing file", dir + "/none.pem", false, {}},
  };
  for (const auto& c : cases) {
    const std::string gen = dir + "/gen";
    const int status = RunCommand("cmake '-DZEMRO2_UPDATE_PUBKEY=" + c.pem + "' '-DGEN_DIR=" + gen + "' -P '" +
                           ZEMRO2_SOURCE_DIR + "/cmake/pubkey.cmake' >'" + dir + "/log' 2>&1");
    if (!c.accepted) {
      EXPECT_NE(status, 0) << c.name;
      continue;
    }
    ASSERT_EQ(status, 0) << c.name << ": " << ReadFile(dir + "/log");
    const std::string header = ReadFile(gen + "/zemro2_pubkey.h");
    ASSERT_NE(header.find("ZEMRO2_UPDATE_PUBKEY_BYTES"), std::string::npos) << c.name;
    EXPECT_EQ(HeaderBytes(header), c.point) << c.name;
  }
}

}  // namespace
