#include "platform/linux/FrontOverDBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>

#include "kwin_front_script.h"
#include "platform/linux/FrontNames.h"

namespace plat::desktop {

namespace {

std::string Utf8(const QVariant& v) { return v.toString().toStdString(); }

// The object that the script or the extension calls.
class Receiver : public QDBusVirtualObject {
 public:
  std::vector<std::string> front, open;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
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
  explicit DBusFront(QDBusConnection bus) : bus_(std::move(bus)) {}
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
  std::vector<std::string> Open() override { return receiver_.open; }

 protected:
  QDBusConnection bus_;
  Receiver receiver_;
};

QDBusMessage KWinCall(const char* method, const QVariantList& args) {
  auto call = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", method);
  call.setArguments(args);
  return call;
}

class KWinFront : public DBusFront {
 public:
  using DBusFront::DBusFront;
  ~KWinFront() override { bus_.send(KWinCall("unloadScript", {QString(kKWinScriptName)})); }

  // No call waits for KWin: the loop goes on while it loads the script.
  void Load(const std::string& path) {
    // One left by an earlier run that ended without unloading it goes first.
    bus_.send(KWinCall("unloadScript", {QString(kKWinScriptName)}));
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(KWinCall("loadScript", {QString::fromStdString(path), QString(kKWinScriptName)})));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus = bus_](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      if (w->isError()) {
        std::fprintf(stderr, "zemro2: KWin did not load its script (%s); no layout per program\n",
                     w->error().message().toUtf8().constData());
        return;
      }
      QDBusConnection(bus).send(KWinCall("start", {}));
    });
  }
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

std::unique_ptr<FrontProgram> OpenGnomeFront(QDBusConnection bus, std::string& why) {
  auto source = std::make_unique<DBusFront>(bus);
  if (!source->Register(why)) return nullptr;
  // State 1 is "enabled" in GNOME Shell's extension states.
  auto call = QDBusMessage::createMethodCall("org.gnome.Shell.Extensions", "/org/gnome/Shell",
                                             "org.gnome.Shell.Extensions", "GetExtensionInfo");
  call.setArguments({QString(kGnomeExtension)});
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const auto reply = w->reply();
    QVariant state = qdbus_cast<QVariantMap>(reply.arguments().value(0)).value("state");
    if (state.canConvert<QDBusVariant>()) state = state.value<QDBusVariant>().variant();
    if (reply.type() == QDBusMessage::ReplyMessage && state.toDouble() == 1.0) return;
    std::fprintf(stderr,
                 "zemro2: GNOME Shell's extension %s is not enabled, so layouts per program do not work; "
                 "enable it with: gnome-extensions enable %s\n",
                 kGnomeExtension, kGnomeExtension);
  });
  return source;
}

}  // namespace plat::desktop
