// The verdict on a downloaded update, and the names and command lines of the
// hand-over that installs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/Signature.h"

namespace update {

enum class DownloadVerdict {
  Install,
  NotWhole,   // unreadable, or its CRC-32 is not the document's CRC line
  NotSigned,  // whole, but the publisher's signature does not check out
};

// `fileCrc`: the download's CRC-32, nothing when it could not be read.
// `listVersion`: the CRC line at index 0, as the version check left it.
// The CRC line travels with the file over plain HTTP, so it proves only that
// the transfer is whole; `checkSignature` proves where the file comes from
// and that it is newer than this program. It runs only for a whole file.
DownloadVerdict JudgeDownload(std::optional<std::uint32_t> fileCrc,
                              const std::vector<std::string>& listVersion,
                              const std::function<SignatureCheck()>& checkSignature);

// The files of an update, in the program's folder.
inline constexpr char kExeName[] = "ZEMRO2.exe";
inline constexpr char kDownloadName[] = "version";
// The first argument that starts the hand-over run.
inline constexpr char kUpdateArgument[] = "UPDATE";

// "ZEMRO2_V<version>.exe": the copy of the running program that is kept,
// and that runs the hand-over.
std::string BackupName(std::int32_t runningVersion);
// A program's path in quotes, as a command line of its own.
std::string QuotedPath(const std::string& path);
// The backup started for the hand-over run: its path in quotes, a blank and
// the argument.
std::string HandOverCommand(const std::string& backupPath);

}  // namespace update
