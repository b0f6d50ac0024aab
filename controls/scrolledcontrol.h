// A control hosting one inner control (a list or a tree, set by the subclass) beside a
// vertical flat scroll bar, the two laid out side by side; the height can snap to whole lines.
#pragma once

#include "controls/flatscrollbar.h"
#include "controls/flatsunken.h"

namespace controls {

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
  // The inner control's count of open lines and its top line changed.
  void DoOpenCountChanged(int count);
  void DoTopItemChanged(int top);
  QWidget* Inner() const { return FInner; }
  CFlatScrollBar* Bar() const { return FBar; }

 protected:
  // The subclass's inner control; owned from then on.
  void SetInner(QWidget* inner);
  // The bar moved to the offset: the inner control scrolls there.
  virtual void ScrollTo(int offset) { (void)offset; }
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DoChangeScroll();
  int InnerFrameHeight() const;
  void Layout(int width, int& height);

  QWidget* FInner = nullptr;
  CFlatScrollBar* FBar = nullptr;
  bool FInLayout = false;
};

}  // namespace controls
