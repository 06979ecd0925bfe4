// Bounded handling of what the update server sends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Files.h"

namespace update {

// A receive stream that takes at most `limit` bytes in all. The write that
// would pass the limit writes nothing and throws, so the file never grows
// past it; the HTTP client then ends the body and the transfer.
class BoundedStream : public plat::OutStream {
 public:
  BoundedStream(std::unique_ptr<plat::OutStream> file, std::uint64_t limit)
      : file_(std::move(file)), limit_(limit) {}
  void Write(const void* data, std::size_t size) override;
  // The body did not fit.
  bool Overflowed() const { return overflowed_; }

 private:
  std::unique_ptr<plat::OutStream> file_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  bool overflowed_ = false;
};

// The whole file when it holds at most `limit` bytes; nothing when it is
// longer, missing or unreadable. Never reads more than `limit` + 1 bytes.
std::optional<std::string> ReadAtMost(plat::FileSystem& files, const plat::AnsiString& path,
                                      std::size_t limit);

}  // namespace update
