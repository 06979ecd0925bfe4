// Whether the desktop shows tray icons, followed while the program runs: a
// StatusNotifierItem host registered with the watcher on the session bus,
// or on X11 an XEmbed tray. Panels start and restart at any time (a login
// is a race), so the watcher's comings and goings and its hosts'
// registrations are followed as they happen.
#pragma once

#include <QDBusServiceWatcher>
#include <QTimer>
#include <functional>

namespace plat::desktop {

class TrayHost {
 public:
  // `onChange` runs after every change that the bus reports, once the
  // panel has had a moment to register its host.
  explicit TrayHost(std::function<void()> onChange);

  // A StatusNotifierItem host is registered now.
  bool ItemHost() const;
  // The bus name of the watcher's owner now: a panel that restarts comes
  // back under another, and knows none of the items of the one before.
  QString WatcherOwner() const;
  // Whether a session bus is there to carry items and notifications.
  static bool Bus();

 private:
  QDBusServiceWatcher watcher_;
  QTimer settle_;
};

}  // namespace plat::desktop
