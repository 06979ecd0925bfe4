#include "platform/x11/X11Keys.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QTimer>
#include <vector>

#include "platform/x11/VirtualKeys.h"
#include "platform/x11/XKeyboard.h"

namespace plat::x11 {

std::unique_ptr<XKeyboard> OpenOnLoop(const WatchFd& watch, QObject& context) {
  auto keyboard = XKeyboard::Open();
  if (!keyboard) return nullptr;
  XKeyboard* k = keyboard.get();
  watch(k->Fd(), [k] { k->ProcessEvents(); });
  if (k->RepeatFd() >= 0) watch(k->RepeatFd(), [k] { k->OnRepeatTimer(); });
  // Events that Xlib read along with a reply wait in its queue, where
  // the descriptor no longer shows them.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                   [k, &context] {
                     if (k->EventsQueued()) QTimer::singleShot(0, &context, [k] { k->ProcessEvents(); });
                   });
  return keyboard;
}

std::uint8_t RecordedKey(XKeyboard* keyboard, unsigned keycode, unsigned long keysym) {
  return VirtualKeyForKey(keycode, keysym,
                          keyboard ? keyboard->PlainKeysyms(keycode) : std::vector<unsigned long>());
}

}  // namespace plat::x11
