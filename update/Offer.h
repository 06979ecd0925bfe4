// What the version document offers, read from its lines: the offered
// version, whether it is newer than the running program, the CRC line and
// the release notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace update {

// The document's first line.
inline constexpr char kProductWord[] = "ZEMRO2";

struct Offer {
  // The product word, a version number, the CRC line and at least one line
  // of notes. Anything else offers nothing and changes nothing.
  bool valid = false;
  std::int32_t version = 0;
  bool newer = false;  // version > the running one
  std::string crcLine;
  std::vector<std::string> notes;
  // What the form keeps in ListVersion afterwards: the CRC line and the
  // notes of a valid document; of another, the lines as far as the reading
  // got (the product line goes once it has matched).
  std::vector<std::string> listVersion;
};

// `lines`: the document as SplitLines gives it (or, when the download file
// could not be read, what ListVersion held).
Offer ReadOffer(const std::vector<std::string>& lines, std::int32_t runningVersion);

// The release notes as the question shows them: the lines after the CRC line
// of ListVersion, each followed by a line break.
std::string ReleaseNotes(const std::vector<std::string>& listVersion);

}  // namespace update
