// Checks a signed update file with the Windows build's verification (CNG),
// to see the system's crypto at work, under Wine or on Windows:
//
//   sigcheck_win FILE RUNNING_VERSION [PUBLIC_KEY_HEX]
//
// PUBLIC_KEY_HEX is the 65-byte uncompressed point; without it the key the
// build was made with is used. Prints the file's CRC line and the verdict;
// exit status 0 only for Ok.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "update/Crc32.h"
#include "update/Signature.h"

namespace {

// Just enough of a file system for reading one file.
class StdioFiles : public plat::FileSystem {
 public:
  std::optional<std::string> ReadAll(const plat::AnsiString&) override { return std::nullopt; }
  void ReplaceAtomically(const plat::AnsiString&, const std::string&) override {
    throw plat::Exception("read only");
  }
  bool CanReplace(const plat::AnsiString&) override { return false; }
  std::unique_ptr<plat::OutStream> Create(const plat::AnsiString&) override { throw plat::Exception("read only"); }
  std::unique_ptr<plat::InStream> OpenRead(const plat::AnsiString& path) override {
    FILE* f = std::fopen(path.c_str(), "rb");
    return f ? std::make_unique<In>(f) : nullptr;
  }
  bool Exists(const plat::AnsiString&) override { return false; }
  bool Delete(const plat::AnsiString&) override { return false; }
  bool Rename(const plat::AnsiString&, const plat::AnsiString&) override { return false; }
  bool RenameReplacing(const plat::AnsiString&, const plat::AnsiString&) override { return false; }
  bool Copy(const plat::AnsiString&, const plat::AnsiString&) override { return false; }

 private:
  class In : public plat::InStream {
   public:
    explicit In(FILE* f) : f_(f) {}
    ~In() override { std::fclose(f_); }
    std::size_t Read(void* buffer, std::size_t size) override {
      const std::size_t n = std::fread(buffer, 1, size, f_);
      if (n == 0 && std::ferror(f_)) throw plat::Exception("read error");
      return n;
    }

   private:
    FILE* f_;
  };
};

bool ParseHex(const std::string& hex, std::vector<std::uint8_t>& out) {
  if (hex.size() % 2) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (*end) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sigcheck_win FILE RUNNING_VERSION [PUBLIC_KEY_HEX]\n");
    return 2;
  }
  update::PublicKeys keys = update::PublisherKeys();
  if (argc > 3) {
    keys.assign(1, {});
    if (!ParseHex(argv[3], keys[0])) {
      std::fprintf(stderr, "sigcheck_win: the key is not hexadecimal\n");
      return 2;
    }
  }
  StdioFiles files;
  const auto crc = update::FileCrc32(files, argv[1]);
  std::printf("crc %s\n", crc ? update::CrcText(*crc).c_str() : "unreadable");
  const auto verdict = update::VerifyUpdateFile(files, argv[1], std::atoi(argv[2]), keys);
  std::printf("signature %s\n", update::SignatureCheckName(verdict));
  return verdict == update::SignatureCheck::Ok ? 0 : 1;
}
