// The key map editor's window on Windows: a table of the 32 buttons and the
// fields of the chosen one. It only shows what it is told and reports what
// the user does (plat::KeyMapWindow).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/App.h"
#include "platform/win32/Handles.h"

namespace plat::win {

class KeyMapDialog : public KeyMapWindow, public Window {
 public:
  KeyMapDialog(AppCore& app, KeyMapWindowDesc desc);
  ~KeyMapDialog() override;

  void Show() override;
  void Close() override;
  bool IsOpen() const override;
  bool InFront() const override;
  void SetRows(const std::vector<KeyMapRowText>& rows) override;
  void ShowFields(const KeyMapFields& fields) override;
  void SetRecording(bool on) override;
  void SetMessage(const AnsiString& text, bool error) override;
  AnsiString PickProgram() override;
  SaveAnswer AskSave() override;
  bool AskYesNo(const AnsiString& question) override;
  void SetPages(const std::vector<AnsiString>& names, int current) override;
  std::optional<KeyMapLayoutAnswer> AskLayout(const std::vector<AnsiString>& openPrograms,
                                              const KeyMapLayoutAnswer& current) override;

  // A key transition that the keyboard hook took while recording.
  void Recorded(std::uint8_t vk, bool up);

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Control {
    HWND hwnd;
    int id;
    RECT place;  // at 96 dpi, in the client area: left, top, width, height
  };
  void MakeWindow();
  HWND Add(const wchar_t* cls, const std::string& text, DWORD style, int id, int x, int y, int w, int h,
           DWORD exStyle = 0);
  HWND Item(int id) const;
  void Layout();
  void SetDpi(UINT dpi);
  void OnCommand(int id, int code);
  void EnableFields(bool enable);
  void ReportModifiers();
  void StopRecording();
  LRESULT DrawRow(LPARAM lParam);

  KeyMapWindowDesc desc_;
  std::vector<Control> controls_;
  UINT dpi_ = 96;
  UniqueFont font_;
  bool updating_ = false;   // the window itself is changing the fields
  bool recording_ = false;
  bool error_ = false;
  bool placed_ = false;
  int row_ = -1;
  std::vector<bool> inherited_;  // per row: greyed, it plays the everywhere slot
  HHOOK hook_ = nullptr;
};

}  // namespace plat::win
