// The key map editor's window on the Qt desktop: the table of the 32
// buttons, the fields of the selected one, the ready-made layouts, Save and
// Cancel. A passive view (see plat::KeyMapWindow): what it shows comes from
// the program's model, and what the user does goes back through the On...
// handlers. Laid out by Qt's layouts, so that it grows with the fonts and
// the display's scale and cuts no text off.
#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "platform/linux/QtForm.h"

namespace plat::desktop {

class KeyMapView;

class QtKeyMapWindow : public KeyMapWindow {
 public:
  // The virtual key of a key event: its X keycode and keysym.
  using KeyReader = std::function<std::uint8_t(unsigned keycode, unsigned long keysym)>;

  QtKeyMapWindow(const KeyMapWindowDesc& desc, const QIcon& icon, Guard guard, KeyReader readKey);
  ~QtKeyMapWindow() override;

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

  // The program is typing this many key transitions into the window in
  // front ("Проверить"): they reach none of its controls or commands.
  void IgnorePlayedKeys(int count);
  std::function<void()> OnGone;

 private:
  std::unique_ptr<KeyMapView> view_;
};

}  // namespace plat::desktop
