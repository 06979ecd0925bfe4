// The desktop backend's pieces that meet the system: the session's
// folders, the single-instance lock and the command starter.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/InstanceFiles.h"
#include "platform/linux/Starter.h"
#include "platform/linux/Session.h"

namespace plat::desktop {
namespace {

EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The remedy that the notice names follows the desktop, which
// XDG_CURRENT_DESKTOP lists with colons and in any case; the way that
// works without a tray is named everywhere.
TEST(NoTrayHostNotice, NamesTheRemedyOfTheUsersDesktop) {
  const struct {
    std::optional<std::string> desktop;
    bool gnome;
  } cases[] = {{"GNOME", true}, {"ubuntu:GNOME", true}, {"gnome", true}, {"GNOME-Flashback:GNOME", true},
               {"KDE", false}, {"sway", false}, {"GNOME-Classic-Lookalike", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    const std::string text = NoTrayHostNotice(
        c.desktop ? Env({{"XDG_CURRENT_DESKTOP", *c.desktop}}) : Env({}));
    SCOPED_TRACE(c.desktop.value_or("(unset)"));
    EXPECT_EQ(text.rfind("Значок ZEMRO2 не виден", 0), 0u);
    EXPECT_EQ(text.find("AppIndicator") != std::string::npos, c.gnome);
    EXPECT_EQ(text.find("waybar") != std::string::npos, !c.gnome);
    EXPECT_NE(text.find("повторный запуск ZEMRO2"), std::string::npos);
  }
}

TEST(Session, Folders) {
  EXPECT_EQ(ConfigFolder(Env({{"XDG_CONFIG_HOME", "/cfg/"}, {"HOME", "/home/u"}})), "/cfg/zemro2");
  // Relative or empty XDG paths are to be ignored.
  EXPECT_EQ(ConfigFolder(Env({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}})), "/home/u/.config/zemro2");
  EXPECT_EQ(ConfigFolder(Env({{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}})), "/home/u/.config/zemro2");
  EXPECT_EQ(ConfigFolder(Env({{"HOME", "/"}})), "/.config/zemro2");
  EXPECT_EQ(ConfigFolder(Env({})), "");
  EXPECT_EQ(RuntimeFolder(Env({{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/u"}})), "/run/user/1000");
  EXPECT_EQ(RuntimeFolder(Env({{"HOME", "/home/u"}})), "/home/u/.config/zemro2");
}

TEST(Session, Wayland) {
  EXPECT_TRUE(IsWaylandSession(Env({{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}})));
  EXPECT_TRUE(IsWaylandSession(Env({{"WAYLAND_DISPLAY", "wayland-0"}})));
  EXPECT_FALSE(IsWaylandSession(Env({{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}})));
  EXPECT_FALSE(IsWaylandSession(Env({{"DISPLAY", ":0"}})));
}

TEST(Session, PlainWindowWanted) {
  const struct {
    std::optional<std::string> value;
    bool plain;
  } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars;
    if (c.value) vars["ZEMRO2_PLAIN_WINDOW"] = *c.value;
    EXPECT_EQ(PlainWindowWanted(Env(vars)), c.plain) << (c.value ? *c.value : "unset");
  }
}

// A folder of its own under the test's temporary folder.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zemro2-x11-unit-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

using MakeFoldersTest = TempFolder;

TEST_F(MakeFoldersTest, MakesTheMissingOnesPrivate) {
  const std::string path = dir + "/a/b/zemro2";
  EXPECT_TRUE(MakeFolders(path));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeFolders(path)) << "an existing folder is fine";
  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(MakeFolders(dir + "/file/zemro2"));
}

using InstanceTest = TempFolder;

// Two InstanceFiles on one folder behave as two programs: the lock belongs
// to the open file, not to the process.
TEST_F(InstanceTest, OneHolderAtATime) {
  InstanceFiles first(dir), second(dir);
  EXPECT_EQ(second.Find("ZEMRO2_x"), 0);
  const auto mark = first.Add("ZEMRO2_x");
  EXPECT_NE(mark, 0);
  EXPECT_EQ(first.Find("ZEMRO2_x"), mark);
  EXPECT_NE(second.Find("ZEMRO2_x"), 0);
  EXPECT_EQ(second.Add("ZEMRO2_x"), 0);
  EXPECT_EQ(second.Find("ZEMRO2_other"), 0);
  first.Delete(mark);
  EXPECT_EQ(second.Find("ZEMRO2_x"), 0);
  EXPECT_NE(second.Add("ZEMRO2_x"), 0);
}

TEST_F(InstanceTest, AKilledHolderLocksNobodyOut) {
  const pid_t child = ::fork();
  if (child == 0) {
    InstanceFiles holder(dir);
    holder.Add("ZEMRO2_x");
    ::pause();
    ::_exit(0);
  }
  InstanceFiles other(dir);
  for (int i = 0; i < 500 && other.Find("ZEMRO2_x") == 0; ++i) ::usleep(10000);
  ASSERT_NE(other.Find("ZEMRO2_x"), 0) << "the child took the mark";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(other.Find("ZEMRO2_x"), 0);
  EXPECT_NE(other.Add("ZEMRO2_x"), 0);
}

TEST_F(InstanceTest, TheGuardWaitsForTheOtherStart) {
  InstanceFiles first(dir), second(dir);
  auto held = first.Guard("ZEMRO2_guard");
  std::thread release([&] {
    ::usleep(100000);
    held.reset();
  });
  const auto t0 = std::chrono::steady_clock::now();
  auto mine = second.Guard("ZEMRO2_guard");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  release.join();
}

// A second start knocks at the running instance's door: the request
// arrives and the asker is told so; what is no request of ours is turned
// away, and a door that is gone answers nobody.
TEST_F(InstanceTest, TheDoorTakesTheRequestsItKnows) {
  InstanceFiles running(dir), second(dir);
  EXPECT_FALSE(second.Ask("ZEMRO2_door", "setup")) << "no instance, no door";
  std::ofstream(dir + "/ZEMRO2_door.door") << "left by an instance that crashed";
  auto door = running.OpenDoor("ZEMRO2_door");
  ASSERT_NE(door, nullptr);
  struct stat st;
  ASSERT_EQ(::stat((dir + "/ZEMRO2_door.door").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its owner may knock";

  const struct {
    std::string request;
    bool taken;
  } cases[] = {{"setup", true}, {"Setup", false}, {"set up", false}, {std::string(33, 'a'), false},
               {std::string(32, 'a'), true}, {"", false}};
  for (const auto& c : cases) {
    bool answered = false;
    std::thread asker([&] { answered = second.Ask("ZEMRO2_door", c.request); });
    pollfd knock{door->Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&knock, 1, 5000), 1) << c.request;
    const std::optional<std::string> got = door->Take();
    asker.join();
    EXPECT_EQ(got.has_value(), c.taken) << c.request;
    if (got) {
      EXPECT_EQ(*got, c.request);
    }
    EXPECT_EQ(answered, c.taken) << c.request;
  }
  door.reset();
  EXPECT_NE(::access((dir + "/ZEMRO2_door.door").c_str(), F_OK), 0) << "the door goes with the instance";
  EXPECT_FALSE(second.Ask("ZEMRO2_door", "setup"));
  EXPECT_EQ(InstanceFiles(dir + "/" + std::string(120, 'x')).OpenDoor("ZEMRO2_door"), nullptr)
      << "a path too long for a socket gives no door";
}

using StarterTest = TempFolder;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The marker program writes down what it was started with.
TEST_F(StarterTest, StartsDetachedAndReapsTheEnded) {
  int watchedFd = -1;
  std::function<void()> ready;
  Starter starter([&](int fd, std::function<void()> onReady) { watchedFd = fd, ready = std::move(onReady); },
                    [&](int fd) {
                      EXPECT_EQ(fd, watchedFd);
                      watchedFd = -1;
                    });
  // A descriptor of ours without close-on-exec must not reach the child,
  // nor a signal that we ignore or block.
  const int leak = ::open("/dev/null", O_RDONLY);
  ::signal(SIGHUP, SIG_IGN);
  sigset_t hup;
  ::sigemptyset(&hup);
  ::sigaddset(&hup, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &hup, nullptr);
  const std::string out = dir + "/out";
  const bool started = starter.Start(std::string(ZEMRO2_MARKER) + " '" + out + "' \"two words\" x");
  ::sigprocmask(SIG_UNBLOCK, &hup, nullptr);
  ::signal(SIGHUP, SIG_DFL);
  ::close(leak);
  ASSERT_TRUE(started);
  EXPECT_EQ(starter.Running(), 1u);
  ASSERT_GE(watchedFd, 0);
  pollfd p{watchedFd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the started command ends";
  ready();
  EXPECT_EQ(starter.Running(), 0u);
  EXPECT_EQ(watchedFd, -1);
  EXPECT_EQ(Slurp(out),
            "arg=two words\narg=x\nstdin=/dev/null\nfds=0,1,2\nown-session=1\nblocked=0\nhandled=\n");
}

TEST_F(StarterTest, RefusesWhatCannotStart) {
  Starter starter(nullptr, nullptr);
  EXPECT_FALSE(starter.Start(""));
  EXPECT_FALSE(starter.Start("'unclosed"));
  EXPECT_FALSE(starter.Start("/no/such/program --x"));
  EXPECT_EQ(starter.Running(), 0u);
}

}  // namespace
}  // namespace plat::desktop
