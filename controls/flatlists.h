// Small controls of the flat look: a one-column list of texts with a highlighted current
// item over the virtual list (CFlatSimpleListBox, the messages pane), the platform's list
// box with the flat frame (CFlatSimpleList), a scrolled control around it with the flat
// scroll bar (CFlatSimpleListView) and a vertical etched line between tool buttons.
#pragma once

#include <QListWidget>

#include <functional>

#include "controls/flatlistbox.h"
#include "controls/scrolledcontrol.h"
#include "core/stringlist.h"

namespace controls {

class CFlatSimpleListBox : public CFlatListBox {
  Q_OBJECT
  Q_PROPERTY(int TopIndex READ GetTopIndex WRITE SetTopIndex)
  Q_PROPERTY(int ItemIndex READ GetItemIndex WRITE SetItemIndex)
  Q_PROPERTY(core::CStrings* Items READ GetItems WRITE SetItems)
 public:
  Q_INVOKABLE explicit CFlatSimpleListBox(QWidget* owner = nullptr);
  ~CFlatSimpleListBox() override;

  int GetTopIndex() const { return Bar()->GetOffset(); }
  void SetTopIndex(int v) { Bar()->SetOffset(v); }
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int i);
  core::CStrings* GetItems() { return &FItems; }
  void SetItems(core::CStrings* items) {
    if (items && items != &FItems) FItems.Assign(*items);
  }
  int HighlightedRow() const { return FHighlighted; }
  // Rewrites the grid's lines for the current page.
  void UpdateLines();
  void BeginUpdate() override;
  void EndUpdate() override;

  std::function<void(CFlatSimpleListBox*)> OnClick;
  // The background of the current item, by item (unset: CurrentBack for every item).
  std::function<QRgb(int item)> CurrentBackOf;

  static QRgb CurrentText() { return qRgb(255, 255, 255); }
  static QRgb CurrentBack() { return qRgb(128, 0, 0); }

 private:
  void DoChange();
  void SetRowColors(int row, bool current);

  core::CStringList FItems;
  int FItemIndex = -1;
  int FHighlighted = -1;
};

// The flat frame over a platform list: sunken while the mouse is over it or it is focused.
class CFlatSimpleList : public QListWidget {
  Q_OBJECT
 public:
  explicit CFlatSimpleList(QWidget* owner = nullptr);
  ~CFlatSimpleList() override;

  bool Hot() const { return FHot.Hot(); }
  virtual bool IsFocused() const;
  int TopIndex() const;
  void SetTopIndex(int index);
  // Rows that fit the visible height (whole rows).
  int VisibleRows() const;
  void SetLoaded(bool loaded) { FLoaded = loaded; }

  std::function<void(int index)> OnTopItemChanged;
  std::function<bool(CFlatSimpleList*)> OnGetFocused;
  std::function<void(CFlatSimpleList*)> OnCancelEdit;

 protected:
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  bool IsMouseInside(const QPoint& screenPoint);
  CFlatHotState FHot;
  bool FLoaded = false;
  int FLastTop = 0;
};

class CFlatSimpleListView : public CScrolledControl {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Items READ GetItems WRITE SetItems)
 public:
  Q_INVOKABLE explicit CFlatSimpleListView(QWidget* owner = nullptr);
  ~CFlatSimpleListView() override;

  CFlatSimpleList* List() const { return FList; }
  core::CStrings* GetItems();
  void SetItems(core::CStrings* items);
  int GetPageSize() const override;
  // The items changed: the bar's range follows.
  void ItemsChanged();

 protected:
  void ScrollTo(int offset) override;

 private:
  CFlatSimpleList* FList;
  core::CStringList FItemsCopy;
};

class CFlatSeparator : public gui::CWidget {
  Q_OBJECT
  Q_PROPERTY(bool AdjustHeight READ GetAdjustHeight WRITE SetAdjustHeight)
 public:
  Q_INVOKABLE explicit CFlatSeparator(QWidget* owner = nullptr);
  bool GetAdjustHeight() const { return FAdjustHeight; }
  // With the flag, the height becomes that of the control placed before the separator.
  void SetAdjustHeight(bool on);
  // Placing the separator into a parent takes the height of the parent's last control.
  void SetParent(QWidget* parent);

 protected:
  void PaintClient(QPainter& p) override;

 private:
  bool FAdjustHeight = false;
};

}  // namespace controls
