// An update executable signed with a throwaway key, for the download tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/TestKeys.h"

namespace apptest {

struct SignedFile {
  std::string bytes;
  std::vector<std::uint8_t> publicKey;
  std::shared_ptr<EVP_PKEY> key;

  // Signs a small PE file that carries `text` as `version`, with a new key
  // or with the key of `sameKey`.
  static SignedFile Make(const std::string& text, std::int32_t version,
                         const SignedFile* sameKey = nullptr) {
    SignedFile f;
    f.key = sameKey ? sameKey->key
                    : std::shared_ptr<EVP_PKEY>(testing_keys::NewP256Key().release(), EVP_PKEY_free);
    testing_keys::Trailer trailer;
    trailer.version = version;
    f.bytes = testing_keys::SignImage(testing_keys::PeImage(1024) + text, f.key.get(), trailer);
    f.publicKey = testing_keys::PublicPoint(f.key.get());
    return f;
  }
};

}  // namespace apptest
