// The notification-area icon with its images, hint, menu and balloons.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/App.h"
#include "platform/win32/Handles.h"
#include "platform/win32/TrayImages.h"

namespace plat::win {

class Win32Tray : public TrayIcon, public Window {
 public:
  Win32Tray(AppCore& app, std::shared_ptr<FormState> form, const AnsiString& hint);
  ~Win32Tray() override;

  void SetIconIndex(int index) override;
  int IconIndex() const override { return index_; }
  void SetHint(const AnsiString& hint) override;
  AnsiString Hint() const override { return hint_; }
  void SetPopupMenu(std::vector<const MenuItem*> items) override { items_ = std::move(items); }
  void HideApplication() override;
  void ShowApplication() override;
  void BalloonHint(const AnsiString& title, const AnsiString& text, std::uint32_t ms) override;

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  NOTIFYICONDATAW Data(UINT flags);
  HICON CurrentIcon();
  // The size of the notification area's icons, from the DPI of the
  // monitor it is on; true when it changed.
  bool UpdateIconSize();
  void Add();
  void Modify(UINT flags);
  void OpenMenu();

  std::shared_ptr<FormState> form_;
  AnsiString hint_;
  TrayImages images_;
  int iconSize_ = 16;
  std::vector<const MenuItem*> items_;
  int index_ = 0;
  UINT taskbarCreated_ = 0;
  bool added_ = false;
  bool contextMenuVersion_ = false;
  bool menuOpen_ = false;
};

}  // namespace plat::win
