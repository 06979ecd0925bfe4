// The publisher's signature on the version document.
//
// A signed document is the text that every ZEMRO2 reads (the product word,
// the version, the CRC line and the notes), a NUL byte, and the seal: five
// lines, each ended by CR LF and in this order,
//
//   FORMAT 1
//   SIZE <the served ZEMRO2.exe's size in bytes, decimal>
//   SHA256 <its SHA-256, 64 upper-case hexadecimal digits>
//   KEY <the signing key's KeyId>
//   SIGNATURE <ECDSA P-256 r || s, 128 upper-case hexadecimal digits>
//
// The signature covers every byte before the SIGNATURE line: the text, the
// NUL and the first four seal lines. A NUL ends the text for the line
// splitting (SplitLines), so a program that knows nothing of the seal reads
// the same lines as before and never shows the seal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Crypto.h"
#include "update/Publisher.h"

namespace update {

// What the seal says of the file that the document offers.
struct SealedFile {
  std::uint64_t size = 0;
  plat::crypto::Sha256Digest sha256{};
};

enum class DocumentCheck {
  Ok,
  NoKey,         // the build holds no publisher key
  Unsigned,      // no seal: no NUL byte after the text
  Malformed,     // a seal, but not five well-formed lines in order and
                 // nothing after them (a cut document too)
  UnknownKey,    // signed by a key that this build does not pin
  BadSignature,  // the text or the seal changed, a forged or a high-S signature
  CryptoError,   // the system's crypto could not make the check
};

struct DocumentSeal {
  DocumentCheck check = DocumentCheck::Unsigned;
  SealedFile file;  // meaningful only when check is Ok
};

// Checks the seal of a whole version document, as it came from the server,
// against the keys that the build pins.
DocumentSeal CheckDocumentSeal(const std::string& document, const PublicKeys& keys);

// The enumerator's name, for diagnostics.
const char* DocumentCheckName(DocumentCheck check);

}  // namespace update
