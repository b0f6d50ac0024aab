// A list of images of one size, the glyph source of page-control tabs and flat buttons.
// It is a component of its own, so a form holds it and its controls refer to it by name;
// the images are streamed as one picture with the images side by side.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QObject>

#include <vector>

namespace controls {

class CImageList : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ GetWidth WRITE SetWidth)
  Q_PROPERTY(int Height READ GetHeight WRITE SetHeight)
  Q_PROPERTY(QByteArray Bitmap READ GetBitmap WRITE SetBitmap)
 public:
  Q_INVOKABLE explicit CImageList(QObject* owner = nullptr);

  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  // A change of the size empties the list.
  void SetWidth(int width);
  void SetHeight(int height);
  int Count() const { return int(FImages.size()); }
  // Adds an image, scaled to the list's size; returns its index.
  int Add(const QImage& image);
  void Clear();
  // A null image or icon for an index outside the list.
  QImage Image(int index) const;
  QIcon Icon(int index) const;
  // PNG of the images side by side; an empty array for an empty list.
  QByteArray GetBitmap() const;
  // Cuts a picture into images of the list's width; a picture that is no image empties it.
  void SetBitmap(const QByteArray& picture);

 signals:
  void Changed();

 private:
  int FWidth = 16, FHeight = 16;
  std::vector<QImage> FImages;
};

}  // namespace controls
