// The POSIX file system under the native tools: the safe replacement above
// all, since a user's key map goes through it.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SystemFiles.h"

namespace {

struct PosixFiles : ::testing::Test {
  std::unique_ptr<plat::FileSystem> files = plat::CreateSystemFileSystem();
  std::string dir;

  void SetUp() override {
    const char* tmp = ::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zemro2-posixfiles-XXXXXX";
    ASSERT_NE(::mkdtemp(&name[0]), nullptr);
    dir = name;
  }
  void TearDown() override {
    for (const std::string& f : List()) ::unlink((dir + "/" + f).c_str());
    ::rmdir(dir.c_str());
  }
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    return names;
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
  mode_t Mode(const std::string& path) const {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
};

TEST_F(PosixFiles, ReplaceAtomicallyCreatesAndReplacesWithNothingLeftBeside) {
  const std::string path = Path("ZEMRO2.ini");
  EXPECT_FALSE(files->ReadAll(path).has_value());
  EXPECT_TRUE(files->CanReplace(path));
  files->ReplaceAtomically(path, "[A]\r\nk=1\r\n");
  EXPECT_EQ(files->ReadAll(path), std::optional<std::string>("[A]\r\nk=1\r\n"));
  ::chmod(path.c_str(), 0640);
  files->ReplaceAtomically(path, std::string("\0x", 2));
  EXPECT_EQ(files->ReadAll(path), std::optional<std::string>(std::string("\0x", 2)));
  EXPECT_EQ(Mode(path), 0640u);  // the user's permissions stay
  EXPECT_EQ(List(), std::vector<std::string>{"ZEMRO2.ini"});
}

TEST_F(PosixFiles, ReplacingThroughALinkKeepsTheLink) {
  const std::string target = Path("real.ini"), link = Path("ZEMRO2.ini");
  files->ReplaceAtomically(target, "old");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  files->ReplaceAtomically(link, "new");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(files->ReadAll(target), std::optional<std::string>("new"));
}

TEST_F(PosixFiles, WhatCannotBeReplaced) {
  const std::string path = Path("ZEMRO2.ini");
  files->ReplaceAtomically(path, "keep");
  ::chmod(path.c_str(), 0444);
  EXPECT_FALSE(files->CanReplace(path));  // read-only, even for root
  EXPECT_FALSE(files->CanReplace(dir));   // a folder
  EXPECT_FALSE(files->CanReplace(dir + "/no/such/folder/ZEMRO2.ini"));
  EXPECT_THROW(files->ReplaceAtomically(dir + "/no/such/folder/ZEMRO2.ini", "x"), plat::Exception);
  EXPECT_FALSE(files->ReadAll(dir).has_value());  // a folder is no file
  EXPECT_EQ(files->ReadAll(path), std::optional<std::string>("keep"));
}

TEST_F(PosixFiles, RenameRefusesAnExistingTarget) {
  const std::string a = Path("a"), b = Path("b");
  files->ReplaceAtomically(a, "A");
  files->ReplaceAtomically(b, "B");
  EXPECT_FALSE(files->Rename(a, b));
  EXPECT_EQ(files->ReadAll(b), std::optional<std::string>("B"));
  EXPECT_TRUE(files->RenameReplacing(a, b));
  EXPECT_EQ(files->ReadAll(b), std::optional<std::string>("A"));
  EXPECT_FALSE(files->Exists(a));
  EXPECT_TRUE(files->Rename(b, a));
  EXPECT_TRUE(files->Copy(a, b));
  EXPECT_EQ(files->ReadAll(b), std::optional<std::string>("A"));
  EXPECT_TRUE(files->Delete(b));
  EXPECT_FALSE(files->Delete(b));
}

TEST_F(PosixFiles, StreamsWriteAndReadEveryByte) {
  const std::string path = Path("version");
  {
    auto out = files->Create(path);
    out->Write("abc", 3);
    out->Write("def", 3);
  }
  auto in = files->OpenRead(path);
  ASSERT_TRUE(in);
  char buffer[16];
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(files->OpenRead(Path("none")), nullptr);
  EXPECT_THROW(files->Create(dir + "/no/such/folder/x"), plat::Exception);
}

}  // namespace
