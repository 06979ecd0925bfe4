#include "update/Offer.h"

#include "update/UpdateLimits.h"
#include "update/VersionDoc.h"

namespace update {

Offer ReadOffer(const std::vector<std::string>& lines, std::int32_t runningVersion) {
  Offer offer;
  offer.listVersion = lines;
  if (lines.size() < 4 || lines[0] != kProductWord) return offer;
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
  constexpr char kEllipsis = '\x85';  // "…" in code page 1251
  constexpr std::size_t first = 1;
  std::string text;
  std::size_t budget = kMaxNotesBytes;
  const std::size_t count = listVersion.size() > first ? listVersion.size() - first : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == kMaxNoteLines - 1 && count > kMaxNoteLines) {
      text += kEllipsis;
      text += '\n';
      break;
    }
    const std::string& line = listVersion[first + i];
    if (line.size() > budget) {
      text.append(line, 0, budget);
      text += kEllipsis;
      text += '\n';
      break;
    }
    text += line;
    text += '\n';
    budget -= line.size();
  }
  return text;
}

}  // namespace update
