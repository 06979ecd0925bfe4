#include "update/Download.h"

#include "update/Crc32.h"

namespace update {

DownloadVerdict JudgeDownload(std::optional<std::uint32_t> fileCrc,
                              const std::vector<std::string>& listVersion,
                              const std::function<SignatureCheck()>& checkSignature) {
  if (!fileCrc || listVersion.empty() || CrcText(*fileCrc) != listVersion[0]) return DownloadVerdict::NotWhole;
  return checkSignature() == SignatureCheck::Ok ? DownloadVerdict::Install : DownloadVerdict::NotSigned;
}

std::string BackupName(std::int32_t runningVersion) {
  return "ZEMRO2_V" + std::to_string(runningVersion) + ".exe";
}

std::string QuotedPath(const std::string& path) { return "\"" + path + "\""; }

std::string HandOverCommand(const std::string& backupPath) {
  return QuotedPath(backupPath) + " " + kUpdateArgument;
}

}  // namespace update
