#include "platform/x11/QtTray.h"

#include <QAction>

#include "platform/TrayInput.h"
#include "platform/x11/QtText.h"

namespace plat::x11 {
namespace {

class QtMenuItem : public MenuItem {
 public:
  QtMenuItem(QMenu& menu, const AnsiString& caption, bool visible, Guard guard)
      : caption_(caption), action_(menu.addAction(Display(caption))) {
    action_->setVisible(visible);
    QObject::connect(action_, &QAction::triggered, [this, guard] {
      if (OnClick) guard(OnClick);
    });
  }
  void SetVisible(bool visible) override { action_->setVisible(visible); }
  bool Visible() const override { return action_->isVisible(); }
  AnsiString Caption() const override { return caption_; }

 private:
  AnsiString caption_;
  QAction* action_;  // the menu's
};

TrayEvent EventOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick: return TrayEvent::LeftDoubleClick;
    case QSystemTrayIcon::Trigger: return TrayEvent::Select;
    case QSystemTrayIcon::MiddleClick: return TrayEvent::MiddleUp;
    default: return TrayEvent::Other;  // Qt opens the menu itself
  }
}

// Balloons take at most 63 characters of title and 255 of text.
QString Cut(const AnsiString& text, int max) { return Display(text).left(max); }

}  // namespace

QtTray::QtTray(QtForm& form, const AnsiString& hint, std::vector<QIcon> images, Guard guard)
    : form_(form),
      images_(std::move(images)),
      guard_(std::move(guard)),
      notifier_([this](const QString& title, const QString& text, int ms) {
        icon_.showMessage(title, text, QSystemTrayIcon::Information, ms);
      }),
      hint_(hint) {
  icon_.setIcon(images_.at(0));
  icon_.setToolTip(Display(hint));
  icon_.setContextMenu(&menu_);
  QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    TrayState state;
    state.windowShown = form_.Showing();
    state.menuOpen = menu_.isVisible();
    switch (DecideTrayAction(EventOf(reason), state)) {
      case TrayAction::ShowApplication: guard_([this] { ShowApplication(); }); break;
      case TrayAction::HideApplication: guard_([this] { HideApplication(); }); break;
      default: break;
    }
  });
  // Active from loading: the icon is there before start-up runs.
  icon_.show();
}

QtTray::~QtTray() {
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

MenuItem& QtTray::AddMenuItem(const AnsiString& caption, bool visible) {
  items_.push_back(std::make_unique<QtMenuItem>(menu_, caption, visible, guard_));
  return *items_.back();
}

void QtTray::BalloonHint(const AnsiString& title, const AnsiString& text, std::uint32_t ms) {
  notifier_.Show(Cut(title, 63), Cut(text, 255), static_cast<int>(ms));
}

}  // namespace plat::x11
