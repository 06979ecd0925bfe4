#include "platform/linux/wayland/ShortcutsInhibitor.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "wayland/keyboard-shortcuts-inhibit-client.h"

namespace plat::desktop::wayland {

namespace {

void* QtResource(const char* name) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? native->nativeResourceForIntegration(name) : nullptr;
}

// Qt's reader thread sorts the answers into our queue; they are looked at
// this often while a record waits (an answer that GNOME first asks the
// user about may come late).
constexpr int kAnswerPollMs = 100;
// A focused window is answered within the request's round trip; no answer
// by then is taken for a refusal, until one comes.
constexpr int kAnswerWaitMs = 1000;

}  // namespace

// Qt's connection seen through a queue of our own: the registry, the
// manager and the inhibitor live on it, and only we dispatch it.
struct ShortcutsInhibitor::Wire {
  ShortcutsInhibitor& owner;
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_display* onQueue = nullptr;  // the display's wrapper on `queue`
  zwp_keyboard_shortcuts_inhibit_manager_v1* manager = nullptr;
  wl_seat* seat = nullptr;         // Qt's
  wl_seat* ownSeat = nullptr;      // bound by us where Qt gives none
  std::uint32_t seatName = 0;
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
  QTimer poll, late;

  explicit Wire(ShortcutsInhibitor& o) : owner(o) {
    poll.setInterval(kAnswerPollMs);
    QObject::connect(&poll, &QTimer::timeout, [this] { Dispatch(); });
    late.setSingleShot(true);
    late.setInterval(kAnswerWaitMs);
    QObject::connect(&late, &QTimer::timeout, [this] { owner.Late(); });
    display = static_cast<wl_display*>(QtResource("wl_display"));
    if (!display) return;
    seat = static_cast<wl_seat*>(QtResource("wl_seat"));
    queue = wl_display_create_queue(display);
    onQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onQueue), queue);
    static const wl_registry_listener listener = {&Global, &GlobalRemove};
    wl_registry* registry = wl_display_get_registry(onQueue);
    wl_registry_add_listener(registry, &listener, this);
    // The globals are all announced by the time the round trip returns.
    wl_display_roundtrip_queue(display, queue);
    if (!seat && seatName != 0)
      seat = ownSeat = static_cast<wl_seat*>(wl_registry_bind(registry, seatName, &wl_seat_interface, 1));
    wl_registry_destroy(registry);
  }

  ~Wire() {
    Release();
    if (manager) zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(manager);
    if (ownSeat) wl_seat_destroy(ownSeat);
    if (onQueue) wl_proxy_wrapper_destroy(onQueue);
    if (queue) wl_event_queue_destroy(queue);
    if (display) wl_display_flush(display);
  }

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* w = static_cast<Wire*>(data);
    if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0 && !w->manager)
      w->manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
          wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && w->seatName == 0)
      w->seatName = name;
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

  static void Active(void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
    static_cast<Wire*>(data)->owner.Answer(true);
  }
  static void Inactive(void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
    static_cast<Wire*>(data)->owner.Answer(false);
  }

  // False where the compositor lacks the protocol or the window has no
  // surface (not shown).
  bool Request(QWindow* window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = window && native ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window))
                                     : nullptr;
    if (!manager || !seat || !surface) return false;
    static const zwp_keyboard_shortcuts_inhibitor_v1_listener listener = {&Active, &Inactive};
    inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(manager, surface, seat);
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor, &listener, this);
    // A focused window is usually answered at once.
    wl_display_roundtrip_queue(display, queue);
    poll.start();
    late.start();
    return true;
  }

  void Release() {
    poll.stop();
    late.stop();
    if (!inhibitor) return;
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
    inhibitor = nullptr;
    wl_display_flush(display);
  }

  void Dispatch() {
    if (display) wl_display_dispatch_queue_pending(display, queue);
  }
};

ShortcutsInhibitor::ShortcutsInhibitor() = default;

ShortcutsInhibitor::~ShortcutsInhibitor() = default;

bool ShortcutsInhibitor::Applies() { return WaylandPlatform(QGuiApplication::platformName().toStdString()); }

void ShortcutsInhibitor::Begin(QWindow* window) {
  if (begun_ || !Applies()) return;
  begun_ = true;
  // Made at the first record: most runs of the program never record.
  if (!wire_) wire_ = std::make_unique<Wire>(*this);
  // The answer may come within the request's round trip; the state must
  // be waiting for it by then.
  state_.Begin(true);
  if (!wire_->Request(window)) state_.Begin(false);
  if (OnChange) OnChange();
}

void ShortcutsInhibitor::End() {
  if (!begun_) return;
  begun_ = false;
  wire_->Release();
  state_.End();
  if (OnChange) OnChange();
}

void ShortcutsInhibitor::Late() {
  state_.Late();
  if (OnChange) OnChange();
}

void ShortcutsInhibitor::Answer(bool active) {
  // Said on standard error, as the program's other notices: from here on
  // the keyboard's shortcuts come to the record.
  std::fprintf(stderr, active ? "zemro2: the desktop holds its shortcuts back while the record waits\n"
                              : "zemro2: the desktop keeps its shortcuts during the record\n");
  if (active)
    state_.Active();
  else
    state_.Inactive();
  if (OnChange) OnChange();
}

}  // namespace plat::desktop::wayland
