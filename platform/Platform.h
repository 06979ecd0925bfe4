// The thin layer through which the program reaches the system. The logic in
// app/, keys/ and update/ sees only these interfaces; CMake links either the
// Windows backend or the simulated one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lib/http/Connection.h"
#include "platform/Files.h"
#include "platform/Types.h"

namespace plat {

// A one-shot or repeating timer that fires on the message loop's thread.
// Enabled with an interval above 0, it fires after each interval while it
// stays enabled. Setting the interval of an enabled timer starts it anew.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(std::uint32_t ms) = 0;
  virtual std::uint32_t Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};

class Control {
 public:
  virtual ~Control() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
};

// A read-only single-line edit with a tooltip.
class Edit : public Control {
 public:
  virtual void SetText(const AnsiString& text) = 0;
  virtual AnsiString Text() const = 0;
};

struct EditDesc {
  Rect place;
  AnsiString hint;
  int tabOrder = 0;
  bool visible = false;
};

struct GradientDesc {
  Rect place;  // ignored when fillClient
  Rgb from, to;
  int bands = 100;
  bool fillClient = true;
  bool visible = true;
};

struct LabelDesc {
  AnsiString text;
  AnsiString fontName;
  int fontHeightPx = 16;
  Rgb color;
  int left = 0, top = 0;
};

struct WindowDesc {
  AnsiString caption;
  int outerWidth = 250, outerHeight = 90;
  bool topMost = true;
};

// The main window: fixed single border, minimise and close, hidden until
// the tray shows it. Closing it (close button, system menu, Alt+F4) calls
// OnClose, which ends the program.
class Form {
 public:
  virtual ~Form() = default;
  virtual void SetOuterSize(int width, int height) = 0;
  // Controls in stacking order, the first one at the bottom.
  virtual std::unique_ptr<Control> AddGradient(const GradientDesc& desc) = 0;
  virtual std::unique_ptr<Control> AddGradientPanel(const GradientDesc& desc,
                                                    const LabelDesc& label) = 0;
  virtual std::unique_ptr<Edit> AddEdit(const EditDesc& desc) = 0;
  virtual bool Showing() const = 0;
  // Closes the form as the close button does.
  virtual void Close() = 0;
  std::function<void()> OnClose;
};

// One item of the tray's pop-up menu, a plain value that the form owns.
struct MenuItem {
  AnsiString caption;
  bool visible = true;  // hidden items are left out of the menu
  std::function<void()> OnClick;
};

// The notification-area icon with its five images, hint, pop-up menu and
// balloons. It owns the tray input: double click shows or hides the form,
// the right button opens the menu, minimise hides to the tray.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void SetIconIndex(int index) = 0;
  virtual int IconIndex() const = 0;
  virtual void SetHint(const AnsiString& hint) = 0;
  virtual AnsiString Hint() const = 0;
  // The menu's items, in order; they stay the caller's and must outlive the
  // icon. Each time the menu opens it lists the visible ones, and the
  // chosen item's OnClick runs once the menu has closed.
  virtual void SetPopupMenu(std::vector<const MenuItem*> items) = 0;
  virtual void HideApplication() = 0;
  virtual void ShowApplication() = 0;
  // Information icon; any balloon on show is taken away first.
  virtual void BalloonHint(const AnsiString& title, const AnsiString& text,
                           std::uint32_t ms) = 0;
};

// What a hot key reports of its button: it went down, it is still down
// (the system's auto-repeat), or it came up. A backend that cannot tell
// a repeat from a new press reports a press; one that never learns of the
// release reports none.
enum class HotKeyPhase { Press, Repeat, Release };

// A system-wide hot key bound to the main form's window.
class HotKey {
 public:
  virtual ~HotKey() = default;
  virtual void SetHotKey(TShortCut value) = 0;
  virtual TShortCut GetHotKey() const = 0;
  // Registers with the system. A refusal leaves it inactive, silently.
  virtual void SetActive(bool active) = 0;
  virtual bool Active() const = 0;
  std::function<void(HotKey& sender, HotKeyPhase phase)> OnHotKey;
};

