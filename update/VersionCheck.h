// The version check's decision on the one body that it judges: the final
// answer of its transfer. An offer stands only while the last document
// judged was signed by the publisher, well formed and newer than the
// running program; whatever else arrives withdraws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/Download.h"
#include "update/Publisher.h"

namespace update {

// What the program shows and keeps of the version check.
struct OfferState {
  // The CRC line and the notes of the last signed document (see Offer).
  std::vector<std::string> listVersion;
  // The exact file that the last signed, well-formed document names.
  std::optional<OfferedFile> file;
  // "Обновить" is shown.
  bool offered = false;
};

struct CheckOutcome {
  OfferState state;
  bool announce = false;  // the balloon: a newer version is offered
};

// `listVersion`: what ListVersion holds before; `document`: the body's
// bytes, none when it could not be read or was cut at its bound. The
// outcome depends on no earlier offer: a document whose seal fails, or no
// document, keeps `listVersion` and offers nothing, which withdraws any
// earlier offer, so that nothing the server wrote without the publisher's
// key reaches the user.
CheckOutcome JudgeVersionDocument(const std::vector<std::string>& listVersion,
                                  const std::optional<std::string>& document, const PublicKeys& keys,
                                  std::int32_t runningVersion);

}  // namespace update
