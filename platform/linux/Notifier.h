// Desktop notifications (org.freedesktop.Notifications on the session bus):
// the program's balloons, and the messages about the remote's keys (pairing,
// the receiver, the access that a session lacks).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace plat::desktop {

class Notifier {
 public:
  // `fallback` shows the message some other way when there is no
  // notification service (Qt's own balloon at an XEmbed tray icon).
  using Fallback = std::function<void(const QString& title, const QString& text, int ms)>;
  explicit Notifier(Fallback fallback) : fallback_(std::move(fallback)) {}

  // Replaces the notification that this program shows, if any.
  void Show(const QString& title, const QString& text, int ms);

 private:
  Fallback fallback_;
  std::uint32_t lastId_ = 0;
  QObject context_;  // answers that arrive after the notifier has gone are dropped
};

}  // namespace plat::desktop
