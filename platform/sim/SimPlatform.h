// A simulated platform with virtual time. It records what the program shows,
// starts, types and writes, and can be told to refuse a hot key, fail a file
// or drop a connection. Nothing sleeps: time moves only when the program
// waits or a test advances it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/SimFiles.h"

namespace sim {

// What every instance in one user session shares.
struct Session {
  struct Atom {
    std::uint16_t value;
    int refs;
  };
  std::map<std::string, Atom> atoms;
  std::uint16_t nextAtom = 0xC000;
  std::set<plat::TShortCut> heldHotKeys;
  // Life marks held by living instances, with how many hold each.
  std::map<std::string, int> lifeMarks;
  SimFiles files;
  // The instances that run in the session, for requests between them.
  std::vector<class SimPlatform*> instances;
};

struct Box {
  enum Kind { Error, Message, YesNo } kind;
  std::string text, caption;
  std::uint64_t at;
};

struct Exec {
  std::string commandLine;
  plat::ShowMode show;
  std::uint64_t at;
};

struct Balloon {
  std::string title, text;
  std::uint32_t ms;
  std::uint64_t at;
};

// One scripted answer of the update server, which the simulated network
// turns into the bytes of an HTTP/1.0 answer for the program's own client.
struct HttpAnswer {
  int status = 200;
  std::string body;
  bool hasBody = true;    // false: the head alone, then the connection closes
  std::string location;   // for relocations
  bool refuse = false;    // no connection at all
  bool dropMidBody = false;
  bool silent = false;    // accepts the request and never says a word
  std::uint32_t durationMs = 20;  // virtual time the transfer takes

  static HttpAnswer Body(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }
  static HttpAnswer Ok(std::string body) { return Body(200, std::move(body)); }
  static HttpAnswer Relocation(int status, std::string body, std::string location) {
    HttpAnswer a = Body(status, std::move(body));
    a.location = std::move(location);
    return a;
  }
  static HttpAnswer Refused() {
    HttpAnswer a;
    a.hasBody = false;
    a.refuse = true;
    return a;
  }
  static HttpAnswer NoBody() {
    HttpAnswer a;
    a.hasBody = false;
    return a;
  }
  static HttpAnswer DroppedMidBody(std::string body) {
    HttpAnswer a = Ok(std::move(body));
    a.dropMidBody = true;
    return a;
  }
  static HttpAnswer Silent() {
    HttpAnswer a;
    a.silent = true;
    return a;
  }

  // The answer as the server sends it, up to where it stops.
  std::string Bytes() const;
};

class SimPlatform;

// The key map editor's window: it keeps what the program shows, and a test
// plays the user through its On... handlers.
class SimKeyMapWindow : public plat::KeyMapWindow {
 public:
  SimKeyMapWindow(SimPlatform& platform, plat::KeyMapWindowDesc desc);
  ~SimKeyMapWindow() override;
  void Show() override {
    open = true;
    inFront = true;
    ++shows;
  }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  bool InFront() const override { return open && inFront; }
  void SetRows(const std::vector<plat::KeyMapRowText>& r) override { rows = r; }
  void ShowFields(const plat::KeyMapFields& f) override { fields = f; }
  void SetRecording(bool on) override { recording = on; }
  void SetMessage(const plat::AnsiString& text, bool error) override {
    message = text;
    messageIsError = error;
  }
  plat::AnsiString PickProgram() override { return picked; }
  plat::SaveAnswer AskSave() override {
    ++questions;
    return answer;
  }
  bool AskYesNo(const plat::AnsiString& question) override {
    yesNoQuestions.push_back(question);
    return yes;
  }
  void SetPages(const std::vector<plat::AnsiString>& names, int current) override {
    pages = names;
    page = current;
  }
  std::optional<plat::KeyMapLayoutAnswer> AskLayout(const std::vector<plat::AnsiString>& open,
                                                    const plat::KeyMapLayoutAnswer& current) override {
    offered = open;
    asked = current;
    return layoutAnswer;
  }

  const plat::KeyMapWindowDesc desc;
  std::vector<plat::AnsiString> pages;  // the tabs over the table
  int page = 0;
  std::vector<plat::AnsiString> offered;  // the open programs that "Для программы…" offered
  std::optional<plat::KeyMapLayoutAnswer> layoutAnswer;  // what the user answers it
  plat::KeyMapLayoutAnswer asked;  // what the question showed filled in
  std::vector<plat::KeyMapRowText> rows;
  plat::KeyMapFields fields;
  bool recording = false;
  plat::AnsiString message;
  bool messageIsError = false;
  plat::AnsiString picked;  // what the file picker gives
  plat::SaveAnswer answer = plat::SaveAnswer::Cancel;  // what the user answers the close question
  std::vector<plat::AnsiString> yesNoQuestions;  // the yes-or-no questions, in order
  bool yes = false;  // what the user answers them
  int questions = 0;
  bool open = false;
  bool inFront = false;     // a test puts another window in front with false
  int shows = 0;

