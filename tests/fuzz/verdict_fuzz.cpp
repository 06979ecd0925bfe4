// Fuzzes the verdict on a downloaded file against the publisher's genuine
// version document: the size, CRC, SHA-256 and the file's own signature.
// Only the exact file that the document names may be installed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/SimFiles.h"
#include "tests/fuzz/update_fuzz.h"
#include "update/Download.h"
#include "update/Signature.h"
#include "update/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Release& genuine = fuzz::Genuine();
  static const update::OfferState offer =
      update::JudgeVersionDocument({"ListVersion"}, genuine.document, genuine.keys, 1).state;
  if (!offer.offered) std::abort();

  const std::string path = "C:\\ZEMRO2\\version";
  sim::SimFiles files;
  files.files[path].assign(reinterpret_cast<const char*>(data), size);
  const update::DownloadVerdict verdict = update::JudgeDownload(
      update::ReadFileFacts(files, path), offer.listVersion, offer.file,
      [&](std::int32_t offered) { return update::VerifyUpdateFile(files, path, 1, genuine.keys, offered); });
  const bool exact = files.files[path] == genuine.exe;
  // The file's own signature, read whatever the document says, so that its
  // parser meets every input too. The checksum and the certificate table
  // entry are outside the signature by design (Authenticode writes them
  // later): only the document's SHA-256 pins the exact file.
  update::VerifyUpdateFile(files, path, 1, genuine.keys);
  if ((verdict == update::DownloadVerdict::Install) != exact) std::abort();
  return 0;
}
