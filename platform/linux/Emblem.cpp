#include "platform/linux/Emblem.h"

#include <QImage>
#include <QPixmap>

#include "zemro2_emblem.h"

namespace plat::desktop {
namespace {

QImage EmblemImage(const unsigned char* rgba, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* p = rgba + 4 * (y * size + x);
      image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
  }
  return image;
}

int Over(int fg, int bg, int alpha) { return (fg * alpha + bg * (255 - alpha) + 127) / 255; }

QIcon TrayImage(QRgb left, QRgb right) {
  constexpr int kSize = 16;
  QImage image(kSize, kSize, QImage::Format_RGB32);  // no pixel is transparent
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const QRgb bg = x < kSize / 2 ? left : right;
      const unsigned char* e = kEmblem16 + 4 * (y * kSize + x);
      image.setPixel(x, y, qRgb(Over(e[0], qRed(bg), e[3]), Over(e[1], qGreen(bg), e[3]),
                                Over(e[2], qBlue(bg), e[3])));
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(EmblemImage(kEmblem16, 16)));
  icon.addPixmap(QPixmap::fromImage(EmblemImage(kEmblem32, 32)));
  return icon;
}

std::vector<QIcon> TrayImages() {
  const QRgb white = qRgb(254, 254, 254), red = qRgb(255, 0, 0), blue = qRgb(0, 38, 255),
             green = qRgb(0, 255, 33);
  return {TrayImage(white, white), TrayImage(red, red), TrayImage(blue, blue), TrayImage(green, green),
          TrayImage(blue, green)};
}

}  // namespace plat::desktop
