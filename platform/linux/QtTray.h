// The notification-area icon through Qt: a StatusNotifierItem on the
// session bus where a tray host is listening, an XEmbed icon otherwise.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/Notifier.h"
#include "platform/linux/QtForm.h"
#include "platform/linux/TrayHost.h"

namespace plat::desktop {

class QtTray : public TrayIcon {
 public:
  QtTray(QtForm& form, const AnsiString& hint, std::vector<QIcon> images, Guard guard);
  ~QtTray() override;

  void SetIconIndex(int index) override;
  int IconIndex() const override { return index_; }
  void SetHint(const AnsiString& hint) override;
  AnsiString Hint() const override { return hint_; }
  void SetPopupMenu(std::vector<const MenuItem*> items) override;
  void HideApplication() override { form_.HideApplication(); }
  void ShowApplication() override { form_.ShowApplication(); }
  void BalloonHint(const AnsiString& title, const AnsiString& text, std::uint32_t ms) override;

  // A message of the program's own, as a desktop notification; where none
  // can be delivered, as a balloon or a box.
  void Notify(const QString& title, const QString& text, int ms) { notifier_.Show(title, text, ms); }
  // Items of the backend's own, listed before the program's last item
  // (Exit); they stay the caller's.
  void SetOwnItems(std::vector<const MenuItem*> items);
  // Called when the icon goes.
  std::function<void()> OnGone;
  // Called once, when no tray has shown the icon for a while after the
  // start, or when the last one went away later.
  std::function<void()> OnNoHost;

 private:
  // `asItem`: an item host is there, so Qt makes the icon an item.
  void MakeIcon(bool asItem);
  void DropIcon();
  void HostChanged();
  void FillMenu();
  void ShowUndelivered(const QString& title, const QString& text, int ms);

  QtForm& form_;
  std::vector<QIcon> images_;
  Guard guard_;
  QMenu menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::vector<const MenuItem*> items_;
  std::vector<const MenuItem*> own_;
  Notifier notifier_;
  TrayHost host_;
  QTimer grace_;
  bool noticed_ = false;
  QPointer<QMessageBox> box_;
  int index_ = 0;
  AnsiString hint_;
  // The icon is a StatusNotifierItem: its host has no double click, only
  // a click.
  bool iconIsItem_ = false;
  QString itemWatcher_;  // the watcher that knows the item
};

}  // namespace plat::desktop
