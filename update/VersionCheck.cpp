/*
 * Judges the body in stages, seal first and then the offer's lines, and returns at the first
 * failure with what the state holds so far.
 */
#include "update/VersionCheck.h"

#include "update/Offer.h"
#include "update/SignedDocument.h"
#include "update/VersionDoc.h"

namespace update {

CheckOutcome JudgeVersionDocument(const std::vector<std::string>& listVersion,
                                  const std::optional<std::string>& document, const PublicKeys& keys,
                                  std::int32_t runningVersion) {
  CheckOutcome out;
  out.state.listVersion = listVersion;
  if (!document) return out;
  const DocumentSeal seal = CheckDocumentSeal(*document, keys);
  if (seal.check != DocumentCheck::Ok) return out;
  // The publisher's words: the list takes them as every version check does.
  const Offer offer = ReadOffer(SplitLines(*document), runningVersion);
  // Stored before the validity test, so a signed but malformed document still replaces the list,
  // with no file and no offer.
  out.state.listVersion = offer.listVersion;
  if (!offer.valid) return out;
  // Recorded even when the version is not newer.
  out.state.file = OfferedFile{offer.version, seal.file.size, seal.file.sha256};
  out.state.offered = offer.newer;
  out.announce = offer.newer;
  return out;
}

}  // namespace update
