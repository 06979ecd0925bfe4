#include "platform/linux/QtTray.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QMessageBox>
#include <QTimer>

#include "lib/tray/TrayInput.h"
#include "platform/linux/QtText.h"

namespace plat::desktop {
namespace {

tray::TrayEvent EventOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick: return tray::TrayEvent::LeftDoubleClick;
    case QSystemTrayIcon::Trigger: return tray::TrayEvent::Select;
    case QSystemTrayIcon::MiddleClick: return tray::TrayEvent::MiddleUp;
    default: return tray::TrayEvent::Other;  // Qt opens the menu itself
  }
}

// Whether Qt makes the icon a StatusNotifierItem, as it decides when the
// icon is made: a host is registered with the watcher on the session bus.
bool StatusNotifierHost() {
  QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                         QDBusConnection::sessionBus());
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

// Balloons take at most 63 characters of title and 255 of text.
QString Cut(const AnsiString& text, int max) { return Display(text).left(max); }

}  // namespace

QtTray::QtTray(QtForm& form, const AnsiString& hint, std::vector<QIcon> images, Guard guard)
    : form_(form),
      images_(std::move(images)),
      guard_(std::move(guard)),
      notifier_([this](const QString& title, const QString& text, int ms) { ShowUndelivered(title, text, ms); }),
      hint_(hint) {
  itemHost_ = StatusNotifierHost();
  icon_.setIcon(images_.at(0));
  icon_.setToolTip(Display(hint));
  icon_.setContextMenu(&menu_);
  // The menu lists the items that are visible when it opens.
  QObject::connect(&menu_, &QMenu::aboutToShow, [this] { FillMenu(); });
  QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    tray::TrayState state;
    state.windowShown = form_.Showing();
    state.menuOpen = menu_.isVisible();
    state.shellHasNoDoubleClick = itemHost_;
    switch (tray::DecideTrayAction(EventOf(reason), state)) {
      case tray::TrayAction::ShowApplication: guard_([this] { ShowApplication(); }); break;
      case tray::TrayAction::HideApplication: guard_([this] { HideApplication(); }); break;
      default: break;
    }
  });
  // Active from loading: the icon is there before start-up runs.
  icon_.show();
}

QtTray::~QtTray() {
  if (OnGone) OnGone();
  delete box_.data();
  icon_.hide();
  icon_.setContextMenu(nullptr);
}

void QtTray::SetIconIndex(int index) {
  if (index == index_ || index < 0 || index >= static_cast<int>(images_.size())) return;
  index_ = index;
  icon_.setIcon(images_[index]);
}

void QtTray::SetHint(const AnsiString& hint) {
  hint_ = hint;
  icon_.setToolTip(Display(hint));
}

void QtTray::SetPopupMenu(std::vector<const MenuItem*> items) {
  items_ = std::move(items);
  FillMenu();
}

void QtTray::SetOwnItems(std::vector<const MenuItem*> items) {
  own_ = std::move(items);
  FillMenu();
}

void QtTray::FillMenu() {
  menu_.clear();
  std::vector<const MenuItem*> all = items_;
  all.insert(all.empty() ? all.end() : all.end() - 1, own_.begin(), own_.end());
  for (const MenuItem* item : all) {
    if (!item->visible) continue;
    QAction* action = menu_.addAction(Display(item->caption));
    // The item's handler runs once the menu has closed.
    QObject::connect(action, &QAction::triggered, &menu_, [this, item] {
      QTimer::singleShot(0, &menu_, [this, item] {
        if (item->OnClick) guard_(item->OnClick);
      });
    });
  }
}

// A message that no notification service took. Without a session bus Qt
// draws its own balloon at an XEmbed icon; with one, Qt's balloon would go
// to the same service that just failed, and with no tray at all there is
// no balloon: a box on top then, one that is reused and does not wait.
void QtTray::ShowUndelivered(const QString& title, const QString& text, int ms) {
  if (!QDBusConnection::sessionBus().isConnected() && QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_.showMessage(title, text, QSystemTrayIcon::Information, ms);
    return;
  }
  if (!box_) {
    box_ = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowFlag(Qt::WindowStaysOnTopHint);
    box_->setModal(false);
  }
  box_->setWindowTitle(title);
  box_->setText(text);
  box_->show();
  box_->raise();
}

void QtTray::BalloonHint(const AnsiString& title, const AnsiString& text, std::uint32_t ms) {
  notifier_.Show(Cut(title, 63), Cut(text, 255), static_cast<int>(ms));
}

}  // namespace plat::desktop
