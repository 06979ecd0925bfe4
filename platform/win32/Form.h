// The main window and its controls.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/App.h"
#include "platform/win32/Dpi.h"
#include "platform/win32/Handles.h"

namespace plat::win {

class Win32Form;
class Win32HotKey;

// The first of the faces that the system has, at this character height in
// pixels; the last one is taken in any case.
UniqueFont MakeFontOfFirst(std::initializer_list<const char*> names, int heightPx);

// What the form's components share with it. It outlives the window: a
// component destroyed after the form finds `hwnd` null and leaves the
// system alone.
struct FormState {
  explicit FormState(AppCore& app) : app(app) {}

  AppCore& app;
  HWND hwnd = nullptr;
  Win32Form* form = nullptr;
  bool placed = false;  // centred on the desktop at its first showing
  UINT dpi = kDesignDpi;  // of the monitor that the window is on
  SIZE designSize{};      // the outer size at 96 dpi
  UniqueFont font;        // the window's font at `dpi`, for its edits
  HWND tooltip = nullptr;
  std::map<int, Win32HotKey*> hotKeys;
  int nextHotKeyId = 1;

  struct Child {
    HWND hwnd;
    Rect place;  // at 96 dpi, in the client area
    bool fillClient;
    bool edit;
    int tabOrder;
  };
  std::vector<Child> children;  // in the order added, the bottom one first

  // A control whose window is made after the start-up (MakeControls).
  class LateControl {
   public:
    virtual void MakeWindow() = 0;

   protected:
    ~LateControl() = default;
  };
  std::vector<LateControl*> late;  // waiting, in the order of the description
  bool controlsMade = false;

  bool Showing() const { return hwnd && ::IsWindowVisible(hwnd); }
  // Hides the window and takes the taskbar button away; the tray icon stays.
  void HideApplication();
  // Brings the taskbar button back and, unless the window is shown already,
  // shows it on top.
  void ShowApplication();
  // As the close button.
  void RequestClose();

  // Makes the control's window at once once the controls are made, else
  // keeps it waiting for MakeControls.
  void AddLate(LateControl* control);
  void RemoveLate(LateControl* control);
  // Makes the windows of the waiting controls, in order; at the latest when
  // the window is first shown.
  void MakeControls();
  void AddChild(const Child& child);
  void RemoveChild(HWND child);
  // Puts every control at its place for the current DPI.
  void Layout();
  bool IsEdit(HWND child) const;
  // A 96-dpi length at the window's DPI.
  int Scaled(int value) const { return Scale(value, dpi); }
  RECT ScaledPlace(const Rect& place) const;
  // The window's font: "MS Sans Serif" of 11 pixels at 96 dpi.
  HFONT Font();
  // Sizes the window, its controls, fonts and icons for a new DPI; the
  // window keeps its top left corner, or moves to `topLeft` when given.
  void SetDpi(UINT newDpi, const POINT* topLeft = nullptr);
};

class Win32Form : public Form, public Window {
 public:
  Win32Form(AppCore& app, const WindowDesc& desc);
  ~Win32Form() override;

  void SetOuterSize(int width, int height) override;
  std::unique_ptr<Control> AddGradient(const GradientDesc& desc) override;
  std::unique_ptr<Control> AddGradientPanel(const GradientDesc& desc, const LabelDesc& label) override;
  std::unique_ptr<Edit> AddEdit(const EditDesc& desc) override;
  bool Showing() const override { return state_->Showing(); }
  void Close() override;

  const std::shared_ptr<FormState>& State() const { return state_; }

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::shared_ptr<FormState> state_;
};

}  // namespace plat::win
