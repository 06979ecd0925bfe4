#include "platform/sim/SimFiles.h"
#include "lib/codepage/CodePage.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

class SimOut : public plat::OutStream {
 public:
  explicit SimOut(std::string& target) : target_(target) {}
  void Write(const void* data, std::size_t size) override {
    target_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& target_;
};

class SimIn : public plat::InStream {
 public:
  SimIn(SimFiles& fs, std::string bytes, bool failHalfWay)
      : fs_(fs), bytes_(std::move(bytes)), failAt_(failHalfWay ? bytes_.size() / 2 : fs.failAt) {
    ++fs_.openStreams;
  }
  ~SimIn() override { --fs_.openStreams; }
  std::size_t Read(void* buffer, std::size_t size) override {
    ++fs_.reads;
    fs_.smallestRequest = std::min(fs_.smallestRequest, size);
    fs_.largestRequest = std::max(fs_.largestRequest, size);
    std::size_t n = std::min(size, bytes_.size() - pos_);
    if (fs_.readChunk) n = std::min(n, fs_.readChunk);
    if (failAt_ != std::string::npos && pos_ + n > failAt_) {
      throw plat::Exception("Read error");
    }
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  SimFiles& fs_;
  std::string bytes_;
  std::size_t pos_ = 0;
  std::size_t failAt_;
};

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool SimFiles::Writable(const std::string& path) const {
  return readOnly.count(path) == 0 && readOnly.count(Folder(path)) == 0;
}

std::optional<std::string> SimFiles::ReadAll(const plat::AnsiString& path) {
  auto it = files.find(path);
  if (it == files.end() || failRead.count(path)) return std::nullopt;
  return it->second;
}

bool SimFiles::CanReplace(const plat::AnsiString& path) { return Writable(path); }

void SimFiles::ReplaceAtomically(const plat::AnsiString& path, const std::string& bytes) {
  ++replaceCount;
  if (!Writable(path) || replaceCount == replacesBeforeFailure) {
    throw plat::Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
  }
  ++writeOps;
  files[path] = bytes;
}

std::unique_ptr<plat::OutStream> SimFiles::Create(const plat::AnsiString& path) {
  if (!Writable(path) || failCreate.count(path)) {
    throw plat::Exception("Cannot create file \"" + codepage::Utf8ToCp1251(path) + "\"");
  }
  ++writeOps;
  files[path].clear();
  return std::make_unique<SimOut>(files[path]);
}

std::unique_ptr<plat::InStream> SimFiles::OpenRead(const plat::AnsiString& path) {
  auto it = files.find(path);
  if (it == files.end()) return nullptr;
  return std::make_unique<SimIn>(*this, it->second, failRead.count(path) != 0);
}

bool SimFiles::Exists(const plat::AnsiString& path) { return files.count(path) != 0; }

bool SimFiles::Delete(const plat::AnsiString& path) {
  if (!Writable(path) || !files.count(path)) return false;
  ++writeOps;
  files.erase(path);
  return true;
}

bool SimFiles::Rename(const plat::AnsiString& from, const plat::AnsiString& to) {
  if (files.count(to)) return false;
  return RenameReplacing(from, to);
}

bool SimFiles::RenameReplacing(const plat::AnsiString& from, const plat::AnsiString& to) {
  if (!files.count(from) || !Writable(from) || !Writable(to)) return false;
  ++writeOps;
  std::string bytes = std::move(files[from]);
  files.erase(from);
  files[to] = std::move(bytes);
  return true;
}

bool SimFiles::Copy(const plat::AnsiString& from, const plat::AnsiString& to) {
  if (!files.count(from) || !Writable(to)) return false;
  ++writeOps;
  files[to] = files[from];
  return true;
}

}  // namespace sim
