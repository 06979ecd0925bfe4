#include "platform/win32/Form.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/win32/Components.h"
#include "platform/win32/Trace.h"
#include "platform/win32/files/Text.h"

namespace plat::win {

namespace {
constexpr wchar_t kFormClass[] = L"ZEMRO2Form";
constexpr wchar_t kGradientClass[] = L"ZEMRO2Gradient";
constexpr UINT kHideAfterMinimize = WM_APP + 2;
constexpr UINT kMakeControls = WM_APP + 3;

UniqueFont MakeFont(const std::string& name, int heightPx, bool bold = false) {
  // A negative height asks for the character height in pixels, as given,
  // whatever the screen's DPI: the layout is in pixels.
  return UniqueFont(::CreateFontW(-heightPx, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, Widen(name).c_str()));
}

COLORREF Ref(const Rgb& c) { return RGB(c.r, c.g, c.b); }

// Band i of n between two colours: the first band is exactly `from`, the
// last exactly `to`.
COLORREF BandColour(const Rgb& from, const Rgb& to, int i, int n) {
  if (n <= 1) return Ref(from);
  auto mix = [&](int a, int b) { return static_cast<BYTE>(std::lround(a + (b - a) * double(i) / (n - 1))); };
  return RGB(mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b));
}

// A horizontal gradient in bands of equal width over the whole control,
// with an optional label drawn on it.
class GradientControl : public Control, public Window, public FormState::LateControl {
 public:
  GradientControl(AppCore& app, std::shared_ptr<FormState> form, const GradientDesc& desc, const LabelDesc* label)
      : Window(app), form_(std::move(form)), desc_(desc), visible_(desc.visible) {
    if (label) {
      label_ = Widen(label->text);
      labelColour_ = Ref(label->color);
      labelLeft_ = label->left;
      labelTop_ = label->top;
      labelFontName_ = label->fontName;
      labelFontHeight_ = label->fontHeightPx;
    }
    form_->AddLate(this);
  }

  ~GradientControl() override {
    form_->RemoveLate(this);
    if (form_->hwnd && Hwnd()) form_->RemoveChild(Hwnd());
  }

  void MakeWindow() override {
    Window::RegisterWindowClass(kGradientClass, CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
    RECT r = form_->ScaledPlace(desc_.place);
    if (desc_.fillClient) ::GetClientRect(form_->hwnd, &r);
    Create(kGradientClass, 0, WS_CHILD | WS_CLIPSIBLINGS | (visible_ ? WS_VISIBLE : 0), label_.c_str(), r.left,
           r.top, r.right - r.left, r.bottom - r.top, form_->hwnd);
    form_->AddChild({Hwnd(), desc_.place, desc_.fillClient, false, 0});
  }

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (Hwnd()) ::ShowWindow(Hwnd(), visible ? SW_SHOWNA : SW_HIDE);
  }
  bool Visible() const override { return visible_; }

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;  // the bands cover everything
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(Hwnd(), &ps);
        Paint(dc);
        ::EndPaint(Hwnd(), &ps);
        return 0;
      }
    }
    return Default(msg, wParam, lParam);
  }

 private:
  void Paint(HDC dc) {
    RECT client;
    ::GetClientRect(Hwnd(), &client);
    const int width = client.right, n = desc_.bands > 0 ? desc_.bands : 1;
    SelectGuard brush(dc, ::GetStockObject(DC_BRUSH));
    for (int i = 0; i < n; ++i) {
      // Integer edges spread the remainder so the bands fill the width.
      RECT band = {static_cast<LONG>(std::int64_t(width) * i / n), 0,
                   static_cast<LONG>(std::int64_t(width) * (i + 1) / n), client.bottom};
      if (band.right <= band.left) continue;
      ::SetDCBrushColor(dc, BandColour(desc_.from, desc_.to, i, n));
      ::PatBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, PATCOPY);
    }
    if (!label_.empty()) {
      // Made when first painted, so a window that is never shown needs no
      // font, and made anew for a new DPI.
      if (!labelFont_ || labelFontDpi_ != form_->dpi) {
        labelFont_ = MakeFont(labelFontName_, form_->Scaled(labelFontHeight_));
        labelFontDpi_ = form_->dpi;
      }
      SelectGuard font(dc, labelFont_.Get());
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, labelColour_);
      ::TextOutW(dc, form_->Scaled(labelLeft_), form_->Scaled(labelTop_), label_.c_str(),
                 static_cast<int>(label_.size()));
    }
  }

  std::shared_ptr<FormState> form_;
  GradientDesc desc_;
  bool visible_;
  std::wstring label_;
  COLORREF labelColour_ = 0;
  int labelLeft_ = 0, labelTop_ = 0;  // at 96 dpi
  AnsiString labelFontName_;
  int labelFontHeight_ = 0;  // at 96 dpi
  UniqueFont labelFont_;
  UINT labelFontDpi_ = 0;
};

