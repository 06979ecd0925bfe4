// The program in front on Wayland: the bookkeeping that the sources share,
// which source a desktop gets, and KWin's script over D-Bus against a
// stand-in of KWin's scripting object on a private bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/FrontNames.h"
#include "platform/linux/FrontOverDBus.h"
#include "platform/linux/WaylandFront.h"

namespace plat::desktop {
namespace {

using Names = std::vector<std::string>;

TEST(FrontNames, FollowsActivationAndClosing) {
  struct Step {
    const char* what;
    std::function<void(FrontNames&)> act;
    Names front, open;
  };
  const std::vector<Step> steps = {
      {"a window that is not active", [](auto& n) { n.Set(1, {"vlc"}, false); }, {}, {"vlc"}},
      {"activated", [](auto& n) { n.Set(1, {"vlc"}, true); }, {"vlc"}, {"vlc"}},
      {"another activated takes over", [](auto& n) { n.Set(2, {"org.kde.dolphin", "dolphin", ""}, true); },
       {"org.kde.dolphin", "dolphin"}, {"vlc", "org.kde.dolphin", "dolphin"}},
      {"the first's news leaves the front alone", [](auto& n) { n.Set(1, {"vlc"}, false); },
       {"org.kde.dolphin", "dolphin"}, {"vlc", "org.kde.dolphin", "dolphin"}},
      {"a second window of a program is listed once", [](auto& n) { n.Set(3, {"vlc", "vlc"}, false); },
       {"org.kde.dolphin", "dolphin"}, {"vlc", "org.kde.dolphin", "dolphin"}},
      {"the active one deactivated: none in front", [](auto& n) { n.Set(2, {"dolphin"}, false); }, {},
       {"vlc", "dolphin"}},
      {"the active one closed", [](auto& n) { n.Set(3, {"vlc"}, true), n.Remove(3); }, {}, {"vlc", "dolphin"}},
      {"an app id changed", [](auto& n) { n.Set(1, {"mpv"}, true); }, {"mpv"}, {"mpv", "dolphin"}},
  };
  FrontNames names;
  for (const auto& s : steps) {
    s.act(names);
    EXPECT_EQ(names.InFront(), s.front) << s.what;
    EXPECT_EQ(names.Open(), s.open) << s.what;
  }
}

TEST(WaylandFront, SourceByDesktop) {
  const std::vector<std::pair<std::optional<std::string>, WaylandFront>> cases = {
      {"KDE", WaylandFront::KWin},          {"GNOME", WaylandFront::GnomeShell},
      {"ubuntu:GNOME", WaylandFront::GnomeShell}, {"gnome", WaylandFront::GnomeShell},
      {"sway", WaylandFront::WlrootsList},   {"Hyprland", WaylandFront::WlrootsList},
      {"GNOME-Flashback:Unity", WaylandFront::WlrootsList}, {std::nullopt, WaylandFront::WlrootsList}};
  for (const auto& [desktop, kind] : cases) {
    EnvLookup env = [d = desktop](const char* name) {
      return std::string(name) == "XDG_CURRENT_DESKTOP" ? d : std::nullopt;
    };
    EXPECT_EQ(WaylandFrontFor(env), kind) << desktop.value_or("(unset)");
  }
}

TEST(GnomeFront, CommandForTheRunningShell) {
  const std::string legacy = std::string("gnome-extensions enable ") + kGnomeExtension;
  const std::string esm = std::string("gnome-extensions enable ") + kGnomeExtensionEsm;
  const std::string both = esm + " (GNOME Shell 45 and later) or " + legacy + " (GNOME Shell 42 to 44)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"42.9", legacy}, {"43.2", legacy}, {"44.10", legacy}, {"45.0", esm}, {"46.0", esm},
      {"48.4", esm},    {"49.alpha", esm}, {"100.1", esm},  {"", both},     {"unknown", both}};
  for (const auto& [version, command] : cases) EXPECT_EQ(GnomeEnableCommand(version), command) << version;
}

// KWin's org.kde.kwin.Scripting as far as the program uses it: records each
// call, answers loadScript with a script id; start reports the windows open
// now, as the script does first.
class FakeScripting : public QDBusVirtualObject {
 public:
  std::vector<std::pair<std::string, QVariantList>> calls;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.emplace_back(message.member().toStdString(), message.arguments());
    QVariantList answer;
    if (message.member() == "loadScript") answer = {QVariant(7)};
    if (message.member() == "unloadScript") answer = {QVariant(true)};
    connection.send(message.createReply(answer));
    if (message.member() == "start") {
      auto report = QDBusMessage::createMethodCall(kFrontService, kFrontPath, kFrontService, "Windows");
      report.setArguments({QString("vlc\nvlc\nvlc")});
      connection.send(report);
    }
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<std::string> Members() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.first);
    return out;
  }
};

