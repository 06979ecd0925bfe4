// cmake/pubkey.cmake decodes the publisher's PEM into the compiled-in point;
// run it the way the build does and compare with OpenSSL's own reading.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/TestKeys.h"

namespace {

using testing_keys::ReadFile;
using testing_keys::RunCommand;

// The bytes on the line that defines `macro` in a generated header, each
// group in braces as one key (the whole line as one when it has none).
std::vector<std::vector<std::uint8_t>> MacroKeys(const std::string& header, const std::string& macro) {
  std::vector<std::vector<std::uint8_t>> keys;
  const auto at = header.find("#define " + macro + " ");
  if (at == std::string::npos) return keys;
  const std::string line = header.substr(at, header.find('\n', at) - at);
  const std::regex group(line.find('{') == std::string::npos ? "(.+)" : "\\{([^}]*)\\}");
  const std::regex hex("0x([0-9a-fA-F]{2})");
  for (auto g = std::sregex_iterator(line.begin(), line.end(), group); g != std::sregex_iterator(); ++g) {
    const std::string text = (*g)[1].str();
    std::vector<std::uint8_t> bytes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
    if (!bytes.empty()) keys.push_back(bytes);
  }
  return keys;
}

TEST(BuildKey, PemBecomesTheUncompressedPoint) {
  const std::string dir = testing_keys::FreshDir("buildkey");
  auto p256 = testing_keys::NewP256Key();
  auto next = testing_keys::NewP256Key();
  auto p384 = testing_keys::Pkey(EVP_EC_gen("P-384"));
  ASSERT_TRUE(p256 && next && p384);
  testing_keys::WritePem(p256.get(), dir + "/public.pem", false);
  testing_keys::WritePem(next.get(), dir + "/next.pem", false);
  testing_keys::WritePem(p256.get(), dir + "/private.pem", true);
  testing_keys::WritePem(p384.get(), dir + "/p384.pem", false);
  testing_keys::WriteFile(dir + "/garbage.pem", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n");

  const auto current = testing_keys::PublicPoint(p256.get());
  const auto nextPoint = testing_keys::PublicPoint(next.get());
  using Keys = std::vector<std::vector<std::uint8_t>>;
  const struct {
    const char* name;
    std::string pem;   // empty: no key
    std::string next;  // ZEMRO2_UPDATE_NEXT_PUBKEYS
    bool accepted;
    Keys keys;         // every key the build pins, the current one first
  } cases[] = {
      {"P-256 public key", dir + "/public.pem", "", true, {current}},
      {"no key", "", "", true, {}},
      {"private key", dir + "/private.pem", "", false, {}},
      {"P-384 key", dir + "/p384.pem", "", false, {}},
      {"not base64", dir + "/garbage.pem", "", false, {}},
      {"missing file", dir + "/none.pem", "", false, {}},
      // Key rotation: the current key and the next one.
      {"current and next key", dir + "/public.pem", dir + "/next.pem", true, {current, nextPoint}},
      {"a next key without a current one", "", dir + "/next.pem", false, {}},
      {"the current key again as the next", dir + "/public.pem", dir + "/public.pem", false, {}},
      {"a private key as the next", dir + "/public.pem", dir + "/private.pem", false, {}},
  };
  for (const auto& c : cases) {
    const std::string gen = dir + "/gen";
    const int status = RunCommand("cmake '-DZEMRO2_UPDATE_PUBKEY=" + c.pem + "' '-DZEMRO2_UPDATE_NEXT_PUBKEYS=" +
                                  c.next + "' '-DGEN_DIR=" + gen + "' -P '" + ZEMRO2_SOURCE_DIR +
                                  "/cmake/pubkey.cmake' >'" + dir + "/log' 2>&1");
    if (!c.accepted) {
      EXPECT_NE(status, 0) << c.name;
      continue;
    }
    ASSERT_EQ(status, 0) << c.name << ": " << ReadFile(dir + "/log");
    const std::string header = ReadFile(gen + "/zemro2_pubkey.h");
    ASSERT_NE(header.find("ZEMRO2_UPDATE_PUBKEY_BYTES"), std::string::npos) << c.name;
    EXPECT_EQ(MacroKeys(header, "ZEMRO2_UPDATE_PUBKEY_BYTES"), c.keys.empty() ? Keys{} : Keys{c.keys[0]})
        << c.name << ": the current key";
    EXPECT_EQ(MacroKeys(header, "ZEMRO2_UPDATE_PUBKEY_LIST"), c.keys) << c.name << ": every pinned key";
  }
}

}  // namespace