// The key map editor's window. It is a passive view: it shows what the
// program's model (keys::KeyMapEditor, through app::KeyMapSetup) tells it
// and reports what the user does; every rule, name and check is the
// model's. All texts here are UTF-8.
struct KeyMapRowText {
  AnsiString section;   // "KEY_5"
  AnsiString received;  // "Ctrl+Alt+Shift+E", what the remote sends
  AnsiString comment;   // COMMENT: the button's names on the remotes
  AnsiString keys;      // the combination in words, empty for none
  AnsiString command;   // EXEC
  AnsiString delay;     // DELAY
  // In a layout, a slot that plays the everywhere one: the texts are that
  // slot's, shown greyed.
  bool inherited = false;
};

// The editing fields under the table, for the selected row.
struct KeyMapFields {
  int row = -1;  // -1: no row selected, the fields are disabled
  AnsiString comment, keys, command, delay;
  bool ctrl = false, alt = false, shift = false, win = false;
  int keyChoice = -1;  // index into KeyMapWindowDesc::keyNames, -1 for none
  int hold = 0;        // index into KeyMapWindowDesc::holdNames
  AnsiString longMs, longKeys;  // shown only while hold is the long press
  bool switchMode = false;
};

// The free-text fields that the user types into.
enum class KeyMapField { Comment, Command, Delay, LongMs, LongKeys };

// What "Для программы…" asks: the program's names (comma-separated), the
// layout's name (empty: the program's) and its mode (empty: every mode).
struct KeyMapLayoutAnswer {
  AnsiString programs, name, mode;
};

// The answers to the question before closing with unsaved edits.
enum class SaveAnswer { Yes, No, Cancel };

// What the window shows of its own: its captions, the drop-down lists and
// the help line.
struct KeyMapWindowDesc {
  AnsiString caption;
  // The table's columns: button, name, keys, command, delay.
  AnsiString columns[5];
  // The labels, buttons and boxes carry their access keys ("&Название").
  // The fields' labels: name, the combination, command, delay.
  AnsiString comment, keys, command, delay;
  AnsiString keyLabel, record, recording, browse, test;
  AnsiString modifiers[4];  // Ctrl, Alt, Shift, Win
  AnsiString presetLabel, presetApply, save, cancel;
  // The question when the window is closed with unsaved edits, and its
  // answers: yes, no, cancel.
  AnsiString saveQuestion, answers[3];
  AnsiString programsFilter;            // the file picker's "Programs"
  std::vector<AnsiString> keyNames;     // the drop-down of named keys
  std::vector<AnsiString> presetNames;  // the ready-made layouts
  AnsiString help;                      // the help line
  // The layouts: "Для программы…", its question's caption and fields.
  AnsiString addLayout, editLayout, layoutCaption, layoutProgram, layoutName, layoutMode;
  AnsiString removeLayout;  // "Удалить", beside "Изменить…"
  // "Удержание:", its choices (repeat, once, long press), the long press's
  // time and keys, and "Переключает режим".
  AnsiString holdLabel, holdNames[3], longMs, longKeys, switchMode;
};

class KeyMapWindow {
 public:
  virtual ~KeyMapWindow() = default;
  // Opens the window, or brings it to the front when it is open.
  virtual void Show() = 0;
  // Closes it without calling OnCancel.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // True while it is the active window, so that the remote's buttons
  // belong to it.
  virtual bool InFront() const = 0;
  // The whole table, one entry per button.
  virtual void SetRows(const std::vector<KeyMapRowText>& rows) = 0;
  // Selects the row in the table (and shows it) and fills the fields.
  virtual void ShowFields(const KeyMapFields& fields) = 0;
  // While on, "Записать" shows that it waits, and every key transition of
  // the keyboard goes to OnRecordKey instead of anywhere else, the Windows
  // key and the media keys included.
  virtual void SetRecording(bool on) = 0;
  // The line under the table: the help text, or why a value was refused.
  virtual void SetMessage(const AnsiString& text, bool error) = 0;
  // The file picker of "Обзор…": the chosen program's path, or empty.
  virtual AnsiString PickProgram() = 0;
  // The modal question before closing with unsaved edits.
  virtual SaveAnswer AskSave() = 0;
  // A modal question answered with the first two of saveQuestion's
  // answers, Да and Нет; true for Да. Closing it is Нет.
  virtual bool AskYesNo(const AnsiString& question) = 0;
  // The pages over the table: "Везде" and each layout; `current` on show
  // ("Изменить…" is there, and "Удалить" can be pressed, only for a
  // layout).
  virtual void SetPages(const std::vector<AnsiString>& names, int current) = 0;
  // The modal question of "Для программы…" and "Изменить…", offering the
  // programs open now and filled with `current`; nothing when the user
  // cancels it.
  virtual std::optional<KeyMapLayoutAnswer> AskLayout(const std::vector<AnsiString>& openPrograms,
                                                      const KeyMapLayoutAnswer& current) = 0;

