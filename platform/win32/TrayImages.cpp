#include "platform/win32/TrayImages.h"

#include <cstdint>
#include <vector>

namespace plat::win {

namespace {
constexpr int kSize = 16;
constexpr int kEmblemIconId = 1;  // the application's icon in the resources

struct Bgra {
  std::uint8_t b, g, r, a;
};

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

// The emblem's pixels, straight (not premultiplied) alpha; empty when the
// program has no icon of its own.
std::vector<Bgra> EmblemPixels(HINSTANCE instance) {
  UniqueIcon icon(static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(kEmblemIconId), IMAGE_ICON, kSize, kSize, LR_DEFAULTCOLOR)));
  if (!icon) return {};
  ICONINFO info{};
  if (!::GetIconInfo(icon.Get(), &info)) return {};
  UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  if (!color) return {};
  std::vector<Bgra> pixels(kSize * kSize);
  BITMAPINFO bi = TopDown32(kSize);
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (::GetDIBits(dc.Get(), color.Get(), 0, kSize, pixels.data(), &bi, DIB_RGB_COLORS) != kSize) return {};
  bool anyAlpha = false;
  for (const auto& p : pixels) anyAlpha = anyAlpha || p.a != 0;
  if (!anyAlpha && mask) {
    // An icon without an alpha channel: its mask tells what is transparent.
    std::vector<Bgra> maskPixels(kSize * kSize);
    BITMAPINFO mi = TopDown32(kSize);
    if (::GetDIBits(dc.Get(), mask.Get(), 0, kSize, maskPixels.data(), &mi, DIB_RGB_COLORS) == kSize)
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].a = maskPixels[i].r ? 0 : 255;
  }
  return pixels;
}

std::uint8_t Over(std::uint8_t fg, std::uint8_t bg, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((fg * alpha + bg * (255 - alpha) + 127) / 255);
}

// One fully opaque image: the background square (left and right halves may
// differ) with the emblem over it.
UniqueIcon MakeImage(const std::vector<Bgra>& emblem, Rgb left, Rgb right) {
  BITMAPINFO bi = TopDown32(kSize);
  void* bits = nullptr;
  UniqueBitmap color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) return UniqueIcon();
  auto* out = static_cast<Bgra*>(bits);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgb& bg = x < kSize / 2 ? left : right;
      Bgra p{bg.b, bg.g, bg.r, 255};
      if (!emblem.empty()) {
        const Bgra& e = emblem[y * kSize + x];
        p = {Over(e.b, bg.b, e.a), Over(e.g, bg.g, e.a), Over(e.r, bg.r, e.a), 255};
      }
      out[y * kSize + x] = p;
    }
  }
  // An all-zero mask: no pixel is transparent.
  std::vector<std::uint8_t> zeros(kSize * kSize / 8, 0);
  UniqueBitmap mask(::CreateBitmap(kSize, kSize, 1, 1, zeros.data()));
  ICONINFO info{TRUE, 0, 0, mask.Get(), color.Get()};
  return UniqueIcon(::CreateIconIndirect(&info));
}
}  // namespace

std::vector<UniqueIcon> MakeTrayImages(HINSTANCE instance) {
  const Rgb white{254, 254, 254}, red{255, 0, 0}, blue{0, 38, 255}, green{0, 255, 33};
  const std::vector<Bgra> emblem = EmblemPixels(instance);
  std::vector<UniqueIcon> images;
  images.push_back(MakeImage(emblem, white, white));
  images.push_back(MakeImage(emblem, red, red));
  images.push_back(MakeImage(emblem, blue, blue));
  images.push_back(MakeImage(emblem, green, green));
  images.push_back(MakeImage(emblem, blue, green));
  return images;
}

}  // namespace plat::win
