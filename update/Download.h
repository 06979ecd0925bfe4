// The verdict on a downloaded update, and the names and command lines of the
// hand-over that installs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "platform/Files.h"
#include "update/Signature.h"

namespace update {

enum class DownloadVerdict {
  Install,
  NotWhole,    // unreadable, or its CRC-32 is not the document's CRC line
  NotOffered,  // not the file that the signed document offers: another size
               // or SHA-256, or no signed document at all
  NotSigned,   // the offered bytes, but the publisher's signature on the file
               // itself does not check out
};

// The download's size, CRC-32 and SHA-256, from one pass in 8192-byte
// blocks; nothing when it cannot be read to its end.
struct FileFacts {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  plat::crypto::Sha256Digest sha256{};
};
std::optional<FileFacts> ReadFileFacts(plat::FileSystem& files, const plat::AnsiString& path);

// What the signed version document offers: the version and the exact file.
struct OfferedFile {
  std::int32_t version = 0;
  std::uint64_t size = 0;
  plat::crypto::Sha256Digest sha256{};
};

// `facts`: the download's, nothing when it could not be read.
// `listVersion`: the CRC line at index 0, as the version check left it.
// `offered`: what the signed document offers.
// The CRC line proves the transfer whole; the size and SHA-256 that the
// publisher signed into the document make it exactly the published file,
// Authenticode certificate table and all. `checkSignature` gets the offered
// version and proves, once more, the file's own signature: it is defence in
// depth, and the hand-over run, which has no document, relies on it alone.
// It runs only for the offered file.
DownloadVerdict JudgeDownload(const std::optional<FileFacts>& facts,
                              const std::vector<std::string>& listVersion,
                              const std::optional<OfferedFile>& offered,
                              const std::function<SignatureCheck(std::int32_t offeredVersion)>& checkSignature);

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
