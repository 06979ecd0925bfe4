// Files as the program uses them: whole paths in UTF-8, bytes, no current
// directory. A path shown in a message is converted with codepage::Utf8ToCp1251.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/Types.h"

namespace plat {

// A file open for writing, as the HTTP client's receive stream.
class OutStream {
 public:
  virtual ~OutStream() = default;
  // Writes all bytes or throws Exception.
  virtual void Write(const void* data, std::size_t size) = 0;
};

// A file open for reading, raw bytes.
class InStream {
 public:
  virtual ~InStream() = default;
  // Returns the number of bytes read, 0 at the end. Throws Exception on a
  // read error.
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole file, or nothing when it does not exist or cannot be read.
  virtual std::optional<std::string> ReadAll(const AnsiString& path) = 0;

  // Replaces the file with exactly these bytes in one step: the bytes go to
  // a new file beside it, which then takes the old one's place. Either the
  // old content or the new one is on disk afterwards, never a mix. Throws
  // Exception when the new content cannot be put in place.
  virtual void ReplaceAtomically(const AnsiString& path, const std::string& bytes) = 0;

  // True when a ReplaceAtomically of this path could succeed (the folder
  // takes new files and an existing file is not read-only).
  virtual bool CanReplace(const AnsiString& path) = 0;

  // Creates the file or truncates it, open for writing and not shared.
  // Throws Exception when it cannot.
  virtual std::unique_ptr<OutStream> Create(const AnsiString& path) = 0;

  // Opens an existing file for reading, sharing read and write. Returns
  // nullptr when it cannot.
  virtual std::unique_ptr<InStream> OpenRead(const AnsiString& path) = 0;

  virtual bool Exists(const AnsiString& path) = 0;
  // The results of these three are the caller's to look at or not.
  virtual bool Delete(const AnsiString& path) = 0;
  // Fails when `to` exists.
  virtual bool Rename(const AnsiString& from, const AnsiString& to) = 0;
  // Renames, replacing `to` in one step when it exists.
  virtual bool RenameReplacing(const AnsiString& from, const AnsiString& to) = 0;
  // Copies, replacing `to`.
  virtual bool Copy(const AnsiString& from, const AnsiString& to) = 0;
};

}  // namespace plat
