#include "platform/sim/SimPlatform.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace sim {
namespace {
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

class SimTimer : public plat::Timer {
 public:
  SimTimer(SimPlatform& platform, std::uint32_t interval) : platform_(platform), interval_(interval) {}
  ~SimTimer() override { ++generation_; *alive_ = false; }
  void SetInterval(std::uint32_t ms) override {
    interval_ = ms;
    if (enabled_) Arm();
  }
  std::uint32_t Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
      Arm();
    } else {
      ++generation_;
    }
  }
  bool Enabled() const override { return enabled_; }

 private:
  void Arm() {
    const std::uint64_t generation = ++generation_;
    if (interval_ == 0) return;
    auto alive = alive_;
    platform_.Post(platform_.Now() + interval_, [this, generation, alive] {
      if (!*alive || generation != generation_ || !enabled_) return;
      Arm();  // the next tick, unless the handler stops the timer
      if (OnTimer) OnTimer();
    });
  }

  SimPlatform& platform_;
  std::uint32_t interval_;
  bool enabled_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SimHotKey : public plat::HotKey {
 public:
  explicit SimHotKey(SimPlatform& platform) : platform_(platform) {
    platform_.hotKeys.push_back(this);
  }
  ~SimHotKey() override {
    if (active_) platform_.session.heldHotKeys.erase(value_);
    auto& list = platform_.hotKeys;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  void SetHotKey(plat::TShortCut value) override { value_ = value; }
  plat::TShortCut GetHotKey() const override { return value_; }
  void SetActive(bool active) override {
    if (active == active_) return;
    auto& held = platform_.session.heldHotKeys;
    if (active) {
      if (held.count(value_)) return;  // another program holds it
      held.insert(value_);
    } else {
      held.erase(value_);
    }
    active_ = active;
  }
  bool Active() const override { return active_; }

 private:
  SimPlatform& platform_;
  plat::TShortCut value_ = 0;
  bool active_ = false;
};

class SimLock : public plat::InstanceLock {};

// Goes with the TMain that holds it, as the system's object goes with its
// process: destroying a TMain without FormClose is a crash.
class SimLife : public plat::InstanceLife {
 public:
  SimLife(Session& session, std::string name) : session_(session), name_(std::move(name)) {
    ++session_.lifeMarks[name_];
  }
  ~SimLife() override {
    if (--session_.lifeMarks[name_] == 0) session_.lifeMarks.erase(name_);
  }

 private:
  Session& session_;
  std::string name_;
};

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    default: return "Status";
  }
}

// One connection to the scripted server. The request is answered once it
// has been sent whole; the answer arrives after its duration of virtual
// time, during which the program's messages are dispatched as a real wait
// does.
class SimConnection : public http::Connection {
 public:
  SimConnection(SimPlatform& platform, std::string origin, std::uint32_t idleTimeoutMs)
      : platform_(platform), origin_(std::move(origin)), idleTimeoutMs_(idleTimeoutMs) {}

  void SendAll(const char* data, std::size_t size) override {
    request_.append(data, size);
    if (answer_ || request_.find("\r\n\r\n") == std::string::npos) return;
    // "GET <path> HTTP/1.0": the program asked for origin + path.
    const auto from = request_.find(' ') + 1;
    const std::string url = origin_ + request_.substr(from, request_.find(' ', from) - from);
    platform_.httpRequests.push_back(url);
    auto it = platform_.http.find(url);
    if (it == platform_.http.end() || it->second.empty() || it->second.front().refuse) {
      platform_.Spend(5);
      throw plat::Exception("Connection refused");
    }
    answer_ = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    bytes_ = answer_->Bytes();
  }

  http::RecvResult Receive(char* buffer, std::size_t size) override {
    if (!answer_) return {http::RecvStatus::Lost, 0};
    if (!waited_) {
      waited_ = true;
      if (answer_->silent) {
        platform_.Spend(idleTimeoutMs_);
        return {http::RecvStatus::TimedOut, 0};
      }
      platform_.Spend(answer_->durationMs);
    }
    if (sent_ == bytes_.size()) {
      return {answer_->dropMidBody ? http::RecvStatus::Lost : http::RecvStatus::Closed, 0};
    }
    const std::size_t n = std::min(size, bytes_.size() - sent_);
    std::copy_n(bytes_.data() + sent_, n, buffer);
    sent_ += n;
    return {http::RecvStatus::Data, n};
  }

 private:
  SimPlatform& platform_;
  std::string origin_;
  std::uint32_t idleTimeoutMs_;
  std::string request_;
  std::optional<HttpAnswer> answer_;
  std::string bytes_;
  std::size_t sent_ = 0;
  bool waited_ = false;
};

}  // namespace

// --- Form and tray.

std::unique_ptr<plat::Control> SimForm::AddGradient(const plat::GradientDesc& desc) {
  return std::make_unique<SimControl>(desc.visible);
}