 private:
  SimPlatform& platform_;
};

class SimControl : public plat::Control {
 public:
  explicit SimControl(bool visible) : visible_(visible) {}
  void SetVisible(bool visible) override { visible_ = visible; }
  bool Visible() const override { return visible_; }

 private:
  bool visible_;
};

class SimEdit : public plat::Edit {
 public:
  explicit SimEdit(const plat::EditDesc& desc) : desc(desc), visible_(desc.visible) {}
  void SetVisible(bool visible) override { visible_ = visible; }
  bool Visible() const override { return visible_; }
  void SetText(const plat::AnsiString& text) override { text_ = text; }
  plat::AnsiString Text() const override { return text_; }
  const plat::EditDesc desc;

 private:
  bool visible_;
  plat::AnsiString text_;
};

class SimForm : public plat::Form {
 public:
  explicit SimForm(const plat::WindowDesc& desc) : desc(desc) {}
  void SetOuterSize(int width, int height) override {
    outerWidth = width;
    outerHeight = height;
  }
  std::unique_ptr<plat::Control> AddGradient(const plat::GradientDesc& desc) override;
  std::unique_ptr<plat::Control> AddGradientPanel(const plat::GradientDesc& desc,
                                                  const plat::LabelDesc& label) override;
  std::unique_ptr<plat::Edit> AddEdit(const plat::EditDesc& desc) override;
  bool Showing() const override { return showing; }
  void Close() override;

  const plat::WindowDesc desc;
  int outerWidth = 0, outerHeight = 0;
  bool showing = false;
  bool closed = false;
  std::vector<plat::LabelDesc> labels;
};

class SimTray : public plat::TrayIcon {
 public:
  SimTray(SimPlatform& platform, SimForm& form, plat::AnsiString hint);
  void SetIconIndex(int index) override;
  int IconIndex() const override { return index_; }
  void SetHint(const plat::AnsiString& hint) override { hint_ = hint; }
  plat::AnsiString Hint() const override { return hint_; }
  void SetPopupMenu(std::vector<const plat::MenuItem*> items) override { items_ = std::move(items); }
  void HideApplication() override;
  void ShowApplication() override;
  void BalloonHint(const plat::AnsiString& title, const plat::AnsiString& text,
                   std::uint32_t ms) override;

  // The captions of the items that the menu lists when it opens.
  std::vector<std::string> VisibleMenu() const;
  const plat::MenuItem* Item(const std::string& caption) const;

  std::vector<std::pair<std::uint64_t, int>> imageChanges;  // (time, index)
  std::vector<Balloon> balloons;
  bool taskbarButton = true;

