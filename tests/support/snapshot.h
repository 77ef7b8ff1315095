#pragma once
// Reading the program's snapshots (link Qt6::Gui).
#include <QImage>

namespace test_support {

// Pels in the colours of the map's roads and water (blue, red, dark red, dark blue): neither the
// pale grey of an empty map nor the window colour.
inline int drawnPels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y) & 0xffffff;
      if (p == 0x0000ff || p == 0xff0000 || p == 0x800000 || p == 0x000080) ++n;
    }
  return n;
}

// Pels that differ between two snapshots of one size (every pel when the sizes differ).
inline int differingPels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
  return n;
}

}  // namespace test_support