std::unique_ptr<plat::Control> SimForm::AddGradientPanel(const plat::GradientDesc& desc,
                                                         const plat::LabelDesc& label) {
  labels.push_back(label);
  return std::make_unique<SimControl>(desc.visible);
}

std::unique_ptr<plat::Edit> SimForm::AddEdit(const plat::EditDesc& desc) {
  return std::make_unique<SimEdit>(desc);
}

void SimForm::Close() {
  closed = true;
  showing = false;
  if (OnClose) OnClose();
}

SimTray::SimTray(SimPlatform& platform, SimForm& form, plat::AnsiString hint)
    : platform_(platform), form_(form), hint_(std::move(hint)) {}

void SimTray::SetIconIndex(int index) {
  if (index == index_) return;
  index_ = index;
  imageChanges.emplace_back(platform_.Now(), index);
}

void SimTray::HideApplication() {
  form_.showing = false;
  taskbarButton = false;
}

void SimTray::ShowApplication() {
  taskbarButton = true;
  form_.showing = true;
}

void SimTray::BalloonHint(const plat::AnsiString& title, const plat::AnsiString& text,
                          std::uint32_t ms) {
  balloons.push_back({title, text, ms, platform_.Now()});
}

std::vector<std::string> SimTray::VisibleMenu() const {
  std::vector<std::string> out;
  for (const auto& item : items_) {
    if (item->visible) out.push_back(item->caption);
  }
  return out;
}

const plat::MenuItem* SimTray::Item(const std::string& caption) const {
  for (const plat::MenuItem* item : items_) {
    if (item->caption == caption) return item;
  }
  return nullptr;
}

// --- The platform.

SimPlatform::SimPlatform(Session& s, std::uint32_t startTick) : session(s), startTick_(startTick) {
  session.instances.push_back(this);
}

SimPlatform::~SimPlatform() {
  auto& list = session.instances;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

SimKeyMapWindow::SimKeyMapWindow(SimPlatform& platform, plat::KeyMapWindowDesc d)
    : desc(std::move(d)), platform_(platform) {
  platform_.keyMapWindow = this;
}

SimKeyMapWindow::~SimKeyMapWindow() {
  if (platform_.keyMapWindow == this) platform_.keyMapWindow = nullptr;
}

std::unique_ptr<plat::KeyMapWindow> SimPlatform::CreateKeyMapWindow(plat::Form&,
                                                                    const plat::KeyMapWindowDesc& desc) {
  return std::make_unique<SimKeyMapWindow>(*this, desc);
}

bool SimPlatform::AskRunningInstance(const plat::AnsiString& request) {
  for (SimPlatform* other : session.instances) {
    if (other == this || !other->OnRequest) continue;
    other->Post(other->Now(), [other, request] {
      other->requests.push_back(request);
      if (other->OnRequest) other->OnRequest(request);
    });
    return true;
  }
  return false;
}

void SimPlatform::Post(std::uint64_t due, std::function<void()> fn) {
  queue_.push_back({due, seq_++, std::move(fn)});
}

void SimPlatform::At(std::uint64_t time, std::function<void()> fn) { Post(time, std::move(fn)); }

std::uint64_t SimPlatform::NextDue() const {
  std::uint64_t next = kNever;
  for (const auto& e : queue_) next = std::min(next, e.due);
  return next;
}

bool SimPlatform::PopDue(Event& out) {
  auto best = queue_.end();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->due > clock_) continue;
    if (best == queue_.end() || it->due < best->due ||
        (it->due == best->due && it->seq < best->seq)) {
      best = it;
    }
  }
  if (best == queue_.end()) return false;
  out = std::move(*best);
  queue_.erase(best);
  return true;
}

void SimPlatform::Dispatch(const std::function<void()>& fn) {
  // As the application object does: an exception that leaves a handler is
  // shown, and the loop goes on.
  try {
    fn();
  } catch (const std::exception& e) {
    ShowException(e.what());
  }
}

void SimPlatform::ProcessMessages() {
  Event e;
  while (PopDue(e)) Dispatch(e.fn);
}

void SimPlatform::WaitForMessage(std::uint32_t ms) {
  ++timerWakeups;
  const std::uint64_t next = NextDue();
  const std::uint64_t limit = clock_ + ms;
  if (next <= clock_) return;
  clock_ = std::min(limit, next);
}

void SimPlatform::Spend(std::uint64_t ms) {
  const std::uint64_t end = clock_ + ms;
  for (;;) {
    ProcessMessages();
    if (clock_ >= end) return;
    WaitForMessage(static_cast<std::uint32_t>(end - clock_));
  }
}

void SimPlatform::Advance(std::uint64_t ms) {
  const std::uint64_t end = clock_ + ms;
  for (;;) {
    ProcessMessages();
    if (terminated_ || clock_ >= end) return;
    const std::uint64_t next = NextDue();
    clock_ = std::min(end, std::max(next, clock_));
  }
}