bool Within(const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon_.waitForStarted(10000)) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(Within([&] { return daemon_.canReadLine(); })) << "the bus's address";
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    program_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "program"));
    kwin_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "kwin"));
    ASSERT_TRUE(program_->isConnected() && kwin_->isConnected());
    ASSERT_TRUE(kwin_->registerVirtualObject("/Scripting", &scripting_));
    ASSERT_TRUE(kwin_->registerService("org.kde.KWin"));
  }
  void TearDown() override {
    program_.reset();
    kwin_.reset();
    QDBusConnection::disconnectFromBus("program");
    QDBusConnection::disconnectFromBus("kwin");
    daemon_.kill();
    daemon_.waitForFinished(10000);
  }

  // What KWin's script does: a call to the program's object.
  void Call(const char* member, const QVariantList& args) {
    auto call = QDBusMessage::createMethodCall(kFrontService, kFrontPath, kFrontService, member);
    call.setArguments(args);
    kwin_->asyncCall(call);
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> program_, kwin_;
  FakeScripting scripting_;
};

TEST_F(PrivateBus, KWinScriptLoadedReportsAndUnloaded) {
  QTemporaryDir folder;
  std::string why;
  auto source = OpenKWinFront(*program_, folder.path().toStdString(), why);
  ASSERT_TRUE(source) << why;
  // Asked at once, as the editor does of a source opened for the question.
  EXPECT_EQ(source->Open(), Names{"vlc"});
  ASSERT_TRUE(Within([&] { return scripting_.Members().size() >= 3; })) << "the script loaded and run";
  // A stale copy of an earlier run goes first; then the script, run.
  EXPECT_EQ(scripting_.Members(), (Names{"unloadScript", "loadScript", "start"}));
  const auto& load = scripting_.calls[1].second;
  ASSERT_EQ(load.size(), 2);
  EXPECT_EQ(load[1].toString().toStdString(), kKWinScriptName);
  QFile script(load[0].toString());
  ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << "the script is where KWin was told";
  const std::string text = script.readAll().toStdString();
  EXPECT_EQ(text, KWinScript());
  for (const char* part : {"workspace.windowActivated", "workspace.clientActivated", kFrontService, kFrontPath})
    EXPECT_NE(text.find(part), std::string::npos) << part;

  EXPECT_TRUE(source->InFront().empty());
  // Another program of the session is not heard.
  auto other = QDBusMessage::createMethodCall(kFrontService, kFrontPath, kFrontService, "Front");
  other.setArguments({"evil", "evil", "evil"});
  QDBusConnection stranger = QDBusConnection::connectToBus(address_, "stranger");
  QDBusPendingCall refused = stranger.asyncCall(other);
  ASSERT_TRUE(Within([&] { return refused.isFinished(); }));
  EXPECT_EQ(refused.error().type(), QDBusError::AccessDenied);
  QDBusConnection::disconnectFromBus("stranger");
  EXPECT_TRUE(source->InFront().empty());
  Call("Front", {"org.kde.dolphin.desktop", "dolphin", "dolphin"});
  EXPECT_TRUE(Within([&] { return source->InFront() == Names{"org.kde.dolphin", "dolphin"}; }));
  Call("Windows", {"org.kde.dolphin\ndolphin\ndolphin\n\nvlc\nvlc\nvlc"});
  EXPECT_TRUE(Within([&] { return source->Open() == Names{"org.kde.dolphin", "dolphin", "vlc"}; }));
  // No window active any more.
  Call("Front", {"", "", ""});
  EXPECT_TRUE(Within([&] { return source->InFront().empty(); }));

  source.reset();
  EXPECT_TRUE(Within([&] { return scripting_.Members().back() == "unloadScript" && scripting_.calls.size() == 4; }));
  EXPECT_TRUE(Within([&] { return !kwin_->interface()->isServiceRegistered(kFrontService).value(); }))
      << "the bus name is given back";
}

