// Owned Windows handles: each is released by its destructor, never by hand
// on every way out of a function.
#pragma once

#include <windows.h>

#include <utility>

namespace plat::win {

// A handle with a release function and an "empty" value.
template <typename H, typename Traits>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H h) : h_(h) {}
  ~Owned() { Reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, Traits::Empty())) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, Traits::Empty());
    }
    return *this;
  }

  H Get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::Empty(); }
  H Release() { return std::exchange(h_, Traits::Empty()); }
  void Reset(H h = Traits::Empty()) {
    if (h_ != Traits::Empty()) Traits::Close(h_);
    h_ = h;
  }

 private:
  H h_ = Traits::Empty();
};

struct KernelHandleTraits {  // CreateMutex, CreateProcess, ...
  static HANDLE Empty() { return nullptr; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile reports failure differently
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct IconTraits {
  static HICON Empty() { return nullptr; }
  static void Close(HICON h) { ::DestroyIcon(h); }
};
struct MenuTraits {
  static HMENU Empty() { return nullptr; }
  static void Close(HMENU h) { ::DestroyMenu(h); }
};
template <typename G>
struct GdiTraits {  // fonts, bitmaps, brushes
  static G Empty() { return nullptr; }
  static void Close(G h) { ::DeleteObject(h); }
};
struct MemoryDcTraits {
  static HDC Empty() { return nullptr; }
  static void Close(HDC h) { ::DeleteDC(h); }
};

using UniqueHandle = Owned<HANDLE, KernelHandleTraits>;
using UniqueFile = Owned<HANDLE, FileHandleTraits>;
using UniqueIcon = Owned<HICON, IconTraits>;
using UniqueMenu = Owned<HMENU, MenuTraits>;
using UniqueFont = Owned<HFONT, GdiTraits<HFONT>>;
using UniqueBitmap = Owned<HBITMAP, GdiTraits<HBITMAP>>;
using UniqueMemoryDc = Owned<HDC, MemoryDcTraits>;

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// An object selected into a DC for the lifetime of this guard.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? ::SelectObject(dc, obj) : nullptr) {}
  ~SelectGuard() {
    if (old_) ::SelectObject(dc_, old_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace plat::win
