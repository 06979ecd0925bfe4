#include "platform/linux/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace plat::desktop {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

TrayHost::TrayHost(std::function<void()> onChange) {
  // A panel takes the watcher's name and then registers its host: the
  // answer is read a moment after the last of these signals.
  settle_.setSingleShot(true);
  settle_.setInterval(300);
  QObject::connect(&settle_, &QTimer::timeout, [onChange = std::move(onChange)] { onChange(); });
  if (!Bus()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  watcher_.setConnection(bus);
  watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
  watcher_.addWatchedService(kWatcher);
  QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, [this] { settle_.start(); });
  // The bus calls a slot by name: the timer's own start() serves, so that
  // no class of ours needs the meta-object compiler.
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    bus.connect(QString(), kWatcherPath, kWatcher, QString::fromLatin1(signal), &settle_, SLOT(start()));
}

bool TrayHost::Bus() { return QDBusConnection::sessionBus().isConnected(); }

bool TrayHost::ItemHost() const {
  if (!Bus() || !QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher)) return false;
  QDBusInterface watcher(kWatcher, kWatcherPath, kWatcher, QDBusConnection::sessionBus());
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

QString TrayHost::WatcherOwner() const {
  if (!Bus()) return QString();
  return QDBusConnection::sessionBus().interface()->serviceOwner(kWatcher).value();
}

}  // namespace plat::desktop
