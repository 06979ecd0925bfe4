#include "platform/win32/TrayImages.h"

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace plat::win {

namespace {
constexpr int kEmblemIconId = 1;  // the application's icon in the resources

using Bgra = TrayImages::Bgra;

BITMAPINFO TopDown32(int size) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// The emblem's pixels at `size`, straight (not premultiplied) alpha; empty
// when the program has no icon of its own. The icon holds the emblem drawn
// at each size that the system's scales ask for.
std::vector<Bgra> EmblemPixels(HINSTANCE instance, int size) {
  UniqueIcon icon(static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(kEmblemIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
  if (!icon) return {};
  ICONINFO info{};
  if (!::GetIconInfo(icon.Get(), &info)) return {};
  UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  if (!color) return {};
  std::vector<Bgra> pixels(static_cast<std::size_t>(size) * size);
  BITMAPINFO bi = TopDown32(size);
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (::GetDIBits(dc.Get(), color.Get(), 0, size, pixels.data(), &bi, DIB_RGB_COLORS) != size) return {};
  bool anyAlpha = false;
  for (const auto& p : pixels) anyAlpha = anyAlpha || p.a != 0;
  if (!anyAlpha && mask) {
    // An icon without an alpha channel: its mask tells what is transparent.
    std::vector<Bgra> maskPixels(pixels.size());
    BITMAPINFO mi = TopDown32(size);
    if (::GetDIBits(dc.Get(), mask.Get(), 0, size, maskPixels.data(), &mi, DIB_RGB_COLORS) == size)
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].a = maskPixels[i].r ? 0 : 255;
  }
  return pixels;
}

std::uint8_t Over(std::uint8_t fg, std::uint8_t bg, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((fg * alpha + bg * (255 - alpha) + 127) / 255);
}

// One fully opaque image: the background square (left and right halves may
// differ) with the emblem over it.
UniqueIcon MakeImage(const std::vector<Bgra>& emblem, int size, Rgb left, Rgb right) {
  BITMAPINFO bi = TopDown32(size);
  void* bits = nullptr;
  UniqueBitmap color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) return UniqueIcon();
  auto* out = static_cast<Bgra*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgb& bg = x < size / 2 ? left : right;
      Bgra p{bg.b, bg.g, bg.r, 255};
      if (!emblem.empty()) {
        const Bgra& e = emblem[static_cast<std::size_t>(y) * size + x];
        p = {Over(e.b, bg.b, e.a), Over(e.g, bg.g, e.a), Over(e.r, bg.r, e.a), 255};
      }
      out[static_cast<std::size_t>(y) * size + x] = p;
    }
  }
  // An all-zero mask: no pixel is transparent. Its rows are whole words.
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>((size + 15) / 16 * 2) * size, 0);
  UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, zeros.data()));
  ICONINFO info{TRUE, 0, 0, mask.Get(), color.Get()};
  return UniqueIcon(::CreateIconIndirect(&info));
}
}  // namespace

HICON TrayImages::Get(int index, int size) {
  if (index < 0 || index >= kCount || size <= 0) return nullptr;
  if (size != size_) {
    for (auto& image : images_) image.Reset();
    emblemLoaded_ = false;
    size_ = size;
  }
  if (!images_[index]) {
    if (!emblemLoaded_) {
      emblem_ = EmblemPixels(instance_, size_);
      emblemLoaded_ = true;
    }
    static const Rgb white{254, 254, 254}, red{255, 0, 0}, blue{0, 38, 255}, green{0, 255, 33};
    static const Rgb backgrounds[kCount][2] = {
        {white, white}, {red, red}, {blue, blue}, {green, green}, {blue, green}};
    images_[index] = MakeImage(emblem_, size_, backgrounds[index][0], backgrounds[index][1]);
  }
  return images_[index].Get();
}

}  // namespace plat::win