// A read-only single-line edit with a tooltip: its text can be selected and
// copied, not changed.
class Win32Edit : public Edit, public FormState::LateControl {
 public:
  Win32Edit(AppCore& app, std::shared_ptr<FormState> form, const EditDesc& desc)
      : app_(app), form_(std::move(form)), desc_(desc), visible_(desc.visible), hint_(Widen(desc.hint)) {
    form_->AddLate(this);
  }

  ~Win32Edit() override {
    form_->RemoveLate(this);
    if (!form_->hwnd || !hwnd_) return;  // went with the form's window, or never made
    if (form_->tooltip) {
      TTTOOLINFOW ti = Tool();
      ::SendMessageW(form_->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    form_->RemoveChild(hwnd_);
    ::DestroyWindow(hwnd_);
  }

  void MakeWindow() override {
    const RECT r = form_->ScaledPlace(desc_.place);
    hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, Widen(text_).c_str(),
                              WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | ES_READONLY | ES_AUTOHSCROLL |
                                  (visible_ ? WS_VISIBLE : 0),
                              r.left, r.top, r.right - r.left, r.bottom - r.top, form_->hwnd, nullptr,
                              app_.Instance(), nullptr);
    if (!hwnd_) throw Exception("Cannot create window: " + SystemErrorText(::GetLastError()));
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
    if (!hint_.empty()) AddTool(app_);
    form_->AddChild({hwnd_, desc_.place, false, true, desc_.tabOrder});
  }

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (form_->hwnd && hwnd_) ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }
  bool Visible() const override { return visible_; }
  void SetText(const AnsiString& text) override {
    text_ = text;
    if (form_->hwnd && hwnd_) ::SetWindowTextW(hwnd_, Widen(text).c_str());
  }
  AnsiString Text() const override { return text_; }

 private:
  TTTOOLINFOW Tool() {
    // The short form of the structure is understood by every version of
    // the common controls.
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = form_->hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    ti.lpszText = hint_.data();
    return ti;
  }

  void AddTool(AppCore& app) {
    if (!form_->tooltip) {
      form_->tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, form_->hwnd, nullptr, app.Instance(), nullptr);
    }
    if (!form_->tooltip) return;  // no tooltip is no reason to fail
    TTTOOLINFOW ti = Tool();
    ::SendMessageW(form_->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }

  AppCore& app_;
  std::shared_ptr<FormState> form_;
  EditDesc desc_;
  HWND hwnd_ = nullptr;
  bool visible_;
  std::wstring hint_;
  AnsiString text_;
};

}  // namespace

// The first of the faces that the system has, at this height; the last
// one is taken in any case.
UniqueFont MakeFontOfFirst(std::initializer_list<const char*> names, int heightPx) {
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  UniqueFont font;
  for (const char* name : names) {
    font = MakeFont(name, heightPx);
    if (!dc || !font) break;
    wchar_t face[LF_FACESIZE] = {};
    SelectGuard select(dc.Get(), font.Get());
    ::GetTextFaceW(dc.Get(), LF_FACESIZE, face);
    if (::lstrcmpiW(face, Widen(name).c_str()) == 0) break;
  }
  return font;
}


// ------------------------------------------------------------ FormState

void FormState::HideApplication() {
  // The taskbar window goes first, so that hiding the form does not hand
  // the activation to it.
  if (HWND taskbar = app.TaskbarWindow()) ::ShowWindow(taskbar, SW_HIDE);
  if (hwnd) ::ShowWindow(hwnd, SW_HIDE);
}

