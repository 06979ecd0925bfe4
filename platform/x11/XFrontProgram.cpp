#include "platform/x11/XFrontProgram.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat::x11 {
namespace {

// Replies of xcb, freed with free().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

class XFrontProgram : public desktop::FrontProgram {
 public:
  XFrontProgram(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
    active_ = Atom("_NET_ACTIVE_WINDOW");
    clients_ = Atom("_NET_CLIENT_LIST");
  }
  ~XFrontProgram() override { xcb_disconnect(c_); }

  // WM_CLASS of the active window: its class ("Firefox"), then its
  // instance ("navigator"), as the ids of a program go from the most
  // telling on.
  std::vector<std::string> InFront() override {
    const auto windows = Windows(active_);
    if (windows.empty() || windows[0] == XCB_WINDOW_NONE) return {};
    auto names = ClassOf(windows[0]);
    std::reverse(names.begin(), names.end());
    return names;
  }

  // The classes of the managed windows, each once, in the manager's order.
  std::vector<std::string> Open() override {
    std::vector<std::string> out;
    for (xcb_window_t w : Windows(clients_)) {
      const auto names = ClassOf(w);
      if (names.size() == 2 && std::find(out.begin(), out.end(), names[1]) == out.end()) out.push_back(names[1]);
    }
    return out;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    auto reply = Own(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, std::strlen(name), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // A root window property that lists windows; empty where the window
  // manager sets none.
  std::vector<xcb_window_t> Windows(xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_window_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }

  // WM_CLASS: the instance and the class, two strings each ended by a
  // zero byte; nothing for a window that has gone or set none.
  std::vector<std::string> ClassOf(xcb_window_t w) {
    auto reply = Own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) return {};
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string text(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    std::vector<std::string> names;
    for (std::size_t at = 0; at < text.size() && names.size() < 2;) {
      const std::size_t end = std::min(text.find('\0', at), text.size());
      names.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (names.size() != 2) return {};
    return names;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t active_ = XCB_ATOM_NONE, clients_ = XCB_ATOM_NONE;
};

}  // namespace

std::unique_ptr<desktop::FrontProgram> OpenXFrontProgram() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  return std::make_unique<XFrontProgram>(c, it.data->root);
}

}  // namespace plat::x11
