// Fuzzes the publisher's seal on the version document and the check's
// decision on it. Whatever the input, only the genuine document's exact
// bytes may pass the seal, and nothing else may offer an update.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/update_fuzz.h"
#include "update/SignedDocument.h"
#include "update/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Release& genuine = fuzz::Genuine();
  const std::string document(reinterpret_cast<const char*>(data), size);
  const update::DocumentSeal seal = update::CheckDocumentSeal(document, genuine.keys);
  const bool exact = document == genuine.document;
  if ((seal.check == update::DocumentCheck::Ok) != exact) std::abort();

  const std::vector<std::string> before = {"ListVersion"};
  const update::CheckOutcome out = update::JudgeVersionDocument(before, document, genuine.keys, 1);
  if (!exact && (out.state.offered || out.announce || out.state.file || out.state.listVersion != before))
    std::abort();
  if (exact && !out.state.offered) std::abort();
  return 0;
}
