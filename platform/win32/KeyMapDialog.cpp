#include "platform/win32/KeyMapDialog.h"

#include <commctrl.h>

#include "platform/win32/Dpi.h"
#include "platform/win32/Form.h"
#include "platform/win32/KeyMapQuestions.h"
#include "platform/win32/files/Text.h"

namespace plat::win {
namespace {

constexpr wchar_t kDialogClass[] = L"ZEMRO2KeyMap";
constexpr UINT kRecordedKey = WM_APP + 10;
// The client area at 96 dpi.
constexpr int kClientWidth = 760, kClientHeight = 580;
// The columns leave room for the vertical scroll bar.
constexpr int kColumnWidths[5] = {64, 200, 140, 212, 102};

enum Id {
  kList = 100,
  kCommentLabel, kComment,
  kKeysLabel, kKeys, kRecord, kKeyLabel, kKeyChoice,
  kCtrl, kAlt, kShift, kWin,
  kCommandLabel, kCommand, kBrowse, kTest,
  kDelayLabel, kDelay,
  kPresetLabel, kPreset, kPresetApply,
  kMessage, kSave, kCancel,
  kPages, kAddLayout, kEditLayout, kHoldLabel, kHold, kLongMsLabel, kLongMs, kLongKeysLabel, kLongKeys, kSwitch,
  kRemoveLayout,
};
// Shown only for a long press.
constexpr int kLongControls[] = {kLongMsLabel, kLongMs, kLongKeysLabel, kLongKeys};

// The dialog that records; the keyboard hook hands it every transition.
KeyMapDialog* g_recording = nullptr;

LRESULT CALLBACK RecordHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_recording) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
    ::PostMessageW(g_recording->Hwnd(), kRecordedKey, key->vkCode & 0xFF, up ? 1 : 0);
    // Taken: the Windows key opens no Start menu, a media key changes
    // nothing, and no other window sees the combination.
    return 1;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetText(HWND hwnd, const std::string& utf8) {
  const std::wstring text = WidenUtf8(utf8);
  if (TextOf(hwnd) != text) ::SetWindowTextW(hwnd, text.c_str());
}

}  // namespace

KeyMapDialog::KeyMapDialog(AppCore& app, KeyMapWindowDesc desc) : Window(app), desc_(std::move(desc)) {}

KeyMapDialog::~KeyMapDialog() {
  StopRecording();
  if (app_.Dialog() == Hwnd()) app_.SetDialog(nullptr);
}

HWND KeyMapDialog::Add(const wchar_t* cls, const std::string& text, DWORD style, int id, int x, int y, int w,
                       int h, DWORD exStyle) {
  HWND hwnd = ::CreateWindowExW(exStyle, cls, WidenUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app_.Instance(),
                                nullptr);
  controls_.push_back({hwnd, id, {x, y, w, h}});
  return hwnd;
}

HWND KeyMapDialog::Item(int id) const { return ::GetDlgItem(Hwnd(), id); }