  // What the user does. The window reports only the user's own changes,
  // never the ones that ShowFields made.
  std::function<void(int row)> OnSelectRow;
  std::function<void(KeyMapField field, const AnsiString& text)> OnEdit;
  std::function<void(bool ctrl, bool alt, bool shift, bool win)> OnModifiers;
  std::function<void(int keyChoice)> OnKeyChoice;
  // "Записать"; pressed again while recording it ends the record with no
  // change, and so does the window when it loses the front.
  std::function<void()> OnRecord;
  std::function<void(std::uint8_t vk, bool up)> OnRecordKey;
  std::function<void()> OnBrowse;  // "Обзор…"
  std::function<void()> OnTest;    // "Проверить"
  std::function<void(int preset)> OnPreset;
  std::function<void(int page)> OnPage;
  std::function<void()> OnAddLayout;     // "Для программы…"
  std::function<void()> OnEditLayout;    // "Изменить…": the layout on show
  std::function<void()> OnRemoveLayout;  // "Удалить": the layout on show
  std::function<void(int hold)> OnHold;  // "Удержание:"
  std::function<void(bool on)> OnSwitch;  // "Переключает режим"
  std::function<void()> OnSave;    // "Сохранить", and Enter
  std::function<void()> OnCancel;  // "Отмена": closes and drops the edits
  // The close button, Alt+F4 and Esc: closes, asking first when there are
  // unsaved edits. A key that the program itself types into the window
  // ("Проверить") never reaches OnSave, OnCancel or OnClose.
  std::function<void()> OnClose;
};

// Held while the single-instance look-up and registration run, so that two
// starts in the same instant cannot both pass.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// Held by the running instance for its whole life. The system lets go of it
// when the process ends, however it ends, so a crashed instance cannot keep
// the next start out.
class InstanceLife {
 public:
  virtual ~InstanceLife() = default;
};

// The roles through which the program reaches the system. Each is small so
// that a piece can take the one it needs alone; one backend fills them all.

// The application object: its title, the message loop and the time.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual void SetTitle(const AnsiString& title) = 0;
  virtual AnsiString Title() const = 0;
  // Dispatches every waiting message and returns; never blocks.
  virtual void ProcessMessages() = 0;
  // Sleeps until a message waits or `ms` has passed, whichever is first.
  virtual void WaitForMessage(std::uint32_t ms) = 0;
  // Posts the request to end the message loop and returns at once.
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
  // Runs the message loop until the end is requested.
  virtual void Run() = 0;
  // Milliseconds since the system started; wraps around.
  virtual std::uint32_t GetTickCount() = 0;
};

// The modal boxes and the beep.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The standard error box: the message with a full stop added, the title
  // as caption, the error icon.
  virtual void ShowException(const AnsiString& message) = 0;
  // The simple box: title as caption, one OK button.
  virtual void ShowMessage(const AnsiString& text) = 0;
  // A modal Yes/No box without owner and without icon; true for Yes.
  virtual bool AskYesNo(const AnsiString& text, const AnsiString& caption) = 0;
  virtual void MessageBeep() = 0;
};

// The single-instance mark: the session's global atom, the lock around its
// check, and the life mark that goes with the process.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  virtual std::uint16_t GlobalFindAtom(const AnsiString& name) = 0;
  virtual std::uint16_t GlobalAddAtom(const AnsiString& name) = 0;
  virtual void GlobalDeleteAtom(std::uint16_t atom) = 0;
  virtual std::unique_ptr<InstanceLock> LockInstanceGuard(const AnsiString& name) = 0;
  virtual std::unique_ptr<InstanceLife> HoldInstanceLife(const AnsiString& name) = 0;
  // True while a living process holds the life mark of that name.
  virtual bool InstanceLifeHeld(const AnsiString& name) = 0;
  // A second start asks the running instance to do something (open the
  // key map editor); true when a running instance got the request. Where
  // the system offers no way, nothing is sent.
  virtual bool AskRunningInstance(const AnsiString& request) {
    (void)request;
    return false;
  }
  // The running instance takes such requests from now on.
  std::function<void(const AnsiString& request)> OnRequest;
};

