#include "platform/linux/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace plat::desktop {

void Notifier::Show(const QString& title, const QString& text, int ms) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (fallback_) fallback_(title, text, ms);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  call << QString("ZEMRO2") << static_cast<quint32>(lastId_) << QString("zemro2") << title << text
       << QStringList() << QVariantMap() << static_cast<qint32>(ms);
  // Asynchronous: a slow or missing service must not stop the remote.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this, watcher, title, text, ms] {
    QDBusPendingReply<quint32> reply = *watcher;
    if (reply.isError()) {
      if (fallback_) fallback_(title, text, ms);
    } else {
      lastId_ = reply.value();
    }
    watcher->deleteLater();
  });
}

}  // namespace plat::desktop
