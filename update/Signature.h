// Publisher signatures on update executables.
//
// A signed executable is the program's image followed by a trailer; the
// trailer names the product and the version and carries an ECDSA P-256
// signature over the image and those fields. An Authenticode certificate
// table may follow the trailer: the signature leaves out what Authenticode
// signing adds and changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace update {

// The publisher's public key as an uncompressed P-256 point (65 bytes,
// 0x04 || X || Y); empty when the build has none, in which case every
// update is refused.
const std::vector<std::uint8_t>& PublisherKey();

enum class SignatureCheck {
  Ok,
  NoKey,           // the build holds no publisher key
  Unreadable,      // the file cannot be read
  NoTrailer,       // no trailer, a malformed one, no PE file, or data after
                   // the certificate table
  WrongProduct,
  NotNewer,        // signed version not greater than the running one
  BadSignature,    // tampered file, or signed with another key
  CryptoError,     // the system's crypto could not make the check (no P-256
                   // support, or it refused the key)
};

// Checks the downloaded file against the key. `runningVersion` is
// ProgramVersion. Only Ok lets a file be run; every other result is a
// mismatch. The file is read in blocks, never held whole.
SignatureCheck VerifyUpdateFile(plat::FileSystem& files, const plat::AnsiString& path,
                                std::int32_t runningVersion,
                                const std::vector<std::uint8_t>& publicKey);

// The enumerator's name, for diagnostics.
const char* SignatureCheckName(SignatureCheck check);

}  // namespace update