// What the program does for itself on this system. The defaults are the
// Windows program's: it updates itself and keeps its files beside the
// executable. Where the system's package manager brings updates, there is
// no version check, no Update item and no hand-over run, and the program's
// files live in the user's configuration folder.
struct Features {
  bool selfUpdate = true;
  // The folder of the key map and the download file, without a trailing
  // separator; empty for the executable's folder.
  AnsiString filesFolder;
  char pathSeparator = '\\';
  // The backend has the key map editor's window: the tray menu offers it.
  bool keyMapEditor = true;
  // A refused start brings the running instance's window up: the way to
  // its menu where the desktop shows no tray icon.
  bool refusedStartShowsRunning = false;
};

// What the running program knows of its own start.
class Process {
 public:
  virtual ~Process() = default;
  virtual Features Supports() { return Features(); }
  // Full path of the running executable, in UTF-8 like every path the
  // platform takes; throws Exception when it cannot be had.
  virtual AnsiString ModuleFileName() = 0;
  // The first command-line argument, quotes removed; empty when none.
  virtual AnsiString ParamStr1() = 0;
};

// The program in front, for the layouts that play per program.
class Programs {
 public:
  virtual ~Programs() = default;
  // The names of the program whose window has the focus, the one that a
  // user knows it by first: on Windows its executable's file name
  // ("vlc.exe"); on Linux its window's application id (Wayland's app_id,
  // X11's WM_CLASS class and then its instance). UTF-8; empty when the
  // system does not say. Asked when a button arrives.
  virtual std::vector<AnsiString> InFront() { return {}; }
  // The programs that have a window open now, each by its first name, for
  // the key map editor's "Для программы…"; empty where the system does
  // not say.
  virtual std::vector<AnsiString> Open() { return {}; }
  // Whether InFront will be asked for: where the system tells the program
  // in front only by events, they are followed from now on (and no longer
  // when not needed).
  virtual void Follow(bool needed) { (void)needed; }
};

// Starting programs.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts a command line (UTF-8) and returns at once; true when it started.
  virtual bool WinExec(const AnsiString& commandLine, ShowMode show) = 0;
};

// Typing into the window that has the keyboard focus.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Sends the transitions in order, with nothing of the user's between.
  virtual void SendKeys(const std::vector<KeyTransition>& keys) = 0;
};

// The main form and the components bound to it, all owned by the caller.
class Components {
 public:
  virtual ~Components() = default;
  virtual std::unique_ptr<Form> CreateForm(const WindowDesc& desc) = 0;
  virtual std::unique_ptr<TrayIcon> CreateTrayIcon(Form& form, const AnsiString& hint) = 0;
  virtual std::unique_ptr<Timer> CreateTimer(std::uint32_t intervalMs) = 0;
  virtual std::unique_ptr<HotKey> CreateHotKey(Form& owner) = 0;
  // The key map editor's window; nullptr where this backend has none yet,
  // and the tray menu then does not offer it.
  virtual std::unique_ptr<KeyMapWindow> CreateKeyMapWindow(Form& owner, const KeyMapWindowDesc& desc) {
    (void)owner;
    (void)desc;
    return nullptr;
  }
};

// Every role, as the main form takes them. The objects belong to the
// backend and outlive the form.
struct Platform {
  MessageLoop& loop;
  Dialogs& dialogs;
  InstanceGuard& guard;
  Process& process;
  Launcher& launcher;
  Keyboard& keyboard;
  Programs& programs;
  FileSystem& files;
  Components& components;
  // Connections for the HTTP client; their waits dispatch the loop's
  // messages.
  http::Connector& network;
};

// A backend: the objects behind the roles.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform Roles() = 0;
};

// The backend that CMake linked into the program.
std::unique_ptr<Backend> CreateBackend();

}  // namespace plat