void SimPlatform::Run() {
  const std::uint64_t end = clock_ + runLimitMs;
  while (!terminated_ && clock_ < end) {
    ProcessMessages();
    if (terminated_) break;
    const std::uint64_t next = NextDue();
    if (next == kNever) break;  // nothing will ever happen
    clock_ = std::min(end, std::max(next, clock_));
  }
}

void SimPlatform::OpenBox(Box box) {
  boxes.push_back(box);
  if (onBox) onBox(boxes.back());
}

void SimPlatform::ShowException(const plat::AnsiString& message) {
  OpenBox({Box::Error, plat::ErrorBoxText(message), title_, clock_});
}

void SimPlatform::ShowMessage(const plat::AnsiString& text) {
  OpenBox({Box::Message, text, title_, clock_});
}

bool SimPlatform::AskYesNo(const plat::AnsiString& text, const plat::AnsiString& caption) {
  OpenBox({Box::YesNo, text, caption, clock_});
  if (yesNoAnswers.empty()) return false;
  const bool yes = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return yes;
}

std::uint16_t SimPlatform::GlobalFindAtom(const plat::AnsiString& name) {
  auto it = session.atoms.find(name);
  return it == session.atoms.end() ? 0 : it->second.value;
}

std::uint16_t SimPlatform::GlobalAddAtom(const plat::AnsiString& name) {
  auto it = session.atoms.find(name);
  if (it != session.atoms.end()) {
    ++it->second.refs;
    return it->second.value;
  }
  const std::uint16_t value = session.nextAtom++;
  session.atoms[name] = {value, 1};
  return value;
}

void SimPlatform::GlobalDeleteAtom(std::uint16_t atom) {
  for (auto it = session.atoms.begin(); it != session.atoms.end(); ++it) {
    if (it->second.value == atom) {
      if (--it->second.refs == 0) session.atoms.erase(it);
      return;
    }
  }
}

std::unique_ptr<plat::InstanceLock> SimPlatform::LockInstanceGuard(const plat::AnsiString&) {
  ++guardLocks;
  return std::make_unique<SimLock>();
}

std::unique_ptr<plat::InstanceLife> SimPlatform::HoldInstanceLife(const plat::AnsiString& name) {
  return std::make_unique<SimLife>(session, name);
}

bool SimPlatform::InstanceLifeHeld(const plat::AnsiString& name) {
  return session.lifeMarks.count(name) != 0;
}

bool SimPlatform::WinExec(const plat::AnsiString& commandLine, plat::ShowMode show) {
  execs.push_back({commandLine, show, clock_});
  return !failWinExec;
}

void SimPlatform::SendKeys(const std::vector<plat::KeyTransition>& transitions) {
  for (const auto& t : transitions) {
    keys.push_back(t);
    keyTimes.push_back(clock_);
  }
}

void SimPlatform::PressHotKey(plat::TShortCut value, plat::HotKeyPhase phase) {
  Post(clock_, [this, value, phase] {
    for (plat::HotKey* hk : hotKeys) {
      if (hk->Active() && hk->GetHotKey() == value) {
        if (hk->OnHotKey) hk->OnHotKey(*hk, phase);
        return;
      }
    }
  });
}

void SimPlatform::ClickMenu(const std::string& caption) {
  Post(clock_, [this, caption] {
    const plat::MenuItem* item = tray ? tray->Item(caption) : nullptr;
    if (item && item->visible && item->OnClick) item->OnClick();
  });
}

std::unique_ptr<plat::Form> SimPlatform::CreateForm(const plat::WindowDesc& desc) {
  auto f = std::make_unique<SimForm>(desc);
  form = f.get();
  return f;
}

std::unique_ptr<plat::TrayIcon> SimPlatform::CreateTrayIcon(plat::Form& f, const plat::AnsiString& hint) {
  auto t = std::make_unique<SimTray>(*this, static_cast<SimForm&>(f), hint);
  tray = t.get();
  return t;
}

std::unique_ptr<plat::Timer> SimPlatform::CreateTimer(std::uint32_t intervalMs) {
  return std::make_unique<SimTimer>(*this, intervalMs);
}

std::unique_ptr<plat::HotKey> SimPlatform::CreateHotKey(plat::Form&) {
  return std::make_unique<SimHotKey>(*this);
}

std::unique_ptr<http::Connection> SimPlatform::Connect(const std::string& host, std::uint16_t port,
                                                      std::uint32_t idleTimeoutMs) {
  std::string origin = "http://" + host;
  if (port != 80) origin += ":" + std::to_string(port);
  return std::make_unique<SimConnection>(*this, std::move(origin), idleTimeoutMs);
}

std::string HttpAnswer::Bytes() const {
  if (silent) return {};
  std::string out = "HTTP/1.0 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  if (!location.empty()) out += "Location: " + location + "\r\n";
  if (hasBody) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  if (hasBody) out += dropMidBody ? body.substr(0, body.size() / 2) : body;
  return out;
}

}  // namespace sim