void FormState::ShowApplication() {
  if (HWND taskbar = app.TaskbarWindow()) ::ShowWindow(taskbar, SW_SHOWNOACTIVATE);
  if (!hwnd) return;
  if (::IsWindowVisible(hwnd) && !::IsIconic(hwnd)) return;  // shown already
  MakeControls();
  // The monitor's scale may have changed while the window was hidden.
  if (const UINT now = WindowDpi(hwnd); now != dpi) SetDpi(now);
  if (!placed) {
    // Centred on the desktop the first time; afterwards where it was left.
    RECT r;
    ::GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int left = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    const int top = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2);
    ::SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    placed = true;
  }
  ::ShowWindow(hwnd, ::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(hwnd);
}

void FormState::RequestClose() {
  if (form) app.Guard([this] { form->Close(); });
}

void FormState::AddChild(const Child& child) {
  children.push_back(child);
  // The stack from the top: the later control over the earlier one. Edits
  // that follow one another never overlap, so among them the order can
  // follow their tab order, which is the order Tab walks them in.
  std::vector<Child> order(children.rbegin(), children.rend());
  for (std::size_t i = 0; i < order.size();) {
    if (!order[i].edit) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < order.size() && order[j].edit) ++j;
    std::stable_sort(order.begin() + i, order.begin() + j,
                     [](const Child& a, const Child& b) { return a.tabOrder < b.tabOrder; });
    i = j;
  }
  HWND after = HWND_TOP;
  for (const auto& c : order) {
    ::SetWindowPos(c.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = c.hwnd;
  }
}

void FormState::AddLate(LateControl* control) {
  if (controlsMade)
    control->MakeWindow();
  else
    late.push_back(control);
}

void FormState::RemoveLate(LateControl* control) { late.erase(std::remove(late.begin(), late.end(), control), late.end()); }

void FormState::MakeControls() {
  if (controlsMade || !hwnd) return;
  controlsMade = true;
  app.InitCommonControls();
  // One by one from the front: a control that fails leaves the others
  // waiting for the next call.
  while (!late.empty()) {
    LateControl* control = late.front();
    late.erase(late.begin());
    control->MakeWindow();
  }
  TraceStep("controls made");
}

void FormState::RemoveChild(HWND child) {
  children.erase(std::remove_if(children.begin(), children.end(), [&](const Child& c) { return c.hwnd == child; }),
                 children.end());
}

RECT FormState::ScaledPlace(const Rect& place) const {
  const int left = Scaled(place.left), top = Scaled(place.top);
  return {left, top, left + Scaled(place.width), top + Scaled(place.height)};
}

void FormState::Layout() {
  if (!hwnd) return;
  RECT client;
  ::GetClientRect(hwnd, &client);
  for (const auto& c : children) {
    const RECT want = c.fillClient ? client : ScaledPlace(c.place);
    RECT now;
    ::GetWindowRect(c.hwnd, &now);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&now), 2);
    if (!::EqualRect(&now, &want))
      ::MoveWindow(c.hwnd, want.left, want.top, want.right - want.left, want.bottom - want.top, TRUE);
  }
}

HFONT FormState::Font() {
  // "MS Sans Serif" is a bitmap font of a few fixed sizes: scaled, 11
  // pixels would come out at the next smaller size it has, 16 pixels at
  // 200 % instead of 22. On a scaled screen a scalable face takes its
  // place: Microsoft Sans Serif, drawn to the same character widths, or
  // where a system lacks it Tahoma, a little wider.
  if (!font) {
    font = dpi == kDesignDpi ? MakeFont("MS Sans Serif", 11)
                             : MakeFontOfFirst({"Microsoft Sans Serif", "Tahoma"}, Scaled(11));
  }
  return font.Get();
}

