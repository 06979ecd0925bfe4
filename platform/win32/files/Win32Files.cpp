// Files through the wide Windows functions. Paths arrive in UTF-8 and are
// converted here, so a folder named in any script works on a system of any
// language, and paths beyond the classic 259 characters work too.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "lib/codepage/CodePage.h"
#include "platform/SystemFiles.h"
#include "platform/win32/Handles.h"
#include "platform/win32/files/Text.h"

namespace plat {
namespace {

using win::FilePath;
using win::UniqueFile;

std::string Reason() { return win::SystemErrorText(::GetLastError()); }

bool WriteFully(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
  return path.substr(0, slash);
}

// A name beside `path` that no other running instance uses.
std::string TempBeside(const std::string& path) {
  return path + "." + std::to_string(::GetCurrentProcessId()) + ".new";
}

class Win32Out : public OutStream {
 public:
  Win32Out(UniqueFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  void Write(const void* data, std::size_t size) override {
    if (!WriteFully(file_.Get(), static_cast<const char*>(data), size))
      throw Exception("Cannot write to file \"" + codepage::Utf8ToCp1251(path_) + "\". " + Reason());
  }

 private:
  UniqueFile file_;
  std::string path_;
};

class Win32In : public InStream {
 public:
  explicit Win32In(UniqueFile file) : file_(std::move(file)) {}
  std::size_t Read(void* buffer, std::size_t size) override {
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(file_.Get(), buffer, want, &got, nullptr)) throw Exception("Read error. " + Reason());
    return got;
  }

 private:
  UniqueFile file_;
};

class Win32Files : public FileSystem {
 public:
  std::optional<std::string> ReadAll(const AnsiString& path) override {
    UniqueFile file(::CreateFileW(FilePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31))
      bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
      if (got == 0) break;
      bytes.append(buffer, got);
    }
    return bytes;
  }

  void ReplaceAtomically(const AnsiString& path, const std::string& bytes) override {
    const std::wstring target = FilePath(path);
    // Windows refuses to replace a read-only file, but not every file
    // system under it does; the answer must match CanReplace everywhere.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
      throw Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
    const std::wstring temp = FilePath(TempBeside(path));
    bool ok;
    {
      UniqueFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) throw Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
      // On disk before the rename, or a crash could leave an empty file in
      // the old one's place.
      ok = WriteFully(file.Get(), bytes.data(), bytes.size()) && ::FlushFileBuffers(file.Get());
    }
    ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
      ::DeleteFileW(temp.c_str());
      throw Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
    }
  }

  bool CanReplace(const AnsiString& path) override {
    const std::wstring target = FilePath(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
      // Being replaced takes the right to delete the old file; opening for
      // that changes nothing on disk.
      UniqueFile old(::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!old) return false;
    }
    // The folder must take a new file: try one that vanishes when closed.
    std::string folder = FolderOf(path);
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const std::string probe = folder + "~zemro2." + std::to_string(::GetCurrentProcessId()) + ".probe";
    UniqueFile file(::CreateFileW(FilePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return static_cast<bool>(file);
  }

  std::unique_ptr<OutStream> Create(const AnsiString& path) override {
    UniqueFile file(::CreateFileW(FilePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw Exception("Cannot create file \"" + codepage::Utf8ToCp1251(path) + "\". " + Reason());
    return std::make_unique<Win32Out>(std::move(file), path);
  }

  std::unique_ptr<InStream> OpenRead(const AnsiString& path) override {
    UniqueFile file(::CreateFileW(FilePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32In>(std::move(file));
  }

  bool Exists(const AnsiString& path) override {
    const DWORD attributes = ::GetFileAttributesW(FilePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool Delete(const AnsiString& path) override { return ::DeleteFileW(FilePath(path).c_str()) != 0; }

  bool Rename(const AnsiString& from, const AnsiString& to) override {
    return ::MoveFileW(FilePath(from).c_str(), FilePath(to).c_str()) != 0;
  }

  bool RenameReplacing(const AnsiString& from, const AnsiString& to) override {
    return ::MoveFileExW(FilePath(from).c_str(), FilePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool Copy(const AnsiString& from, const AnsiString& to) override {
    return ::CopyFileW(FilePath(from).c_str(), FilePath(to).c_str(), FALSE) != 0;
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateSystemFileSystem() { return std::make_unique<Win32Files>(); }

std::vector<std::string> ConsoleArguments(int, char**) {
  ::SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(win::NarrowUtf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace plat
