// Thin subclasses of the standard widgets used by the forms and dialogs: a group box, tab
// sheets whose captions are shortened to fit fixed-width tabs, a page control with images,
// button-style tabs and fixed tab widths, a check box, a button with a background colour
// and a track bar with a selection range.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <vector>

#include "controls/imagelist.h"
#include "core/components/componentmodel.h"

namespace controls {

class CGroupBox : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ title WRITE setTitle)
 public:
  Q_INVOKABLE explicit CGroupBox(QWidget* owner = nullptr);
};

class CPageControl;

class CTabSheet : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
  Q_PROPERTY(int ImageIndex READ GetImageIndex WRITE SetImageIndex)
 public:
  Q_INVOKABLE explicit CTabSheet(QWidget* owner = nullptr);
  QString GetCaption() const { return FCaption; }
  void SetCaption(const QString& caption);
  // The image of the sheet's tab in the page control's image list.
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  // Puts the caption into the tab, shortened to the room of the tab.
  void BoundCaption();
  CPageControl* PageControl() const;

 private:
  QString FCaption;
  int FImageIndex = 0;
};

// The sheets are streamed as the page control's children in tab order; a sheet a stream
// brings becomes a tab at the end.
class CPageControl : public QTabWidget, public core::IComponentContainer, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(CImageList* Images READ GetImages WRITE SetImages)
  Q_PROPERTY(CTabSheet* ActivePage READ GetActivePage WRITE SetActivePage)
  Q_PROPERTY(bool Buttons READ GetButtons WRITE SetButtons)
  Q_PROPERTY(bool FixedWidth READ GetFixedWidth WRITE SetFixedWidth)
  Q_PROPERTY(bool FocusNever MEMBER FocusNever)
  Q_PROPERTY(bool FocusOnButtonDown MEMBER FocusOnButtonDown)
 public:
  Q_INVOKABLE explicit CPageControl(QWidget* owner = nullptr);
  void AddSheet(CTabSheet* sheet);
  bool GetButtons() const { return FButtons; }
  void SetButtons(bool buttons);
  bool GetFixedWidth() const { return FFixedWidth; }
  void SetFixedWidth(bool fixed);
  // Spreads the width over the tabs (fixed width only) and re-shortens their captions.
  void SetWidths();
  int TabWidth() const { return FTabWidth; }
  CImageList* GetImages() const { return FImages; }
  void SetImages(CImageList* images);
  // Gives every sheet's tab the image of its ImageIndex (no images without a list).
  void SetImageIndexes();
  CTabSheet* GetActivePage() const { return qobject_cast<CTabSheet*>(currentWidget()); }
  void SetActivePage(CTabSheet* sheet);

  // IComponentContainer
  std::vector<QObject*> StreamedChildren() const override;
  void InsertStreamedChild(QObject* child) override;
  void Loaded() override;
  unsigned VisibleCount = 0;
  bool FocusNever = false;
  bool FocusOnButtonDown = false;

  // The room for a caption inside a tab of the fixed width.
  int CaptionRoom() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FButtons = false;
  bool FFixedWidth = false;
  int FTabWidth = 0;
  QPointer<CImageList> FImages;
  QMetaObject::Connection FImagesChanged;
};

class CCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
  Q_PROPERTY(bool Transparent READ GetTransparent WRITE SetTransparent)
 public:
  Q_INVOKABLE explicit CCheckBox(QWidget* owner = nullptr);
  bool GetTransparent() const { return FTransparent; }
  // Transparent: the parent's background shows through (Qt paints check boxes that way
  // when the box does not fill its own background).
  void SetTransparent(bool transparent);

 private:
  bool FTransparent = false;
};

class CButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(QColor BackColor READ GetBackColor WRITE SetBackColor)
 public:
  Q_INVOKABLE explicit CButton(QWidget* owner = nullptr);
  QColor GetBackColor() const { return FBackColor; }
  void SetBackColor(const QColor& color);

 private:
  QColor FBackColor = Qt::white;
};

class CTrackBar : public QSlider {
  Q_OBJECT
  Q_PROPERTY(bool SelectRange MEMBER SelectRange)
  Q_PROPERTY(int Position READ value WRITE setValue)
  Q_PROPERTY(int Min READ minimum WRITE setMinimum)
  Q_PROPERTY(int Max READ maximum WRITE setMaximum)
 public:
  Q_INVOKABLE explicit CTrackBar(QWidget* owner = nullptr);
  bool SelectRange = false;
  int SelStart = 0, SelEnd = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
