#include "platform/linux/FrontOverDBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <functional>

#include "kwin_front_script.h"
#include "platform/linux/FrontNames.h"

namespace plat::desktop {

namespace {

std::string Utf8(const QVariant& v) { return v.toString().toStdString(); }

// How long a source that has just been opened may take to report the
// windows open now, when they are asked for at once: KWin loads and runs
// its script in well under a second.
constexpr int kFirstReportMs = 2000;

// The object that the script or the extension calls. Only the compositor
// itself, the owner of its well-known name on the bus, is heard: another
// program of the session could otherwise choose which layout plays.
class Receiver : public QDBusVirtualObject {
 public:
  explicit Receiver(QString compositor) : compositor_(std::move(compositor)) {}
  std::vector<std::string> front, open;
  // Windows has come, or it never will (the compositor refused).
  bool settled = false;
  std::function<void()> onSettled;

  void Settle() {
    settled = true;
    if (onSettled) onSettled();
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QDBusReply<QString> owner = connection.interface()->serviceOwner(compositor_);
    if (!owner.isValid() || owner.value() != message.service()) {
      connection.send(message.createErrorReply(QDBusError::AccessDenied, "only " + compositor_ + " reports"));
      return true;
    }
    const auto args = message.arguments();
    if (message.member() == "Front" && args.size() == 3) {
      std::vector<std::string> ids;
      for (const auto& a : args) {
        std::string id = Utf8(a);
        if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
        ids.push_back(id);
      }
      front = EachOnce(ids);
    } else if (message.member() == "Windows" && args.size() == 1) {
      open = EachOnce(Split(Utf8(args[0])));
      Settle();
    } else {
      return false;
    }
    connection.send(message.createReply());
    return true;
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.zemro2.FrontProgram\">"
        "<method name=\"Front\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"Windows\"><arg type=\"s\" direction=\"in\"/></method></interface>");
  }

 private:
  QString compositor_;

  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
      out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
  }
};

class DBusFront : public FrontProgram {
 public:
  DBusFront(QDBusConnection bus, const char* compositor) : bus_(std::move(bus)), receiver_(compositor) {}
  ~DBusFront() override {
    bus_.unregisterObject(kFrontPath);
    bus_.unregisterService(kFrontService);
  }

  bool Register(std::string& why) {
    if (!bus_.isConnected()) {
      why = "no session bus";
      return false;
    }
    if (!bus_.registerVirtualObject(kFrontPath, &receiver_) || !bus_.registerService(kFrontService)) {
      why = "the bus name " + std::string(kFrontService) + " is taken";
      return false;
    }
    return true;
  }

  std::vector<std::string> InFront() override { return receiver_.front; }

  // A source opened just for this question has heard nothing yet: the
  // first report is waited for, a short while.
  std::vector<std::string> Open() override {
    if (!receiver_.settled) {
      QEventLoop wait;
      QTimer::singleShot(kFirstReportMs, &wait, &QEventLoop::quit);
      receiver_.onSettled = [&wait] { wait.quit(); };
      wait.exec();
      receiver_.onSettled = nullptr;
    }
    return receiver_.open;
  }

 protected:
  // A call whose answer comes to `then` from the loop, unless the source
  // has gone by then.
  void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       then(w->reply());
                     });
  }

  QDBusConnection bus_;
  Receiver receiver_;
  QObject context_;
};

QDBusMessage KWinCall(const char* method, const QVariantList& args) {
  auto call = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", method);
  call.setArguments(args);
  return call;
}

class KWinFront : public DBusFront {
 public:
  explicit KWinFront(QDBusConnection bus) : DBusFront(std::move(bus), "org.kde.KWin") {}
  ~KWinFront() override { bus_.send(KWinCall("unloadScript", {QString(kKWinScriptName)})); }

