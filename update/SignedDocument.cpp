/*
 * Splits a version document at its first NUL, parses the seal behind it and checks the seal's
 * signature with the one key it names. One position runs through the Field calls, so they must
 * stay in the order of the seal's lines. The sealed size and hash reach the caller only after the
 * signature has verified; every other outcome leaves them zero.
 */
#include "update/SignedDocument.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/Types.h"
#include "update/UpdateLimits.h"

namespace update {
namespace {

constexpr char kEol[] = "\r\n";
constexpr char kSignatureField[] = "SIGNATURE";

// Reads "NAME value\r\n" at `at`; the value when the line is there, and
// moves `at` past it.
std::optional<std::string> Field(const std::string& doc, std::size_t& at, const char* name) {
  const std::size_t nameSize = std::strlen(name);
  // `at` never passes the end of doc, since it only moves behind a CR LF that was found; compare
  // would throw beyond it. A mismatch leaves `at` where it was.
  if (doc.compare(at, nameSize, name) != 0 || at + nameSize >= doc.size() || doc[at + nameSize] != ' ')
    return std::nullopt;
  const std::size_t value = at + nameSize + 1;
  const std::size_t end = doc.find(kEol, value);
  if (end == std::string::npos) return std::nullopt;
  // With "SIZE 12\r\n" at 0, value is 5, end is 7 and `at` becomes 9.
  at = end + 2;
  return doc.substr(value, end - value);
}

// Exactly N bytes written as upper-case hexadecimal digits.
template <std::size_t N>
bool HexBytes(const std::string& text, std::array<std::uint8_t, N>& out) {
  // The length check keeps the indexing below in range: 2 * i + 1 is at most 2 * N - 1.
  if (text.size() != 2 * N) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = digit(text[2 * i]);
    const int lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// A positive decimal number without leading zeros, up to the download's
// bound: the only sizes a download can have.
std::optional<std::uint64_t> Size(const std::string& text) {
  // Ten digits stay below 10^10, so the sum cannot overflow 64 bits before it meets the bound.
  // Refusing a leading 0 also rules out a size of zero.
  if (text.empty() || text.size() > 10 || text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > kMaxDownloadBytes) return std::nullopt;
  return value;
}

}  // namespace

DocumentSeal CheckDocumentSeal(const std::string& document, const PublicKeys& keys) {
  DocumentSeal result;
  if (keys.empty()) {
    result.check = DocumentCheck::NoKey;
    return result;
  }
  const std::size_t nul = document.find('\0');
  if (nul == std::string::npos) {
    result.check = DocumentCheck::Unsigned;
    return result;
  }

  // Set ahead of the parsing, so that each early return up to the key lookup reports Malformed.
  result.check = DocumentCheck::Malformed;
  std::size_t at = nul + 1;
  const auto format = Field(document, at, "FORMAT");
  const auto size = Field(document, at, "SIZE");
  const auto sha256 = Field(document, at, "SHA256");
  const auto keyId = Field(document, at, "KEY");
  // Taken between KEY and SIGNATURE: the hash must end right after the KEY line's CR LF.
  const std::size_t signedEnd = at;
  const auto signatureText = Field(document, at, kSignatureField);
  plat::crypto::P256Signature signature{};
  SealedFile file;
  // Each optional is tested before it is read. The last condition refuses bytes after the
  // SIGNATURE line.
  if (!format || *format != "1" || !sha256 || !HexBytes(*sha256, file.sha256) || !keyId || !signatureText ||
      !HexBytes(*signatureText, signature) || at != document.size())
    return result;
  const auto sizeValue = size ? Size(*size) : std::nullopt;
  if (!sizeValue) return result;
  file.size = *sizeValue;

  try {
    const PublicKey* key = nullptr;
    for (const auto& k : keys)
      if (KeyId(k) == *keyId) key = &k;
    if (!key) {
      result.check = DocumentCheck::UnknownKey;
      return result;
    }
    plat::crypto::Sha256 hash;
    hash.Update(document.data(), signedEnd);
    if (!SignedBy(hash.Finish(), signature, *key)) {
      result.check = DocumentCheck::BadSignature;
      return result;
    }
  } catch (const plat::Exception&) {
    // Hashing for the key id, hashing the document and verifying all lie inside the try, so a
    // plat::Exception from them becomes a result.
    result.check = DocumentCheck::CryptoError;
    return result;
  }
  result.check = DocumentCheck::Ok;
  result.file = file;
  return result;
}

const char* DocumentCheckName(DocumentCheck check) {
  switch (check) {
    case DocumentCheck::Ok: return "Ok";
    case DocumentCheck::NoKey: return "NoKey";
    case DocumentCheck::Unsigned: return "Unsigned";
    case DocumentCheck::Malformed: return "Malformed";
    case DocumentCheck::UnknownKey: return "UnknownKey";
    case DocumentCheck::BadSignature: return "BadSignature";
    case DocumentCheck::CryptoError: return "CryptoError";
  }
  return "?";
}

}  // namespace update
