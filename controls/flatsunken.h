// The bases of the windowed controls: CTransparentControl (a background that is not
// erased once loaded, size and destruction events, the size of one character, a default
// name) and CFlatSunken (a two-pixel frame, flat while idle and sunken while the mouse is
// over the control or it has the focus; a character caret; deferred visibility). The
// tracking service keeps the hot control (the one under the mouse) and tests it again on
// every mouse message and once a second, because no leave notice fits every case.
#pragma once

#include <QPoint>
#include <QPointer>

#include <functional>

#include "core/components/componentmodel.h"
#include "gui/widget.h"

namespace controls {

class CTransparentControl : public gui::CWidget, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(bool Visible READ isVisibleTo WRITE setVisible)
  Q_PROPERTY(core::CMethodRef OnDestroy MEMBER OnDestroy)
  Q_PROPERTY(core::CMethodRef OnSize MEMBER OnSize)
 public:
  explicit CTransparentControl(QWidget* owner = nullptr);
  ~CTransparentControl() override;

  bool isVisibleTo() const { return !isHidden(); }
  int CharWidth = 0;
  int CharHeight = 0;
  core::CMethodRef OnDestroy;
  core::CMethodRef OnSize;
  // (sender, button, modifiers, x, y) when a mouse button is released over the control; the
  // controls that publish it name it OnMouseUp.
  core::CMethodRef OnMouseUp;

  void Loaded() override;
  bool IsLoaded() const { return FLoaded; }
  // Creators that build a control at run time mark it loaded themselves.
  void SetLoaded(bool loaded);
  // The background is not erased once loaded (the control paints all of it).
  void SetOpaque(bool opaque);
  bool Opaque() const { return FOpaque; }
  virtual void FontChanged();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Lets the control handle the release first (MouseReleased), then reports it (OnMouseUp):
  // a handler sees the state the click made.
  void mouseReleaseEvent(QMouseEvent* event) final;
  virtual void MouseReleased(QMouseEvent*) {}

 private:
  void ApplyOpaque();
  bool FLoaded = false;
  bool FOpaque = true;
  bool FDestroyed = false;
};

// The mouse-leave tracking of flat controls.
using CMouseInsideTest = std::function<bool(const QPoint& screenPoint)>;
void RegisterFlatControl(QWidget* control, CMouseInsideTest test);
void UnregisterFlatControl(QWidget* control);
// Makes the control hot (the previous one leaves); false while the application is inactive.
bool EnterFlatControl(QWidget* control);
QWidget* HotFlatControl();
int FlatControlCount();
// The hot control leaves (deactivation).
void LeaveFlatControls();

// The hot state of a flat control built on a Qt item view, which cannot derive from the
// flat base: the view calls these from its mouse-move, leave test and paint.
class CFlatHotState {
 public:
  bool Hot() const { return FHot; }
  // The mouse moved over the view: it becomes the hot control.
  void MouseMoved(QWidget* view);
  // The leave test of the tracking: outside, the view cools down.
  bool MouseInside(QWidget* view, const QPoint& screenPoint);
  // The frame: sunken while hot or focused, flat otherwise.
  void PaintFrame(QWidget* view, bool focused) const;

 private:
  bool FHot = false;
};
// The check of the timer: the hot control is tested at the cursor position.
void CheckHotFlatControl();
bool ApplicationActive();

class CFlatSunken : public CTransparentControl {
  Q_OBJECT
  Q_PROPERTY(bool SafeVisible READ GetSafeVisible WRITE SetSafeVisible STORED false)
  Q_PROPERTY(core::CMethodRef OnVisibleChanged MEMBER OnVisibleChanged)
 public:
  explicit CFlatSunken(QWidget* owner = nullptr);
  ~CFlatSunken() override;

  bool GetSafeVisible() const { return FSafeVisible; }
  // Applied when the event loop next runs, then OnVisibleChanged(this, visible).
  void SetSafeVisible(bool visible);

  bool MouseInside = false;
  bool PrevMouseInside = false;
  bool Focusable = false;
  bool ArrowKeys = false;
  int CursorX = 0, CursorY = 0;
  QPoint CaretOrigin;
  core::CMethodRef OnVisibleChanged;
  std::function<void(CFlatSunken*, bool)> VisibleChanged;

  bool FlatBorder() const { return FFlatBorder; }
  void SetFlatBorder(bool on);
  virtual bool DoMouseEnter(int x, int y);
  virtual bool IsMouseInside(const QPoint& screenPoint);
  virtual void SafeEnter();
  virtual void SafeExit();
  // Gives the focus to the parent.
  void KillFocus();
  void SizeToClient(int& w, int& h) const;
  void ClientToSize(int& w, int& h) const;

  bool VisibleCursor() const { return FVisibleCursor; }
  void SetVisibleCursor(bool visible);
  void MoveCursor(int x, int y);
  QRect CaretRect() const;

 protected:
  // The focus as the control's headless model asks for it. Taking it: without an active
  // window the focus cannot come, and the model is told through gained all the same.
  // Giving it up: the focus goes to the parent, or the model that holds it loses it.
  template <class TModel>
  void FollowModelFocus(TModel& model, std::function<void()> gained) {
    model.TakeFocus = [this, &model, gained = std::move(gained)] {
      setFocus(Qt::MouseFocusReason);
      if (!hasFocus() && !model.Focused()) gained();
    };
    model.ReleaseFocus = [this, &model] {
      if (hasFocus())
        KillFocus();
      else if (model.Focused())
        model.FocusLost();
    };
  }
  void PaintFrame(QPainter& p) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void childEvent(QChildEvent* event) override;
  // With ArrowKeys, the arrow keys pressed in a child are handled by this control.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplySafeVisible();
  bool FSafeVisible = false;
  bool FFlatBorder = true;
  bool FVisibleCursor = false;
  bool FPosted = false;
};

}  // namespace controls
