// An in-memory file system that can be told to fail.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/Files.h"

namespace sim {

class SimFiles : public plat::FileSystem {
 public:
  std::map<std::string, std::string> files;  // full path -> bytes
  // Paths (or folders, with a trailing backslash) that take no writes.
  std::set<std::string> readOnly;
  // Paths whose Create fails.
  std::set<std::string> failCreate;
  // Paths that cannot be read: ReadAll gives nothing, streams fail half way.
  std::set<std::string> failRead;
  // Paths whose reading runs out of memory: opening them throws
  // std::bad_alloc, as a buffer that cannot be had would.
  std::set<std::string> outOfMemory;
  // Read streams, as a real disk or network share may behave: each Read
  // hands out at most readChunk bytes (0: as many as asked), and one that
  // would pass failAt throws (npos: never).
  std::size_t readChunk = 0;
  std::size_t failAt = std::string::npos;
  // What the code under test asked of read streams.
  std::size_t reads = 0;
  std::size_t smallestRequest = std::string::npos;
  std::size_t largestRequest = 0;
  int openStreams = 0;
  // Counts down replacements; the one that reaches 0 fails (disk full).
  int replacesBeforeFailure = -1;
  int replaceCount = 0;
  int writeOps = 0;  // every change made to the file system

  bool Has(const std::string& path) const { return files.count(path) != 0; }
  const std::string& At(const std::string& path) const { return files.at(path); }

  std::optional<std::string> ReadAll(const plat::AnsiString& path) override;
  void ReplaceAtomically(const plat::AnsiString& path, const std::string& bytes) override;
  bool CanReplace(const plat::AnsiString& path) override;
  std::unique_ptr<plat::OutStream> Create(const plat::AnsiString& path) override;
  std::unique_ptr<plat::InStream> OpenRead(const plat::AnsiString& path) override;
  bool Exists(const plat::AnsiString& path) override;
  bool Delete(const plat::AnsiString& path) override;
  bool Rename(const plat::AnsiString& from, const plat::AnsiString& to) override;
  bool RenameReplacing(const plat::AnsiString& from, const plat::AnsiString& to) override;
  bool Copy(const plat::AnsiString& from, const plat::AnsiString& to) override;

 private:
  bool Writable(const std::string& path) const;
};

}  // namespace sim