  // No call waits for KWin: the loop goes on while it loads the script.
  void Load(const std::string& path) {
    // One left by an earlier run that ended without unloading it goes first.
    bus_.send(KWinCall("unloadScript", {QString(kKWinScriptName)}));
    Ask(KWinCall("loadScript", {QString::fromStdString(path), QString(kKWinScriptName)}),
        [this](const QDBusMessage& reply) {
          if (reply.type() == QDBusMessage::ReplyMessage) {
            bus_.send(KWinCall("start", {}));
            return;
          }
          std::fprintf(stderr, "zemro2: KWin did not load its script (%s); no layout per program\n",
                       reply.errorMessage().toUtf8().constData());
          receiver_.Settle();
        });
  }
};

QDBusMessage GnomeShellCall(const char* iface, const char* method, const QVariantList& args) {
  auto call = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell", iface, method);
  call.setArguments(args);
  return call;
}

// The value of a reply's first argument, or of the first item's named one.
QVariant Answer(const QDBusMessage& reply, const char* item = nullptr) {
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  QVariant value = reply.arguments().value(0);
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  if (item) value = qdbus_cast<QVariantMap>(value).value(item);
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

// The extension reports once it sees the object on the bus. Either of the
// two may be the one enabled; when neither is, the user is told which one
// fits the running GNOME Shell.
class GnomeFront : public DBusFront {
 public:
  explicit GnomeFront(QDBusConnection bus) : DBusFront(std::move(bus), "org.gnome.Shell") {}

  void Check() {
    for (const char* uuid : {kGnomeExtension, kGnomeExtensionEsm})
      Ask(GnomeShellCall("org.gnome.Shell.Extensions", "GetExtensionInfo", {QString(uuid)}),
          [this](const QDBusMessage& reply) {
            // 1 is "enabled" among GNOME Shell's extension states.
            enabled_ = enabled_ || Answer(reply, "state").toDouble() == 1.0;
            Answered();
          });
    Ask(GnomeShellCall("org.freedesktop.DBus.Properties", "Get",
                       {QString("org.gnome.Shell"), QString("ShellVersion")}),
        [this](const QDBusMessage& reply) {
          shellVersion_ = Answer(reply).toString().toStdString();
          Answered();
        });
  }

 private:
  void Answered() {
    if (++answers_ < 3 || enabled_) return;
    std::fprintf(stderr,
                 "zemro2: GNOME Shell's extension for the window in front is not enabled, so layouts per program "
                 "do not work; enable it with: %s\n",
                 GnomeEnableCommand(shellVersion_).c_str());
    receiver_.Settle();
  }

  int answers_ = 0;
  bool enabled_ = false;
  std::string shellVersion_;
};

}  // namespace

std::string KWinScript() { return kKWinScriptText; }

std::unique_ptr<FrontProgram> OpenKWinFront(QDBusConnection bus, const std::string& folder, std::string& why) {
  auto source = std::make_unique<KWinFront>(std::move(bus));
  if (!source->Register(why)) return nullptr;
  const std::string path = folder + "/zemro2-kwin-front.js";
  QFile file(QString::fromStdString(path));
  const std::string text = KWinScript();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    why = "cannot write " + path;
    return nullptr;
  }
  file.close();
  source->Load(path);
  return source;
}

std::string GnomeEnableCommand(const std::string& shellVersion) {
  const std::string legacy = std::string("gnome-extensions enable ") + kGnomeExtension;
  const std::string esm = std::string("gnome-extensions enable ") + kGnomeExtensionEsm;
  std::size_t digits = 0;
  while (digits < shellVersion.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(shellVersion[digits])))
    ++digits;
  if (digits == 0) return esm + " (GNOME Shell 45 and later) or " + legacy + " (GNOME Shell 42 to 44)";
  return std::stoi(shellVersion.substr(0, digits)) >= 45 ? esm : legacy;
}

std::unique_ptr<FrontProgram> OpenGnomeFront(QDBusConnection bus, std::string& why) {
  auto source = std::make_unique<GnomeFront>(std::move(bus));
  if (!source->Register(why)) return nullptr;
  source->Check();
  return source;
}

}  // namespace plat::desktop
