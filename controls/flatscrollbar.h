// The vertical scroll bar of the flat look: the offset arithmetic (CScrollModel, no display
// needed) and the narrow widget with an up and a down button, a track and a raised thumb
// (CFlatScrollBar). The bar hides itself (width 0) when the whole range fits into a page.
#pragma once

#include <functional>

#include "controls/flatsunken.h"

namespace controls {

class CScrollModel {
 public:
  int LineSize() const { return FLineSize; }
  int PageSize() const { return FPageSize; }
  int MinOfs() const { return FMinOfs; }
  int MaxOfs() const { return FMaxOfs; }
  int Offset() const { return FOffset; }
  // The largest offset the top of a page can take.
  int MaxTop() const { return FMaxTop; }

  // The guarded change: clamped to MinOfs..MaxTop, offered to OnBeforeChangeOffset, then
  // stored and reported. Nothing happens when the offset stays.
  void SetOffset(int v);
  // The setters clamp the offset silently (no event).
  void SetMinOfs(int v);
  void SetMaxOfs(int v);
  void SetLineSize(int v);
  void SetPageSize(int v);
  void SetLinePage(int line, int page);

  void DoLineUp();
  void DoLineDown();
  void DoPageUp();
  void DoPageDown();
  // One notch (120) moves two lines, not one.
  void Wheel(int delta);

  // Thumb geometry for a track of h pixels between the buttons (client height − 2 buttons):
  // size and track length (h − size; 0 without a page step or range), position for the offset.
  void CalcThumb(int h, int minThumb, int& pos, int& size, int& track) const;
  int ThumbPosFor(int offset, int track) const;
  // The offset a thumb dragged to p pixels shows; the drag stores it without asking first.
  int OffsetForThumb(int p, int track) const;
  void DragTo(int offset);
  // Width the bar will have for a client height, steps and range (0 = hidden).
  static int WidthFor(int clientHeight, int line, int page, int minOfs, int maxOfs, int button, int barWidth);

  std::function<void(int ofs)> OnChangeOffset;
  std::function<void(int& ofs)> OnBeforeChangeOffset;
  std::function<void(int&ofs)> OnLineUp, OnLineDown, OnPageUp, OnPageDown;
  // The offset changed (the widget moves its thumb).
  std::function<void()> OffsetChanged;
  // Ranges or steps changed (the widget recomputes its thumb and visibility).
  std::function<void()> ParamsChanged;

 private:
  void Clamp();
  void Recalc();
  void CallOffsetHandler(const std::function<void(int&)>& handler);

  int FLineSize = 0, FPageSize = 0, FMinOfs = 0, FMaxOfs = -1, FOffset = 0, FMaxTop = 0, FPageStep = 0;
};

class CFlatScrollBar : public CFlatSunken {
  Q_OBJECT
  Q_PROPERTY(int LineSize READ GetLineSize WRITE SetLineSize)
  Q_PROPERTY(int PageSize READ GetPageSize WRITE SetPageSize)
  Q_PROPERTY(int MinOfs READ GetMinOfs WRITE SetMinOfs)
  Q_PROPERTY(int MaxOfs READ GetMaxOfs WRITE SetMaxOfs)
  Q_PROPERTY(int MaxTop READ GetMaxTop STORED false)
  Q_PROPERTY(int Offset READ GetOffset WRITE SetOffset)
 public:
  Q_INVOKABLE explicit CFlatScrollBar(QWidget* owner = nullptr);
  ~CFlatScrollBar() override;

  CScrollModel& Model() { return FModel; }
  int GetLineSize() const { return FModel.LineSize(); }
  void SetLineSize(int v) { FModel.SetLineSize(v); }
  int GetPageSize() const { return FModel.PageSize(); }
  void SetPageSize(int v) { FModel.SetPageSize(v); }
  int GetMinOfs() const { return FModel.MinOfs(); }
  void SetMinOfs(int v) { FModel.SetMinOfs(v); }
  int GetMaxOfs() const { return FModel.MaxOfs(); }
  void SetMaxOfs(int v) { FModel.SetMaxOfs(v); }
  int GetMaxTop() const { return FModel.MaxTop(); }
  int GetOffset() const { return FModel.Offset(); }
  void SetOffset(int v) { FModel.SetOffset(v); }
  void DoLineUp() { FModel.DoLineUp(); }
  void DoLineDown() { FModel.DoLineDown(); }
  void DoPageUp() { FModel.DoPageUp(); }
  void DoPageDown() { FModel.DoPageDown(); }

  // Button size B and bar width W shared by all bars.
  static int ButtonSize();
  static int BarWidth() { return ButtonSize() + 4; }

  void SetHeightLinePage(int height, int line, int page);
  int GetWidthByHeightLinePage(int height, int line, int page) const;
  // Thumb and visibility for the current client height.
  void CalcParams();
  int ThumbPos() const { return FThumbPos; }
  int ThumbSize() const { return FThumbSize; }
  int TrackLength() const { return FTrack; }

  void SetBounds(int left, int top, int width, int height) override;
  bool IsMouseInside(const QPoint& screenPoint) override;
  void BeginUpdate() { FUpdating = true; }
  void EndUpdate() { FUpdating = false; }

  // One auto-repeat step of the pressed button or of the paging.
  void DoMoveLine();
  void DoMovePage();

 protected:
  void PaintClient(QPainter& p) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void MouseReleased(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetThumbPosSize(int pos, int size);
  int ButtonAt(const QPoint& client) const;
  void StartRepeat(bool page);
  void EndPress();

  CScrollModel FModel;
  int FThumbPos = 0, FThumbSize = 0, FTrack = 0;
  int FLastY = 0, FGrab = 0;
  bool FDragging = false, FPaging = false, FPageUp = false, FButtonDown = false;
  bool FWidthLock = true;
  int FHot = -1, FPressed = -1;
  bool FUpdating = false;
  QPoint FMouse;  // last mouse point (client)
  bool FMouseOver = false;
};

}  // namespace controls
