// Publisher signatures on update executables.
//
// A signed executable is the program's image followed by a trailer; the
// trailer names the product and the version and carries an ECDSA P-256
// signature over the image and those fields. An Authenticode certificate
// table may follow the trailer: the signature leaves out what Authenticode
// signing adds and changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "update/Publisher.h"

namespace update {

enum class SignatureCheck {
  Ok,
  NoKey,           // the build holds no publisher key
  Unreadable,      // the file cannot be read
  NoTrailer,       // no trailer, a malformed one, or no PE file whose
                   // optional header holds the certificate table's entry
  BadCertificates, // the certificate table is not exactly one WIN_CERTIFICATE
                   // of PKCS#7 signed data, 8-aligned, of sane size and last
                   // in the file; or its entry is half empty
  WrongProduct,
  NotNewer,        // signed version not greater than the running one
  NotOffered,      // signed version is not the one the version document offers
  BadSignature,    // tampered file, signed with a key the build does not
                   // pin, or a high-S signature
  CryptoError,     // the system's crypto could not make the check (no P-256
                   // support, or it refused the key)
};

// Checks the downloaded file against the keys that the build pins; any of
// them may have signed it. `runningVersion` is ProgramVersion; when the
// file was offered by a signed version document, `offeredVersion` is the
// version it offered, and the signed version must be that one. Only Ok
// lets a file be run; every other result is a mismatch. The file is read
// in blocks, never held whole.
SignatureCheck VerifyUpdateFile(plat::FileSystem& files, const plat::AnsiString& path,
                                std::int32_t runningVersion, const PublicKeys& keys,
                                std::optional<std::int32_t> offeredVersion = std::nullopt);

// The enumerator's name, for diagnostics.
const char* SignatureCheckName(SignatureCheck check);

}  // namespace update