void KeyMapDialog::MakeWindow() {
  app_.InitCommonControls();
  Window::RegisterWindowClass(kDialogClass, 0, ::GetSysColorBrush(COLOR_BTNFACE), app_.Icon(32), app_.Icon(16));
  Create(kDialogClass, WS_EX_APPWINDOW | WS_EX_CONTROLPARENT,
         WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, WidenUtf8(desc_.caption).c_str(),
         CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr);

  const DWORD tab = WS_TABSTOP;
  // The pages over the table: "Везде" and each layout.
  Add(WC_TABCONTROLW, "", tab | TCS_SINGLELINE, kPages, 8, 8, 392, 26);
  Add(L"BUTTON", desc_.editLayout, tab | BS_PUSHBUTTON, kEditLayout, 406, 7, 98, 26);
  Add(L"BUTTON", desc_.removeLayout, tab | BS_PUSHBUTTON | WS_DISABLED, kRemoveLayout, 510, 7, 98, 26);
  Add(L"BUTTON", desc_.addLayout, tab | BS_PUSHBUTTON, kAddLayout, 614, 7, 138, 26);
  HWND list = Add(WC_LISTVIEWW, "", tab | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, kList,
                  8, 38, 744, 262, WS_EX_CLIENTEDGE);
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int c = 0; c < 5; ++c) {
    std::wstring title = WidenUtf8(desc_.columns[c]);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = title.data();
    col.cx = kColumnWidths[c];
    ::SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }

  const DWORD edit = tab | ES_AUTOHSCROLL;
  Add(L"STATIC", desc_.comment, SS_LEFT, kCommentLabel, 8, 311, 84, 20);
  Add(L"EDIT", "", edit, kComment, 96, 308, 656, 23, WS_EX_CLIENTEDGE);

  Add(L"STATIC", desc_.keys, SS_LEFT, kKeysLabel, 8, 341, 84, 20);
  // Only shown, as on Linux: read-only and no Tab stop.
  Add(L"EDIT", "", ES_AUTOHSCROLL | ES_READONLY, kKeys, 96, 338, 200, 23, WS_EX_CLIENTEDGE);
  Add(L"BUTTON", desc_.record, tab | BS_PUSHBUTTON, kRecord, 302, 337, 140, 26);
  Add(L"STATIC", desc_.keyLabel, SS_RIGHT, kKeyLabel, 446, 341, 66, 20);
  HWND keys = Add(L"COMBOBOX", "", tab | CBS_DROPDOWNLIST | WS_VSCROLL, kKeyChoice, 516, 338, 236, 320);
  for (const auto& name : desc_.keyNames)
    ::SendMessageW(keys, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(name).c_str()));

  const int modifierX[] = {96, 156, 212, 276}, modifierW[] = {56, 52, 60, 56};
  for (int m = 0; m < 4; ++m)
    Add(L"BUTTON", desc_.modifiers[m], tab | BS_AUTOCHECKBOX, kCtrl + m, modifierX[m], 369, modifierW[m], 22);

  Add(L"STATIC", desc_.command, SS_LEFT, kCommandLabel, 8, 403, 84, 20);
  Add(L"EDIT", "", edit, kCommand, 96, 400, 440, 23, WS_EX_CLIENTEDGE);
  Add(L"BUTTON", desc_.browse, tab | BS_PUSHBUTTON, kBrowse, 542, 399, 100, 26);
  Add(L"BUTTON", desc_.test, tab | BS_PUSHBUTTON, kTest, 648, 399, 104, 26);

  Add(L"STATIC", desc_.delay, SS_LEFT, kDelayLabel, 8, 435, 84, 20);
  Add(L"EDIT", "", edit, kDelay, 96, 432, 80, 23, WS_EX_CLIENTEDGE);
  // Created before Набор, for the order of the Tab key.
  Add(L"STATIC", desc_.holdLabel, SS_LEFT, kHoldLabel, 8, 467, 84, 20);
  HWND hold = Add(L"COMBOBOX", "", tab | CBS_DROPDOWNLIST | WS_VSCROLL, kHold, 96, 464, 140, 120);
  for (const auto& name : desc_.holdNames)
    ::SendMessageW(hold, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(name).c_str()));
  Add(L"STATIC", desc_.longMs, SS_RIGHT, kLongMsLabel, 240, 467, 82, 20);
  Add(L"EDIT", "", edit, kLongMs, 326, 464, 56, 23, WS_EX_CLIENTEDGE);
  Add(L"STATIC", desc_.longKeys, SS_RIGHT, kLongKeysLabel, 386, 467, 106, 20);
  Add(L"EDIT", "", edit, kLongKeys, 496, 464, 110, 23, WS_EX_CLIENTEDGE);
  Add(L"BUTTON", desc_.switchMode, tab | BS_AUTOCHECKBOX, kSwitch, 612, 465, 140, 22);

  Add(L"STATIC", desc_.presetLabel, SS_RIGHT, kPresetLabel, 240, 435, 66, 20);
  HWND presets = Add(L"COMBOBOX", "", tab | CBS_DROPDOWNLIST | WS_VSCROLL, kPreset, 310, 432, 320, 200);
  for (const auto& name : desc_.presetNames)
    ::SendMessageW(presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(name).c_str()));
  ::SendMessageW(presets, CB_SETCURSEL, 0, 0);
  Add(L"BUTTON", desc_.presetApply, tab | BS_PUSHBUTTON, kPresetApply, 636, 431, 116, 26);

  Add(L"STATIC", desc_.help, SS_LEFT | SS_NOPREFIX, kMessage, 8, 498, 744, 36);
  // Enter saves, unless the focus is on another button.
  Add(L"BUTTON", desc_.save, tab | BS_DEFPUSHBUTTON, kSave, 548, 544, 100, 28);
  Add(L"BUTTON", desc_.cancel, tab | BS_PUSHBUTTON, kCancel, 652, 544, 100, 28);

  EnableFields(false);
  SetDpi(WindowDpi(Hwnd()));
}