// GNOME Shell's org.gnome.Shell.Extensions and its ShellVersion property,
// as far as the program asks them: `states` gives each extension's state
// (1 is enabled), an empty `version` answers the property with an error.
class FakeGnomeShell : public QDBusVirtualObject {
 public:
  std::map<std::string, double> states;
  QString version;
  int answered = 0;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const auto args = message.arguments();
    if (message.member() == "GetExtensionInfo") {
      QVariantMap info;
      const auto it = states.find(args.value(0).toString().toStdString());
      if (it != states.end()) info = {{"uuid", args.value(0)}, {"state", QVariant::fromValue(QDBusVariant(it->second))}};
      connection.send(message.createReply(QVariant::fromValue(info)));
    } else if (message.member() == "Get" && args.value(1).toString() == "ShellVersion" && !version.isEmpty()) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
    } else {
      connection.send(message.createErrorReply(QDBusError::UnknownProperty, "no such property"));
    }
    ++answered;
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

TEST_F(PrivateBus, GnomeSaysWhichExtensionToEnable) {
  struct Case {
    const char* what;
    std::map<std::string, double> states;
    QString version;
    std::string says;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {"GNOME 46, neither installed", {}, "46.0", kGnomeExtensionEsm},
      {"GNOME 43, both known, neither enabled", {{kGnomeExtension, 2}, {kGnomeExtensionEsm, 3}}, "43.9",
       kGnomeExtension},
      {"no version: both named", {}, "", std::string(kGnomeExtensionEsm) + " (GNOME Shell 45 and later) or"},
      {"GNOME 48, the new one enabled", {{kGnomeExtension, 3}, {kGnomeExtensionEsm, 1}}, "48.1", ""},
      {"GNOME 44, the old one enabled", {{kGnomeExtension, 1}}, "44.0", ""},
  };
  for (const auto& c : cases) {
    FakeGnomeShell shell;
    shell.states = c.states;
    shell.version = c.version;
    QDBusConnection gnome = QDBusConnection::connectToBus(address_, "gnome");
    ASSERT_TRUE(gnome.registerVirtualObject("/org/gnome/Shell", &shell) && gnome.registerService("org.gnome.Shell"));
    testing::internal::CaptureStderr();
    std::string why;
    auto source = OpenGnomeFront(*program_, why);
    ASSERT_TRUE(source) << why;
    // Every question answered, and the answers delivered: a call after
    // them comes back after them.
    ASSERT_TRUE(Within([&] { return shell.answered == 3; })) << c.what;
    program_->call(QDBusMessage::createMethodCall("org.gnome.Shell", "/", "org.freedesktop.DBus.Peer", "Ping"));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.says.empty()) {
      EXPECT_EQ(said, "") << c.what;
    } else {
      EXPECT_NE(said.find("gnome-extensions enable " + c.says), std::string::npos) << c.what << ": " << said;
    }
    source.reset();
    gnome.unregisterService("org.gnome.Shell");
    QDBusConnection::disconnectFromBus("gnome");
  }
}

}  // namespace
}  // namespace plat::desktop
