/*
 * Parses the version document's lines into an offer, and joins the notes into one text.
 */
#include "update/Offer.h"

#include "update/VersionDoc.h"

namespace update {

Offer ReadOffer(const std::vector<std::string>& lines, std::int32_t runningVersion) {
  Offer offer;
  offer.listVersion = lines;
  if (lines.size() < 4 || lines[0] != kProductWord) return offer;
  // Lines leave the front one at a time: an unreadable version stays at index 0, while a valid
  // document ends with its CRC line there.
  offer.listVersion.erase(offer.listVersion.begin());
  const auto version = StrToInt(lines[1]);
  if (!version) return offer;
  offer.listVersion.erase(offer.listVersion.begin());
  offer.valid = true;
  offer.version = *version;
  offer.newer = *version > runningVersion;
  offer.crcLine = lines[2];
  offer.notes.assign(lines.begin() + 3, lines.end());
  return offer;
}

std::string ReleaseNotes(const std::vector<std::string>& listVersion) {
  std::string notes;
  for (std::size_t i = 1; i < listVersion.size(); ++i) notes += listVersion[i] + "\n";
  return notes;
}

}  // namespace update
