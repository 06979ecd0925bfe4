// The five tray images: square, fully opaque, the program's emblem in the
// middle of a square whose colour tells the state.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win32/Handles.h"

namespace plat::win {

// 0 white, 1 red, 2 blue, 3 green, 4 blue on the left and green on the
// right. The emblem comes from the application's icon, drawn at the size
// asked for; without one the squares stay plain.
class TrayImages {
 public:
  static constexpr int kCount = 5;

  explicit TrayImages(HINSTANCE instance) : instance_(instance) {}

  // Image `index` at `size` x `size` pixels, made when it is first asked
  // for; null for an index out of range. Asking for another size drops
  // the images of the old one.
  HICON Get(int index, int size);

  struct Bgra {
    std::uint8_t b, g, r, a;
  };

 private:
  HINSTANCE instance_;
  int size_ = 0;
  bool emblemLoaded_ = false;
  std::vector<Bgra> emblem_;
  std::array<UniqueIcon, kCount> images_;
};

}  // namespace plat::win