void KeyMapDialog::SetDpi(UINT dpi) {
  dpi_ = dpi;
  font_ = MakeFontOfFirst({"Segoe UI", "Tahoma"}, Scale(12, dpi));
  for (const auto& c : controls_) ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  HWND list = Item(kList);
  for (int c = 0; c < 5; ++c) ::SendMessageW(list, LVM_SETCOLUMNWIDTH, c, Scale(kColumnWidths[c], dpi));
  Layout();
}

void KeyMapDialog::Layout() {
  RECT outer{0, 0, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_)};
  ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(Hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE)));
  ::SetWindowPos(Hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const auto& c : controls_) {
    ::MoveWindow(c.hwnd, Scale(c.place.left, dpi_), Scale(c.place.top, dpi_), Scale(c.place.right, dpi_),
                 Scale(c.place.bottom, dpi_), TRUE);
  }
}

void KeyMapDialog::Show() {
  if (!Hwnd()) MakeWindow();
  if (!placed_) {
    placed_ = true;
    RECT work{}, r{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(Hwnd(), &r);
    const int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
    ::SetWindowPos(Hwnd(), nullptr, x > work.left ? x : work.left, y > work.top ? y : work.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  app_.SetDialog(Hwnd());
  ::ShowWindow(Hwnd(), ::IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(Hwnd());
  // The table has the focus, so that its chosen row shows as chosen.
  ::SetFocus(Item(kList));
}

void KeyMapDialog::Close() {
  StopRecording();
  if (Hwnd()) ::ShowWindow(Hwnd(), SW_HIDE);
}

bool KeyMapDialog::IsOpen() const { return Hwnd() && ::IsWindowVisible(Hwnd()); }

bool KeyMapDialog::InFront() const { return IsOpen() && ::GetForegroundWindow() == Hwnd(); }

void KeyMapDialog::SetRows(const std::vector<KeyMapRowText>& rows) {
  if (!Hwnd()) MakeWindow();
  HWND list = Item(kList);
  updating_ = true;
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  inherited_.clear();
  for (const auto& row : rows) inherited_.push_back(row.inherited);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const std::string* cells[5] = {&rows[r].section, &rows[r].comment, &rows[r].keys, &rows[r].command,
                                   &rows[r].delay};
    for (int c = 0; c < 5; ++c) {
      std::wstring text = WidenUtf8(*cells[c]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = r;
      item.iSubItem = c;
      item.pszText = text.data();
      if (c == 0 && r >= count) {
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      } else {
        ::SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
      }
    }
  }
  updating_ = false;
  ::InvalidateRect(list, nullptr, FALSE);
}

void KeyMapDialog::ShowFields(const KeyMapFields& f) {
  if (!Hwnd()) MakeWindow();
  updating_ = true;
  row_ = f.row;
  HWND list = Item(kList);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (f.row >= 0) {
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, f.row, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list, LVM_ENSUREVISIBLE, f.row, FALSE);
  } else {
    // No row: none shows as chosen (index -1 is every item).
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  }
  SetText(Item(kComment), f.comment);
  SetText(Item(kKeys), f.keys);
  SetText(Item(kCommand), f.command);
  SetText(Item(kDelay), f.delay);
  const bool flags[] = {f.ctrl, f.alt, f.shift, f.win};
  for (int m = 0; m < 4; ++m) ::SendMessageW(Item(kCtrl + m), BM_SETCHECK, flags[m] ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessageW(Item(kKeyChoice), CB_SETCURSEL, static_cast<WPARAM>(f.keyChoice), 0);
  ::SendMessageW(Item(kHold), CB_SETCURSEL, static_cast<WPARAM>(f.hold), 0);
  SetText(Item(kLongMs), f.longMs);
  SetText(Item(kLongKeys), f.longKeys);
  for (int id : kLongControls) ::ShowWindow(Item(id), f.row >= 0 && f.hold == 2 ? SW_SHOW : SW_HIDE);
  ::SendMessageW(Item(kSwitch), BM_SETCHECK, f.switchMode ? BST_CHECKED : BST_UNCHECKED, 0);
  EnableFields(f.row >= 0);
  updating_ = false;
}

void KeyMapDialog::EnableFields(bool enable) {
  for (int id : {kComment, kKeys, kRecord, kKeyChoice, kCtrl, kAlt, kShift, kWin, kCommand, kBrowse, kTest, kDelay,
                 kHold, kLongMs, kLongKeys, kSwitch})
    ::EnableWindow(Item(id), enable);
}

void KeyMapDialog::SetRecording(bool on) {
  if (!Hwnd()) return;
  SetText(Item(kRecord), on ? desc_.recording : desc_.record);
  if (on == recording_) return;
  if (!on) {
    StopRecording();
    return;
  }
  recording_ = true;
  g_recording = this;
  hook_ = ::SetWindowsHookExW(WH_KEYBOARD_LL, &RecordHook, app_.Instance(), 0);
}

void KeyMapDialog::StopRecording() {
  recording_ = false;
  if (g_recording == this) g_recording = nullptr;
  if (hook_) ::UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
}

void KeyMapDialog::Recorded(std::uint8_t vk, bool up) {
  if (recording_ && OnRecordKey) OnRecordKey(vk, up);
}

void KeyMapDialog::SetMessage(const AnsiString& text, bool error) {
  if (!Hwnd()) MakeWindow();
  error_ = error;
  SetText(Item(kMessage), text);
  ::InvalidateRect(Item(kMessage), nullptr, TRUE);
}

SaveAnswer KeyMapDialog::AskSave() { return AskSaveQuestion(Hwnd(), desc_); }

bool KeyMapDialog::AskYesNo(const AnsiString& question) { return AskYesNoQuestion(Hwnd(), desc_, question); }

void KeyMapDialog::SetPages(const std::vector<AnsiString>& names, int current) {
  if (!Hwnd()) MakeWindow();
  HWND pages = Item(kPages);
  updating_ = true;
  ::SendMessageW(pages, TCM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    std::wstring text = WidenUtf8(names[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageW(pages, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  ::SendMessageW(pages, TCM_SETCURSEL, current, 0);
  ::ShowWindow(Item(kEditLayout), current > 0 ? SW_SHOW : SW_HIDE);
  ::EnableWindow(Item(kRemoveLayout), current > 0);
  updating_ = false;
}

std::optional<KeyMapLayoutAnswer> KeyMapDialog::AskLayout(const std::vector<AnsiString>& openPrograms,
                                                          const KeyMapLayoutAnswer& current) {
  return AskLayoutQuestion(Hwnd(), app_.Instance(), desc_, openPrograms, current);
}

// A layout's row that plays the everywhere slot is greyed.
LRESULT KeyMapDialog::DrawRow(LPARAM lParam) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    if (row < inherited_.size() && inherited_[row]) draw->clrText = ::GetSysColor(COLOR_GRAYTEXT);
  }
  return CDRF_DODEFAULT;
}

AnsiString KeyMapDialog::PickProgram() { return PickProgramFile(Hwnd(), desc_); }

void KeyMapDialog::ReportModifiers() {
  bool on[4];
  for (int m = 0; m < 4; ++m) on[m] = ::SendMessageW(Item(kCtrl + m), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (OnModifiers) OnModifiers(on[0], on[1], on[2], on[3]);
}

void KeyMapDialog::OnCommand(int id, int code) {
  if (updating_) return;
  auto edited = [&](KeyMapField field) {
    if (code == EN_CHANGE && OnEdit) OnEdit(field, NarrowUtf8(TextOf(Item(id))));
  };
  switch (id) {
    case kComment: edited(KeyMapField::Comment); break;
    case kCommand: edited(KeyMapField::Command); break;
    case kDelay: edited(KeyMapField::Delay); break;
    case kLongMs: edited(KeyMapField::LongMs); break;
    case kLongKeys: edited(KeyMapField::LongKeys); break;
    case kHold:
      if (code == CBN_SELCHANGE && OnHold) OnHold(static_cast<int>(::SendMessageW(Item(kHold), CB_GETCURSEL, 0, 0)));
      break;
    case kSwitch:
      if (code == BN_CLICKED && OnSwitch) OnSwitch(::SendMessageW(Item(kSwitch), BM_GETCHECK, 0, 0) == BST_CHECKED);
      break;
    case kAddLayout:
      if (code == BN_CLICKED && OnAddLayout) OnAddLayout();
      break;
    case kEditLayout:
      if (code == BN_CLICKED && OnEditLayout) OnEditLayout();
      break;
    case kRemoveLayout:
      if (code == BN_CLICKED && OnRemoveLayout) OnRemoveLayout();
      break;
    case kCtrl: case kAlt: case kShift: case kWin:
      if (code == BN_CLICKED) ReportModifiers();
      break;
    case kKeyChoice:
      if (code == CBN_SELCHANGE && OnKeyChoice)
        OnKeyChoice(static_cast<int>(::SendMessageW(Item(kKeyChoice), CB_GETCURSEL, 0, 0)));
      break;
    case kRecord:
      if (code == BN_CLICKED && OnRecord) OnRecord();
      break;
    case kBrowse:
      if (code == BN_CLICKED && OnBrowse) OnBrowse();
      break;
    case kTest:
      // The keys of the slot go to the window in front, this one; with
      // the focus on the window itself and not on a control, they change
      // no field and pick no row.
      if (code == BN_CLICKED && OnTest) {
        ::SetFocus(Hwnd());
        OnTest();
      }
      break;
    case kPresetApply:
      if (code == BN_CLICKED && OnPreset)
        OnPreset(static_cast<int>(::SendMessageW(Item(kPreset), CB_GETCURSEL, 0, 0)));
      break;
    case kSave:
      if (code == BN_CLICKED && OnSave) OnSave();
      break;
    case kCancel:
      if (code == BN_CLICKED && OnCancel) OnCancel();
      break;
  }
}

LRESULT KeyMapDialog::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // Enter and Esc, as the dialog keys give them; a slot under test
      // types neither into this window (AppCore::Dispatch).
      if (LOWORD(wParam) == IDOK) {
        HWND focus = ::GetFocus();
        const bool onButton = focus && ::IsChild(Hwnd(), focus) &&
                              (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
        if (onButton)
          ::SendMessageW(focus, BM_CLICK, 0, 0);
        else if (!updating_ && OnSave)
          OnSave();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        if (!updating_ && OnClose) OnClose();
        return 0;
      }
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->idFrom == kPages && hdr->code == TCN_SELCHANGE && !updating_ && OnPage) {
        OnPage(static_cast<int>(::SendMessageW(Item(kPages), TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      if (hdr->idFrom == kList && hdr->code == NM_CUSTOMDRAW) return DrawRow(lParam);
      if (hdr->idFrom == kList && hdr->code == LVN_ITEMCHANGED && !updating_) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) && change->iItem != row_) {
          row_ = change->iItem;
          if (OnSelectRow) OnSelectRow(change->iItem);
        }
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Item(kMessage)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, error_ ? RGB(192, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case kRecordedKey:
      Recorded(static_cast<std::uint8_t>(wParam), lParam != 0);
      return 0;
    case WM_ACTIVATE:
      // Recording ends when the window loses the front, so that the hook
      // never takes what the user types elsewhere.
      if (LOWORD(wParam) == WA_INACTIVE && recording_ && OnRecord) OnRecord();
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetDpi(HIWORD(wParam));
      ::SetWindowPos(Hwnd(), nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (OnClose) OnClose();
      return 0;
  }
  return Default(msg, wParam, lParam);
}

}  // namespace plat::win
