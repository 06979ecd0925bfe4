// Where the session's layout is read from, and the commands that tell it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

#include "platform/evdev/SessionKeyboard.h"

namespace {

using namespace plat::evdev;

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/zemro2-session-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string Put(const std::string& name, const std::string& text) const {
    std::ofstream(path + "/" + name) << text;
    return path + "/" + name;
  }
};

plat::desktop::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SessionKeyboard, TheTestFileThenTheDesktop) {
  Folder f;
  f.Put("kxkbrc", "[Layout]\nLayoutList=de,us\nUse=true\n");
  const auto kde = Env({{"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_CONFIG_HOME", f.path}});
  DevicePaths paths;
  EXPECT_EQ(SessionKeyboardConfig(kde, paths).layouts, (std::vector<std::string>{"de", "us"})) << "KDE's layouts";
  paths.keyboardConfig = f.Put("keyboard", "XKBLAYOUT=fr\n");
  EXPECT_EQ(SessionKeyboardConfig(kde, paths).layouts, std::vector<std::string>{"fr"}) << "the test's file first";
  paths.keyboardConfig = f.Put("broken", "nothing known\n");
  EXPECT_EQ(SessionKeyboardConfig(kde, paths).layouts, std::vector<std::string>{"us"}) << "US when unreadable";
}

TEST(SessionKeyboard, CommandOutput) {
  EXPECT_EQ(CommandOutput({"printf", "%s\\n", "two words"}, 5000), std::optional<std::string>("two words\n"));
  EXPECT_EQ(CommandOutput({"false"}, 5000), std::nullopt) << "a failing command";
  EXPECT_EQ(CommandOutput({"/nonexistent/zemro2-none"}, 5000), std::nullopt) << "a missing command";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(CommandOutput({"sleep", "10"}, 200), std::nullopt) << "one that takes too long";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "is not waited for";
}

}  // namespace
