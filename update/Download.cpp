/*
 * Reads a downloaded file once for its size, CRC-32 and SHA-256, then judges those facts in order:
 * transfer, offer, and last the signature through a callback. The remaining functions build the
 * backup's name and the hand-over's command line.
 */
#include "update/Download.h"

#include "update/Crc32.h"

namespace update {

std::optional<FileFacts> ReadFileFacts(plat::FileSystem& files, const plat::AnsiString& path) {
  FileFacts facts;
  std::uint32_t crc = 0xFFFFFFFFu;
  plat::crypto::Sha256 hash;
  const bool read = ReadBlocks(files, path, [&](const std::uint8_t* data, std::size_t size) {
    crc = Crc32Update(crc, data, size);
    hash.Update(data, size);
    facts.size += size;
  });
  // A failed read may come after some blocks, so the partly filled facts are dropped.
  if (!read) return std::nullopt;
  facts.crc = ~crc;
  facts.sha256 = hash.Finish();
  return facts;
}

DownloadVerdict JudgeDownload(const std::optional<FileFacts>& facts,
                              const std::vector<std::string>& listVersion,
                              const std::optional<OfferedFile>& offered,
                              const std::function<SignatureCheck(std::int32_t offeredVersion)>& checkSignature) {
  // The empty check must precede index 0. The comparison is exact: a CRC line in lower case gives
  // NotWhole.
  if (!facts || listVersion.empty() || CrcText(facts->crc) != listVersion[0]) return DownloadVerdict::NotWhole;
  if (!offered || facts->size != offered->size || facts->sha256 != offered->sha256)
    return DownloadVerdict::NotOffered;
  return checkSignature(offered->version) == SignatureCheck::Ok ? DownloadVerdict::Install
                                                                : DownloadVerdict::NotSigned;
}

std::string BackupName(std::int32_t runningVersion) {
  return "ZEMRO2_V" + std::to_string(runningVersion) + ".exe";
}

std::string QuotedPath(const std::string& path) { return "\"" + path + "\""; }

std::string HandOverCommand(const std::string& backupPath) {
  return QuotedPath(backupPath) + " " + kUpdateArgument;
}

}  // namespace update
