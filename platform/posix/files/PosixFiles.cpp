// Files on a POSIX system, for the native tools and tests.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "lib/codepage/CodePage.h"
#include "platform/SystemFiles.h"

namespace plat {
namespace {

// Closes the descriptor it owns.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A symbolic link is replaced through: the file it points to gets the new
// content, and the link stays.
std::string Target(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string target(real);
      ::free(real);
      return target;
    }
  }
  return path;
}

class PosixOut : public OutStream {
 public:
  PosixOut(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void Write(const void* data, std::size_t size) override {
    if (!WriteFully(fd_.Get(), static_cast<const char*>(data), size)) {
      throw Exception("Cannot write to file \"" + codepage::Utf8ToCp1251(path_) + "\"");
    }
  }

 private:
  Fd fd_;
  std::string path_;
};

class PosixIn : public InStream {
 public:
  explicit PosixIn(int fd) : fd_(fd) {}
  std::size_t Read(void* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.Get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw Exception("Read error");
    }
  }

 private:
  Fd fd_;
};

class PosixFiles : public FileSystem {
 public:
  std::optional<std::string> ReadAll(const AnsiString& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  void ReplaceAtomically(const AnsiString& path, const std::string& bytes) override {
    const std::string target = Target(path);
    const std::string folder = Folder(target);
    std::string temp = target + ".XXXXXX";
    Fd fd(::mkstemp(&temp[0]));
    if (!fd.Valid()) throw Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
    bool ok = WriteFully(fd.Get(), bytes.data(), bytes.size());
    // The new file keeps the old one's permissions; a new one gets what
    // the user's umask allows.
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ok = ok && ::fchmod(fd.Get(), mode) == 0;
    // On disk before the rename, or a crash could leave an empty file in
    // the old one's place.
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = ::close(fd.Release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
      ::unlink(temp.c_str());
      throw Exception("Unable to write to " + codepage::Utf8ToCp1251(path));
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
  }

  bool CanReplace(const AnsiString& path) override {
    const std::string target = Target(path);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
      // A file without any write permission is read-only, even for root,
      // as the read-only attribute is on Windows.
      if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        return false;
      }
    }
    return ::access(Folder(target).c_str(), W_OK | X_OK) == 0;
  }

  std::unique_ptr<OutStream> Create(const AnsiString& path) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw Exception("Cannot create file \"" + codepage::Utf8ToCp1251(path) + "\"");
    return std::make_unique<PosixOut>(fd, path);
  }

  std::unique_ptr<InStream> OpenRead(const AnsiString& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixIn>(fd);
  }

  bool Exists(const AnsiString& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  bool Delete(const AnsiString& path) override { return ::unlink(path.c_str()) == 0; }

  bool Rename(const AnsiString& from, const AnsiString& to) override {
    // link() refuses an existing target, which rename() would replace.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    if (errno == EEXIST) return false;
    // Links are not possible everywhere (some file systems); fall back.
    if (Exists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool RenameReplacing(const AnsiString& from, const AnsiString& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool Copy(const AnsiString& from, const AnsiString& to) override {
    const std::optional<std::string> bytes = ReadAll(from);
    if (!bytes) return false;
    Fd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid()) return false;
    bool ok = WriteFully(fd.Get(), bytes->data(), bytes->size());
    return ::close(fd.Release()) == 0 && ok;
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateSystemFileSystem() { return std::make_unique<PosixFiles>(); }

std::vector<std::string> ConsoleArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace plat
