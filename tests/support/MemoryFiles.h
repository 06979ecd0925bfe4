// An in-memory FileSystem for tests of code that reads files in blocks. Its
// read streams can hand out fewer bytes than asked for and can be told to
// fail part-way, as a real disk or network share may.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/Files.h"

namespace testing_files {

class MemoryFiles : public plat::FileSystem {
 public:
  std::map<plat::AnsiString, std::string> files;
  // Each Read hands out at most this many bytes (0: as many as asked).
  std::size_t readChunk = 0;
  // A Read that would pass this offset throws instead (npos: never).
  std::size_t failAt = std::string::npos;
  // What the code under test asked for.
  std::size_t reads = 0;
  std::size_t smallestRequest = std::string::npos;
  std::size_t largestRequest = 0;
  int openStreams = 0;

  std::optional<std::string> ReadAll(const plat::AnsiString& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  void ReplaceAtomically(const plat::AnsiString& path, const std::string& bytes) override { files[path] = bytes; }
  bool CanReplace(const plat::AnsiString&) override { return true; }
  std::unique_ptr<plat::OutStream> Create(const plat::AnsiString& path) override {
    files[path].clear();
    return std::make_unique<Out>(files[path]);
  }
  std::unique_ptr<plat::InStream> OpenRead(const plat::AnsiString& path) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return std::make_unique<In>(*this, it->second);
  }
  bool Exists(const plat::AnsiString& path) override { return files.count(path) != 0; }
  bool Delete(const plat::AnsiString& path) override { return files.erase(path) != 0; }
  bool Rename(const plat::AnsiString& from, const plat::AnsiString& to) override {
    if (!files.count(from) || files.count(to)) return false;
    return RenameReplacing(from, to);
  }
  bool RenameReplacing(const plat::AnsiString& from, const plat::AnsiString& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return true;
  }
  bool Copy(const plat::AnsiString& from, const plat::AnsiString& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    return true;
  }

 private:
  class Out : public plat::OutStream {
   public:
    explicit Out(std::string& bytes) : bytes_(bytes) {}
    void Write(const void* data, std::size_t size) override {
      bytes_.append(static_cast<const char*>(data), size);
    }

   private:
    std::string& bytes_;
  };

  class In : public plat::InStream {
   public:
    In(MemoryFiles& fs, const std::string& bytes) : fs_(fs), bytes_(bytes) { ++fs_.openStreams; }
    ~In() override { --fs_.openStreams; }
    std::size_t Read(void* buffer, std::size_t size) override {
      ++fs_.reads;
      fs_.smallestRequest = std::min(fs_.smallestRequest, size);
      fs_.largestRequest = std::max(fs_.largestRequest, size);
      std::size_t n = std::min(size, bytes_.size() - pos_);
      if (fs_.readChunk) n = std::min(n, fs_.readChunk);
      if (fs_.failAt != std::string::npos && pos_ + n > fs_.failAt) throw plat::Exception("read error");
      std::memcpy(buffer, bytes_.data() + pos_, n);
      pos_ += n;
      return n;
    }

   private:
    MemoryFiles& fs_;
    const std::string& bytes_;
    std::size_t pos_ = 0;
  };
};

}  // namespace testing_files
