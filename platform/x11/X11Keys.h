// X11's keys in the desktop program: the program's own connection
// (XKeyboard) on Qt's event loop, and the key that an X key event means to
// the key map editor's record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace plat::x11 {

class XKeyboard;

// Lets the loop watch a descriptor; `onReady` runs when it can be read.
using WatchFd = std::function<void(int fd, std::function<void()> onReady)>;

// Connects to $DISPLAY and has the loop handle the connection's events,
// with `context` as their owner; nullptr when there is no X server, or it
// lacks XTEST or XKB.
std::unique_ptr<XKeyboard> OpenOnLoop(const WatchFd& watch, QObject& context);

// The virtual key of a key event: what the event says, read against the
// layout on our own connection (`keyboard`, nullptr when there is none).
std::uint8_t RecordedKey(XKeyboard* keyboard, unsigned keycode, unsigned long keysym);

}  // namespace plat::x11
