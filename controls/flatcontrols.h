// The small flat controls: a strip of flat buttons whose glyphs come from consecutive
// images, a two-state field showing one text for checked and another for unchecked scaled
// to its height, and an edit box with the flat frame.
#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <vector>

#include "controls/flatsunken.h"
#include "controls/imagelist.h"
#include "core/stringlist.h"

namespace controls {

class CFlatButtons : public gui::CWidget {
  Q_OBJECT
  Q_PROPERTY(CImageList* Images READ GetImages WRITE SetImages)
  Q_PROPERTY(int FirstIndex READ GetFirstIndex WRITE SetFirstIndex)
  Q_PROPERTY(int ButtonsCount READ GetButtonsCount WRITE SetButtonsCount)
  Q_PROPERTY(int ButtonsWidth READ GetButtonsWidth WRITE SetButtonsWidth)
  Q_PROPERTY(int ButtonsHeight READ GetButtonsHeight WRITE SetButtonsHeight)
  Q_PROPERTY(core::CStrings* ButtonsHints READ GetButtonsHints WRITE SetButtonsHints)
  Q_PROPERTY(QString ButtonsStyles READ GetButtonsStyles WRITE SetButtonsStyles)
  Q_PROPERTY(QString Separators READ GetSeparators WRITE SetSeparators)
  Q_PROPERTY(core::CMethodRef OnButtonClick MEMBER OnButtonClick)
 public:
  Q_INVOKABLE explicit CFlatButtons(QWidget* owner = nullptr);

  // The glyphs: the images of a list (followed when it changes), or icons given in code.
  CImageList* GetImages() const { return FImageList; }
  void SetImages(CImageList* images);
  void SetImages(const std::vector<QIcon>& images);
  int GetFirstIndex() const { return FFirstIndex; }
  // clang-format off
  void SetFirstIndex(int v) { FFirstIndex = v; ReCreate(); }
  // clang-format on
  int GetButtonsCount() const { return int(FButtons.size()); }
  void SetButtonsCount(int n);
  int GetButtonsWidth() const { return FButtonsWidth; }
  // clang-format off
  void SetButtonsWidth(int v) { FButtonsWidth = v; ReCreate(); }
  int GetButtonsHeight() const { return FButtonsHeight; }
  void SetButtonsHeight(int v) { FButtonsHeight = v; ReCreate(); }
  // clang-format on
  // The hints reach the buttons' tooltips through the list's change notice, whether the
  // list is replaced here or changed in place, as a language file does.
  core::CStrings* GetButtonsHints() { return &FHints; }
  void SetButtonsHints(core::CStrings* hints) {
    if (hints && hints != &FHints) FHints.Assign(*hints);
  }
  QString GetButtonsStyles() const { return FStyles; }
  void SetButtonsStyles(const QString& styles);
  QString GetSeparators() const { return FSeparatorsText; }
  void SetSeparators(const QString& text);

  QToolButton* Button(int i) const { return FButtons[size_t(i)]; }
  QWidget* Separator(int i) const { return FSeparators[size_t(i)]; }
  int SeparatorCount() const { return int(FSeparators.size()); }
  // OnButtonClick(CFlatButtons*, int imageIndex)
  core::CMethodRef OnButtonClick;
  std::function<void(CFlatButtons*, int)> ButtonClicked;

 private:
  void ReCreate();
  void ApplyHints();
  void ApplyStyles();
  void Clicked(QToolButton* button);

  void TakeListImages();

  QPointer<CImageList> FImageList;
  QMetaObject::Connection FImageListChanged;
  std::vector<QIcon> FImages;
  std::vector<QToolButton*> FButtons;
  std::vector<QWidget*> FSeparators;
  std::vector<int> FSeparatorPos;
  core::CStringList FHints;
  QString FStyles, FSeparatorsText;
  int FFirstIndex = 0, FButtonsWidth = 0, FButtonsHeight = 0;
};

class CFlatCheckBox : public CFlatSunken {
  Q_OBJECT
  Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
  Q_PROPERTY(QString FalseStr READ GetFalseStr WRITE SetFalseStr)
  Q_PROPERTY(QString TrueStr READ GetTrueStr WRITE SetTrueStr)
  Q_PROPERTY(core::CMethodRef OnChange MEMBER OnChange)
  Q_PROPERTY(core::CMethodRef OnMouseUp MEMBER OnMouseUp)
 public:
  // The smallest font the texts are shrunk to.
  static constexpr int MinFontPixels = 4;

  Q_INVOKABLE explicit CFlatCheckBox(QWidget* owner = nullptr);
  bool GetChecked() const { return FChecked; }
  // Stores, repaints and fires OnChange even when the value is the same.
  void SetChecked(bool checked);
  QString GetFalseStr() const { return FFalse; }
  // clang-format off
  void SetFalseStr(const QString& s) { FFalse = s; CalcParams(); }
  QString GetTrueStr() const { return FTrue; }
  void SetTrueStr(const QString& s) { FTrue = s; CalcParams(); }
  // clang-format on
  // Fits the font to the client height and shrinks it until both texts fit the width.
  void CalcParams();
  core::CMethodRef OnChange;
  std::function<void(CFlatCheckBox*, bool)> Changed;

 protected:
  void PaintClient(QPainter& p) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FChecked = false;
  QString FFalse, FTrue;
  QPoint FFalsePos, FTruePos;
};

class CFlatEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ text WRITE setText)
  Q_PROPERTY(bool PopupEnabled READ GetPopupEnabled WRITE SetPopupEnabled)
  Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
 public:
  Q_INVOKABLE explicit CFlatEdit(QWidget* owner = nullptr);
  ~CFlatEdit() override;
  bool GetPopupEnabled() const { return FPopupEnabled; }
  void SetPopupEnabled(bool on);
  bool Hot() const { return FHot; }
  // A right click without the context menu (PopupEnabled off).
  std::function<void(CFlatEdit*, const QPoint&)> RightMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool IsMouseInside(const QPoint& screenPoint);
  bool FPopupEnabled = false;
  bool FHot = false;
};

}  // namespace controls