void FormState::SetDpi(UINT newDpi, const POINT* topLeft) {
  if (!hwnd || newDpi == 0) return;
  dpi = newDpi;
  // The edits take the new font before the old one goes.
  UniqueFont old = std::move(font);
  for (const auto& c : children)
    if (c.edit) ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  if (HICON small = app.Icon(SmallIconSize(dpi)))
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (HICON big = app.Icon(LargeIconSize(dpi)))
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SetWindowPos(hwnd, nullptr, topLeft ? topLeft->x : 0, topLeft ? topLeft->y : 0, Scaled(designSize.cx),
                 Scaled(designSize.cy), SWP_NOZORDER | SWP_NOACTIVATE | (topLeft ? 0 : SWP_NOMOVE));
  Layout();
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

bool FormState::IsEdit(HWND child) const {
  return std::any_of(children.begin(), children.end(), [&](const Child& c) { return c.edit && c.hwnd == child; });
}

// ------------------------------------------------------------- Win32Form

Win32Form::Win32Form(AppCore& app, const WindowDesc& desc)
    : Window(app), state_(std::make_shared<FormState>(app)) {
  Window::RegisterWindowClass(kFormClass, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), app.Icon(32),
                              app.Icon(16));
  // A fixed single border, minimise and close; the maximise button shows
  // disabled. Owned by the taskbar window, so the taskbar button is that
  // window's and bears the application title.
  Create(kFormClass, (desc.topMost ? WS_EX_TOPMOST : 0) | WS_EX_CONTROLPARENT,
         WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, Widen(desc.caption).c_str(), CW_USEDEFAULT,
         CW_USEDEFAULT, desc.outerWidth, desc.outerHeight, app.TaskbarWindow());
  state_->hwnd = Hwnd();
  state_->form = this;
  state_->designSize = {desc.outerWidth, desc.outerHeight};
  // Created at its 96-dpi size; the monitor it came up on may want more.
  if (const UINT dpi = WindowDpi(Hwnd()); dpi != kDesignDpi) state_->SetDpi(dpi);
  app.SetMainForm(state_);
  // The controls' windows, their fonts and the common controls library
  // that the edits and their tooltips come from are made once the start-up
  // is over: the first remote button needs none of them. This message
  // waits behind the start-up, and behind nothing that it posts itself.
  ::PostMessageW(Hwnd(), kMakeControls, 0, 0);
}

Win32Form::~Win32Form() {
  // The hot keys go with the window; their objects may live on.
  for (const auto& entry : state_->hotKeys) ::UnregisterHotKey(Hwnd(), entry.first);
  state_->form = nullptr;
  state_->hwnd = nullptr;
  state_->tooltip = nullptr;  // owned by the window, destroyed with it
}

void Win32Form::SetOuterSize(int width, int height) {
  TraceStep("window size");
  state_->designSize = {width, height};
  ::SetWindowPos(Hwnd(), nullptr, 0, 0, state_->Scaled(width), state_->Scaled(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  state_->Layout();
}

std::unique_ptr<Control> Win32Form::AddGradient(const GradientDesc& desc) {
  return std::make_unique<GradientControl>(app_, state_, desc, nullptr);
}

std::unique_ptr<Control> Win32Form::AddGradientPanel(const GradientDesc& desc, const LabelDesc& label) {
  return std::make_unique<GradientControl>(app_, state_, desc, &label);
}

std::unique_ptr<Edit> Win32Form::AddEdit(const EditDesc& desc) {
  return std::make_unique<Win32Edit>(app_, state_, desc);
}

void Win32Form::Close() {
  state_->HideApplication();
  if (OnClose) OnClose();
}

LRESULT Win32Form::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // Close button, Close in the system menu, Alt+F4: the program ends.
      // The window itself is destroyed with this object.
      app_.Guard([this] { Close(); });
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          state_->HideApplication();  // to the tray, no taskbar button
          return 0;
        case SC_MAXIMIZE:
        case SC_SIZE:
          return 0;
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        // Minimised by other means (all windows at once): to the tray too.
        ::PostMessageW(Hwnd(), kHideAfterMinimize, 0, 0);
      } else {
        state_->Layout();
      }
      return 0;
    case kHideAfterMinimize:
      if (::IsIconic(Hwnd())) state_->HideApplication();
      return 0;
    case kMakeControls:
      state_->MakeControls();
      return 0;
    case WM_HOTKEY: {
      auto it = state_->hotKeys.find(static_cast<int>(wParam));
      if (it != state_->hotKeys.end()) it->second->Fire();
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // Read-only edits keep the white of an edit, not the face colour.
      if (state_->IsEdit(reinterpret_cast<HWND>(lParam))) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale. The system suggests where the
      // window goes; its size follows from the 96-dpi one.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      const POINT topLeft = {suggested->left, suggested->top};
      state_->SetDpi(LOWORD(wParam), &topLeft);
      return 0;
    }
  }
  return Default(msg, wParam, lParam);
}

}  // namespace plat::win
