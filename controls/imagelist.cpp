/*
 * Keeps images of one common size and format, and converts them to and from a single PNG strip.
 * Add brings each image to that size, which lets GetBitmap place image i at i * width and
 * SetBitmap cut the strip at the same steps. Changing the size drops the images, so the size must
 * be set before the strip is assigned.
 */
#include "controls/imagelist.h"

#include <QBuffer>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "controls/flatinit.h"

namespace controls {

CImageList::CImageList(QObject* owner) : QObject(owner) { AssignNameIfNeed(this); }

void CImageList::SetWidth(int width) {
  // At least 1, because SetBitmap steps through the strip by this width and would never finish
  // with 0.
  width = std::max(1, width);
  if (width == FWidth) return;
  FWidth = width;
  Clear();
}

void CImageList::SetHeight(int height) {
  height = std::max(1, height);
  if (height == FHeight) return;
  FHeight = height;
  Clear();
}

int CImageList::Add(const QImage& image) {
  QImage scaled = image.size() == QSize(FWidth, FHeight)
                      ? image
                      : image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FImages.push_back(scaled.convertToFormat(QImage::Format_ARGB32));
  emit Changed();
  return Count() - 1;
}

void CImageList::Clear() {
  // An empty list stays silent, so resizing it emits no signal either.
  if (FImages.empty()) return;
  FImages.clear();
  emit Changed();
}

QImage CImageList::Image(int index) const { return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage(); }

QIcon CImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  return QIcon(QPixmap::fromImage(FImages[size_t(index)]));
}

QByteArray CImageList::GetBitmap() const {
  if (FImages.empty()) return QByteArray();
  QImage strip(FWidth * Count(), FHeight, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  {
    QPainter p(&strip);
    // Source mode copies the pixels with their alpha instead of blending them into the strip.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < Count(); ++i) p.drawImage(i * FWidth, 0, FImages[size_t(i)]);
  }
  // The painter's scope has ended here, so drawing is finished before the strip is saved.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  strip.save(&buffer, "PNG");
  return bytes;
}

void CImageList::SetBitmap(const QByteArray& picture) {
  FImages.clear();
  QImage strip;
  if (!picture.isEmpty() && strip.loadFromData(picture, "PNG")) {
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // A rest narrower than one image is dropped: a strip 40 wide with width 16 gives images at 0
    // and 16, as 32 + 16 exceeds 40.
    for (int x = 0; x + FWidth <= strip.width(); x += FWidth) FImages.push_back(strip.copy(x, 0, FWidth, FHeight));
  }
  emit Changed();
}

}  // namespace controls