 private:
  SimPlatform& platform_;
  SimForm& form_;
  int index_ = 0;
  plat::AnsiString hint_;
  std::vector<const plat::MenuItem*> items_;
};

// One object fills every role, so that a test reads all that the program did
// in one place.
class SimPlatform : public plat::Backend,
                    public plat::MessageLoop,
                    public plat::Dialogs,
                    public plat::InstanceGuard,
                    public plat::Process,
                    public plat::Launcher,
                    public plat::Keyboard,
                    public plat::Programs,
                    public plat::Components,
                    public http::Connector {
 public:
  explicit SimPlatform(Session& session, std::uint32_t startTick = 100000);
  ~SimPlatform() override;

  // --- What a test sets up.
  std::string moduleFileName = "C:\\Program Files\\ZEMRO2\\ZEMRO2.exe";
  std::string paramStr1;
  std::deque<bool> yesNoAnswers;          // default No when empty
  std::function<void(const Box&)> onBox;  // runs while a modal box is open
  bool failWinExec = false;
  // Answers by URL; each request takes the front one, the last one stays.
  std::map<std::string, std::deque<HttpAnswer>> http;
  std::uint64_t runLimitMs = 600000;  // Run() gives up after this much virtual time
  plat::Features features;            // what the simulated system's build does itself
  // The program in front, by its names, and the programs with a window.
  std::vector<std::string> programInFront;
  std::vector<std::string> openPrograms;
  int programLookups = 0;             // how often the program in front was asked for

  // --- What a test drives.
  void At(std::uint64_t time, std::function<void()> fn);
  void After(std::uint64_t ms, std::function<void()> fn) { At(clock_ + ms, std::move(fn)); }
  // The system delivers a hot key: queued like WM_HOTKEY, to whichever of
  // this instance's active hot keys holds it.
  void PressHotKey(plat::TShortCut value, plat::HotKeyPhase phase = plat::HotKeyPhase::Press);
  void ClickMenu(const std::string& caption);
  // Runs the message loop for `ms` of virtual time.
  void Advance(std::uint64_t ms);
  std::uint64_t Now() const { return clock_; }

  // --- What a test reads.
  Session& session;
  std::vector<Box> boxes;
  std::vector<Exec> execs;
  std::vector<plat::KeyTransition> keys;
  std::vector<std::uint64_t> keyTimes;
  std::vector<std::string> httpRequests;
  int beeps = 0;
  int guardLocks = 0;
  int timerWakeups = 0;  // how often a wait woke up
  SimForm* form = nullptr;
  SimTray* tray = nullptr;
  SimKeyMapWindow* keyMapWindow = nullptr;
  std::vector<std::string> requests;  // what other instances asked of this one

  plat::Platform Roles() override {
    return {*this, *this, *this, *this, *this, *this, *this, session.files, *this, *this};
  }

  // The roles.
  void SetTitle(const plat::AnsiString& title) override { title_ = title; }
  plat::AnsiString Title() const override { return title_; }
  void ProcessMessages() override;
  void WaitForMessage(std::uint32_t ms) override;
  void Terminate() override { terminated_ = true; }
  bool Terminated() const override { return terminated_; }
  void Run() override;
  void ShowException(const plat::AnsiString& message) override;
  void ShowMessage(const plat::AnsiString& text) override;
  bool AskYesNo(const plat::AnsiString& text, const plat::AnsiString& caption) override;
  void MessageBeep() override { ++beeps; }
  std::uint32_t GetTickCount() override {
    return static_cast<std::uint32_t>(startTick_ + clock_);
  }
  plat::Features Supports() override { return features; }
  std::vector<plat::AnsiString> InFront() override {
    ++programLookups;
    return programInFront;
  }
  std::vector<plat::AnsiString> Open() override { return openPrograms; }
  plat::AnsiString ModuleFileName() override { return moduleFileName; }
  plat::AnsiString ParamStr1() override { return paramStr1; }
  std::uint16_t GlobalFindAtom(const plat::AnsiString& name) override;
  std::uint16_t GlobalAddAtom(const plat::AnsiString& name) override;
  void GlobalDeleteAtom(std::uint16_t atom) override;
  std::unique_ptr<plat::InstanceLock> LockInstanceGuard(const plat::AnsiString& name) override;
  std::unique_ptr<plat::InstanceLife> HoldInstanceLife(const plat::AnsiString& name) override;
  bool InstanceLifeHeld(const plat::AnsiString& name) override;
  bool WinExec(const plat::AnsiString& commandLine, plat::ShowMode show) override;
  void SendKeys(const std::vector<plat::KeyTransition>& transitions) override;
  std::unique_ptr<plat::Form> CreateForm(const plat::WindowDesc& desc) override;
  std::unique_ptr<plat::TrayIcon> CreateTrayIcon(plat::Form& form, const plat::AnsiString& hint) override;
  std::unique_ptr<plat::Timer> CreateTimer(std::uint32_t intervalMs) override;
  std::unique_ptr<plat::HotKey> CreateHotKey(plat::Form& owner) override;
  std::unique_ptr<plat::KeyMapWindow> CreateKeyMapWindow(plat::Form& owner,
                                                         const plat::KeyMapWindowDesc& desc) override;
  // Requests go to the session's other instance that takes them, queued
  // like a posted message.
  bool AskRunningInstance(const plat::AnsiString& request) override;
  // http::Connector: connections to the scripted server. The request's URL
  // is looked up in `http` when it has been sent.
  std::unique_ptr<http::Connection> Connect(const std::string& host, std::uint16_t port,
                                            std::uint32_t idleTimeoutMs) override;

  // For the simulated components.
  struct Event {
    std::uint64_t due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  void Post(std::uint64_t due, std::function<void()> fn);
  void Dispatch(const std::function<void()>& fn);
  void Spend(std::uint64_t ms);  // passes time while dispatching messages
  std::vector<plat::HotKey*> hotKeys;

 private:
  bool PopDue(Event& out);
  std::uint64_t NextDue() const;
  void OpenBox(Box box);

  std::uint64_t clock_ = 0;
  std::uint64_t seq_ = 0;
  std::uint32_t startTick_;
  std::vector<Event> queue_;
  bool terminated_ = false;
  plat::AnsiString title_;
};

}  // namespace sim
