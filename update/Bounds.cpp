#include "update/Bounds.h"

#include <algorithm>

#include "update/UpdateLimits.h"

namespace update {
namespace {
constexpr char kEllipsis = '\x85';  // "…" in code page 1251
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

std::string NotesText(const std::vector<std::string>& lines, std::size_t first) {
  std::string text;
  std::size_t budget = kMaxNotesBytes;
  const std::size_t count = lines.size() > first ? lines.size() - first : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == kMaxNoteLines - 1 && count > kMaxNoteLines) {
      text += kEllipsis;
      text += '\n';
      break;
    }
    const std::string& line = lines[first + i];
    if (line.size() > budget) {
      text.append(line, 0, budget);
      text += kEllipsis;
      text += '\n';
      break;
    }
    text += line;
    text += '\n';
    budget -= line.size();
  }
  return text;
}

}  // namespace update
