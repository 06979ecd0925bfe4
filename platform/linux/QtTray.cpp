#include "platform/linux/QtTray.h"

#include <QAction>
#include <QGuiApplication>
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

// How long a tray may take to appear after the start before the program
// says that its icon is not seen: a panel that starts with the session is
// there by then.
constexpr int kHostGraceMs = 8000;

// Balloons take at most 63 characters of title and 255 of text.
QString Cut(const AnsiString& text, int max) { return Display(text).left(max); }

}  // namespace

QtTray::QtTray(QtForm& form, const AnsiString& hint, std::vector<QIcon> images, Guard guard)
    : form_(form),
      images_(std::move(images)),
      guard_(std::move(guard)),
      notifier_([this](const QString& title, const QString& text, int ms) { ShowUndelivered(title, text, ms); }),
      host_([this] { HostChanged(); }),
      hint_(hint) {
  // The menu lists the items that are visible when it opens.
  QObject::connect(&menu_, &QMenu::aboutToShow, [this] { FillMenu(); });
  // The same menu at a right click in the window.
  form_.OnMenu = [this](const QPoint& at) { menu_.popup(at); };
  // On X11 the icon is made at once: with no item host, Qt embeds it in an
  // XEmbed tray and follows one that starts later. Elsewhere it waits for
  // an item host (see MakeIcon).
  const bool itemHost = host_.ItemHost();
  if (itemHost || QGuiApplication::platformName() == QLatin1String("xcb")) MakeIcon(itemHost);
  grace_.setSingleShot(true);
  grace_.setInterval(kHostGraceMs);
  QObject::connect(&grace_, &QTimer::timeout, [this] { HostChanged(); });
  grace_.start();
}

QtTray::~QtTray() {
  if (OnGone) OnGone();
  form_.OnMenu = nullptr;
  delete box_.data();
  DropIcon();
}

void QtTray::DropIcon() {
  if (!icon_) return;
  icon_->hide();
  icon_->setContextMenu(nullptr);
  icon_.reset();
}

// Qt decides once in a process, when the first icon is made or a tray is
// first asked for, whether icons are StatusNotifierItems, and an item
// registered with a watcher that has gone is never seen again: the icon is
// made when an item host is there, and anew for a panel that restarted.
void QtTray::MakeIcon(bool asItem) {
  DropIcon();
  iconIsItem_ = asItem;
  itemWatcher_ = host_.WatcherOwner();
  icon_ = std::make_unique<QSystemTrayIcon>();
  icon_->setIcon(images_.at(index_));
  icon_->setToolTip(Display(hint_));
  icon_->setContextMenu(&menu_);
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    tray::TrayState state;
    state.windowShown = form_.Showing();
    state.menuOpen = menu_.isVisible();
    state.shellHasNoDoubleClick = iconIsItem_;
    switch (tray::DecideTrayAction(EventOf(reason), state)) {
      case tray::TrayAction::ShowApplication: guard_([this] { ShowApplication(); }); break;
      case tray::TrayAction::HideApplication: guard_([this] { HideApplication(); }); break;
      default: break;
    }
  });
  // Active from loading: the icon is there before start-up runs.
  icon_->show();
}

void QtTray::HostChanged() {
  const bool itemHost = host_.ItemHost();
  if (itemHost && (!icon_ || (iconIsItem_ && host_.WatcherOwner() != itemWatcher_))) MakeIcon(true);
  const bool shown = itemHost || (icon_ && !iconIsItem_ && QSystemTrayIcon::isSystemTrayAvailable());
  if (grace_.isActive()) return;
  // The overlay takes no click: without an icon to control it from, the
  // plain window, with its menu at a right click.
  form_.UseOverlay(shown);
  if (noticed_ || shown) return;
  noticed_ = true;
  if (OnNoHost) guard_(OnNoHost);
}

void QtTray::SetIconIndex(int index) {
  if (index == index_ || index < 0 || index >= static_cast<int>(images_.size())) return;
  index_ = index;
  if (icon_) icon_->setIcon(images_[index]);
}

void QtTray::SetHint(const AnsiString& hint) {
  hint_ = hint;
  if (icon_) icon_->setToolTip(Display(hint));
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
  if (!TrayHost::Bus() && icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_->showMessage(title, text, QSystemTrayIcon::Information, ms);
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
