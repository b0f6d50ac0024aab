// A control hosting one inner control (a list or a tree, set by the subclass) beside a
// vertical scroll bar, the two laid out side by side; the height can snap to whole lines.
#pragma once

#include <QScrollBar>

#include "controls/flatsunken.h"

class CScrolledControl : public CTransparentControl {
  Q_OBJECT
public:
  explicit CScrolledControl(QWidget* owner = nullptr);
  ~CScrolledControl() override;

  // Line height in pixels (1: no snapping) and lines per page.
  virtual int GetAlignHeight() const { return 1; }
  virtual int GetPageSize() const { return 1; }

  void SetBounds(int left, int top, int width, int height) override;
  // Resizes the control so that exactly n lines of the inner control fit.
  void SetLinesCount(int n);
  int GetLinesCount() const { return GetPageSize(); }
  void SetWindowSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  void DoOpenCountChanged(int count);
  void DoTopItemChanged(int top);
  QWidget* Inner() const { return FInner; }
  QScrollBar* Bar() const { return FBar; }

protected:
  // The subclass's inner control; owned from then on.
  void SetInner(QWidget* inner);
  // The bar moved to the offset: the inner control scrolls there.
  virtual void ScrollTo(int offset) { (void)offset; }
  void focusInEvent(QFocusEvent* event) override;

private:
  void BarVisibilityChanged();
  int InnerFrameHeight(int width, int height) const;

  QWidget* FInner = nullptr;
  QScrollBar* FBar = nullptr;
  bool FInLayout = false;
};
