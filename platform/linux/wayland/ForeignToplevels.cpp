#include "platform/linux/wayland/ForeignToplevels.h"

#include <poll.h>
#include <wayland-client.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>

#include "platform/linux/FrontNames.h"
#include "wayland/foreign-toplevel-client.h"

namespace plat::desktop::wayland {

namespace {

// A toplevel's properties come one event each and hold from its next done.
struct Toplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  ForeignToplevels::Wire* owner = nullptr;
  std::string appId;
  bool activated = false;
};

}  // namespace

struct ForeignToplevels::Wire {
  wl_display* display;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  std::list<Toplevel> toplevels;
  FrontNames names;
  bool lost = false;
  std::unique_ptr<QSocketNotifier> reads;

  explicit Wire(wl_display* d) : display(d) {}

  ~Wire() {
    reads.reset();
    for (auto& t : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    // The compositor would answer stop with finished, which nobody reads
    // any more: the connection ends with this object.
    if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
  }

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {&NewToplevel, &Finished};
    auto* w = static_cast<Wire*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || w->manager) return;
    w->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
        std::min<std::uint32_t>(version, zwlr_foreign_toplevel_manager_v1_interface.version)));
    zwlr_foreign_toplevel_manager_v1_add_listener(w->manager, &listener, w);
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

  static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        &Title, &AppId, &Output, &Output, &State, &Done, &Closed, &Parent};
    auto* w = static_cast<Wire*>(data);
    w->toplevels.push_back(Toplevel{handle, w});
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, &w->toplevels.back());
  }
  static void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    auto* w = static_cast<Wire*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    w->manager = nullptr;
  }

  static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
  static void Output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
  static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Toplevel*>(data)->appId = appId ? appId : "";
  }
  static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* t = static_cast<Toplevel*>(data);
    t->activated = false;
    const auto* s = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
      if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->activated = true;
  }
  static void Done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* t = static_cast<Toplevel*>(data);
    t->owner->names.Set(Key(handle), {t->appId}, t->activated);
  }
  static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    Wire* w = static_cast<Toplevel*>(data)->owner;
    w->names.Remove(Key(handle));
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    w->toplevels.remove_if([handle](const Toplevel& t) { return t.handle == handle; });
  }
  static std::uint64_t Key(zwlr_foreign_toplevel_handle_v1* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
  }

  // Whatever the compositor has sent by now, without waiting for more.
  void Read() {
    if (lost) return;
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) < 0) return Fail();
    wl_display_flush(display);
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    if (::poll(&ready, 1, 0) > 0) {
      if (wl_display_read_events(display) < 0) return Fail();
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return Fail();
    // The closed toplevels' destroy requests.
    wl_display_flush(display);
  }

  void Fail() {
    lost = true;
    if (reads) reads->setEnabled(false);
    const int error = wl_display_get_error(display);
    std::fprintf(stderr, "zemro2: the Wayland connection of the window list failed (%s); no layout per program\n",
                 std::strerror(error ? error : EPIPE));
    names = FrontNames();
  }
};

std::unique_ptr<ForeignToplevels> ForeignToplevels::Connect(std::string& why) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    why = "no Wayland display to connect to";
    return nullptr;
  }
  auto wire = std::make_unique<Wire>(display);
  static const wl_registry_listener listener = {&Wire::Global, &Wire::GlobalRemove};
  wire->registry = wl_display_get_registry(display);
  wl_registry_add_listener(wire->registry, &listener, wire.get());
  // The globals, then the toplevels open now with their details.
  if (wl_display_roundtrip(display) < 0 || (wire->manager && wl_display_roundtrip(display) < 0)) {
    why = "the Wayland display did not answer";
    return nullptr;
  }
  if (!wire->manager) {
    why = "the compositor does not list its windows (no wlr foreign toplevel management)";
    return nullptr;
  }
  wire->reads = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
  QObject::connect(wire->reads.get(), &QSocketNotifier::activated, [w = wire.get()] { w->Read(); });
  return std::unique_ptr<ForeignToplevels>(new ForeignToplevels(std::move(wire)));
}

ForeignToplevels::ForeignToplevels(std::unique_ptr<Wire> wire) : wire_(std::move(wire)) {}

ForeignToplevels::~ForeignToplevels() = default;

// A button may come before the loop has read an activation that is already
// on the socket: that is read first.
std::vector<std::string> ForeignToplevels::InFront() {
  wire_->Read();
  return wire_->names.InFront();
}

std::vector<std::string> ForeignToplevels::Open() {
  wire_->Read();
  return wire_->names.Open();
}

}  // namespace plat::desktop::wayland
