#include "platform/win32/KeyMapQuestions.h"

#include <commdlg.h>

#include <string>

#include "platform/win32/files/Text.h"

namespace plat::win {
namespace {

enum Id { kProgram = 10, kName, kMode };

// The dialog's template, made in memory: its size is in dialog units, so
// that the system scales it with the font and the display.
class Template {
 public:
  Template(const std::wstring& caption, short cx, short cy) {
    Align();
    const DWORD style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Dword(style);
    Dword(0);  // extended style
    countAt_ = words_.size();
    words_.push_back(0);  // the number of controls, counted by Add
    for (short v : {short(0), short(0), cx, cy}) words_.push_back(static_cast<WORD>(v));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard class
    Text(caption);
    words_.push_back(9);  // the font: 9 points of the system's dialog face
    Text(L"MS Shell Dlg");
  }
  void Add(WORD cls, const std::wstring& text, DWORD style, int id, short x, short y, short cx, short cy) {
    Align();
    Dword(WS_CHILD | WS_VISIBLE | style);
    Dword(0);
    for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
    words_.push_back(static_cast<WORD>(id));
    words_.push_back(0xFFFF);
    words_.push_back(cls);
    Text(text);
    words_.push_back(0);  // no creation data
    ++words_[countAt_];
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Align() {
    if (words_.size() % 2) words_.push_back(0);
  }
  void Dword(DWORD v) {
    words_.push_back(LOWORD(v));
    words_.push_back(HIWORD(v));
  }
  void Text(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }
  std::vector<WORD> words_;
  std::size_t countAt_ = 0;
};

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085;

struct Question {
  const std::vector<AnsiString>* open;
  KeyMapLayoutAnswer answer;
};

std::string ItemText(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  return NarrowUtf8(text);
}

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* q = reinterpret_cast<Question*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      q = reinterpret_cast<Question*>(lParam);
      for (const auto& name : *q->open)
        ::SendDlgItemMessageW(dialog, kProgram, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(name).c_str()));
      // Filled with the layout's values when it is changed.
      ::SetDlgItemTextW(dialog, kProgram, WidenUtf8(q->answer.programs).c_str());
      ::SetDlgItemTextW(dialog, kName, WidenUtf8(q->answer.name).c_str());
      ::SetDlgItemTextW(dialog, kMode, WidenUtf8(q->answer.mode).c_str());
      return TRUE;  // the focus on the program
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        q->answer = {ItemText(dialog, kProgram), ItemText(dialog, kName), ItemText(dialog, kMode)};
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// The answers of the questions, put on the message box's buttons as it
// opens (a box with no Отмена has no button for the third): the system would name them in its own language.
HHOOK g_answerHook = nullptr;
const AnsiString* g_answers = nullptr;

LRESULT CALLBACK NameAnswers(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_answers) {
    HWND box = reinterpret_cast<HWND>(wParam);
    const int ids[] = {IDYES, IDNO, IDCANCEL};
    for (int i = 0; i < 3; ++i) ::SetDlgItemTextW(box, ids[i], WidenUtf8(g_answers[i]).c_str());
    g_answers = nullptr;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A message box whose buttons (MB_YESNO or MB_YESNOCANCEL) carry the
// program's answers.
int AskQuestion(HWND owner, const KeyMapWindowDesc& desc, const AnsiString& question, UINT buttons) {
  g_answers = desc.answers;
  g_answerHook = ::SetWindowsHookExW(WH_CBT, &NameAnswers, nullptr, ::GetCurrentThreadId());
  const int answer = ::MessageBoxW(owner, WidenUtf8(question).c_str(), WidenUtf8(desc.caption).c_str(),
                                   buttons | MB_ICONQUESTION);
  if (g_answerHook) ::UnhookWindowsHookEx(g_answerHook);
  g_answerHook = nullptr;
  g_answers = nullptr;
  return answer;
}

}  // namespace

SaveAnswer AskSaveQuestion(HWND owner, const KeyMapWindowDesc& desc) {
  const int answer = AskQuestion(owner, desc, desc.saveQuestion, MB_YESNOCANCEL);
  return answer == IDYES ? SaveAnswer::Yes : answer == IDNO ? SaveAnswer::No : SaveAnswer::Cancel;
}

bool AskYesNoQuestion(HWND owner, const KeyMapWindowDesc& desc, const AnsiString& question) {
  return AskQuestion(owner, desc, question, MB_YESNO) == IDYES;
}

AnsiString PickProgramFile(HWND owner, const KeyMapWindowDesc& desc) {
  std::wstring filter = WidenUtf8(desc.programsFilter) + L" (*.exe)";
  filter += L'\0';
  filter += L"*.exe";
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';
  std::wstring path(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
  // Looked up when first needed, like the common controls: the start-up
  // does without the library.
  using Pick = BOOL(WINAPI*)(OPENFILENAMEW*);
  HMODULE comdlg32 = ::LoadLibraryW(L"comdlg32.dll");
  auto pick = comdlg32 ? reinterpret_cast<Pick>(reinterpret_cast<void (*)()>(
                             ::GetProcAddress(comdlg32, "GetOpenFileNameW")))
                       : nullptr;
  if (!pick || !pick(&ofn)) return "";
  path.resize(::lstrlenW(path.c_str()));
  return NarrowUtf8(path);
}

std::optional<KeyMapLayoutAnswer> AskLayoutQuestion(HWND owner, HINSTANCE instance, const KeyMapWindowDesc& desc,
                                                    const std::vector<AnsiString>& openPrograms,
                                                    const KeyMapLayoutAnswer& current) {
  Template t(WidenUtf8(desc.layoutCaption), 260, 92);
  const DWORD tab = WS_TABSTOP;
  t.Add(kStatic, WidenUtf8(desc.layoutProgram), SS_LEFT, -1, 7, 9, 90, 10);
  t.Add(kComboBox, L"", tab | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, kProgram, 100, 7, 153, 120);
  t.Add(kStatic, WidenUtf8(desc.layoutName), SS_LEFT, -1, 7, 28, 90, 10);
  t.Add(kEdit, L"", tab | ES_AUTOHSCROLL | WS_BORDER, kName, 100, 26, 153, 13);
  t.Add(kStatic, WidenUtf8(desc.layoutMode), SS_LEFT, -1, 7, 47, 90, 10);
  t.Add(kEdit, L"", tab | ES_AUTOHSCROLL | WS_BORDER, kMode, 100, 45, 153, 13);
  t.Add(kButton, L"OK", tab | BS_DEFPUSHBUTTON, IDOK, 146, 70, 52, 15);
  t.Add(kButton, WidenUtf8(desc.answers[2]), tab | BS_PUSHBUTTON, IDCANCEL, 201, 70, 52, 15);
  Question q{&openPrograms, current};
  const INT_PTR result = ::DialogBoxIndirectParamW(instance, t.Get(), owner, &QuestionProc, reinterpret_cast<LPARAM>(&q));
  if (result != IDOK) return std::nullopt;
  return q.answer;
}

}  // namespace plat::win
