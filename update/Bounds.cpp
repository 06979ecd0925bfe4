#include "update/Bounds.h"

#include <algorithm>
#include <string>


namespace update {
namespace {
constexpr std::size_t kReadBlock = 8192;
}  // namespace

void BoundedStream::Write(const void* data, std::size_t size) {
  if (size > limit_ - written_) {
    overflowed_ = true;
    throw plat::Exception("The answer is longer than " + std::to_string(limit_) + " bytes");
  }
  file_->Write(data, size);
  written_ += size;
}

std::optional<std::string> ReadAtMost(plat::FileSystem& files, const plat::AnsiString& path,
                                      std::size_t limit) {
  auto in = files.OpenRead(path);
  if (!in) return std::nullopt;
  std::string bytes;
  char block[kReadBlock];
  try {
    for (;;) {
      // One byte past the limit is enough to know that the file is too long.
      const std::size_t n = in->Read(block, std::min(sizeof block, limit + 1 - bytes.size()));
      if (n == 0) return bytes;
      if (n > limit - bytes.size()) return std::nullopt;
      bytes.append(block, n);
    }
  } catch (const plat::Exception&) {
    return std::nullopt;
  }
}

}  // namespace update
