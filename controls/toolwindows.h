// Tool windows and docks. A tool window is a child window of the main window's client area
// with a small caption it draws itself; it floats over the client area or sits in one of
// the docks at the client area's edges. The user drags it by its caption or grip: an
// outline follows the mouse and snaps to a dock whose side the window allows; dropping
// moves the window into a dock, out of it, or to a new floating place. Two caption buttons
// dock or undock it and close it. Grouping docks arrange their windows by dock paths.
#pragma once

#include <QPointer>
#include <QRect>

#include "controls/alignsupport.h"
#include "controls/sizeevents.h"
#include "core/components/componentmodel.h"
#include "gui/widget.h"

class QRubberBand;
namespace gui {
struct CMouseMessage;
}

namespace controls {
class CFlatDock;

class CFlatToolWindow : public gui::CWidget, public IDockable, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(bool Visible READ GetVisible WRITE setVisible)
  Q_PROPERTY(QString FontName READ GetFontName WRITE SetFontName)
  Q_PROPERTY(int DockingTo MEMBER DockingTo)
  Q_PROPERTY(CFlatDock* DefaultDockedTo READ GetDefaultDockedTo WRITE SetDefaultDockedTo)
  Q_PROPERTY(QString DockPath READ GetDockPathQ WRITE SetDockPathQ)
  Q_PROPERTY(bool ReSizable MEMBER ReSizable)
  Q_PROPERTY(bool Buttons MEMBER Buttons)
  Q_PROPERTY(bool Grouping READ GetGrouping WRITE SetGrouping)
  Q_PROPERTY(bool DockCaption READ GetDockCaption WRITE SetDockCaption)
  Q_PROPERTY(bool LeftTopMove MEMBER LeftTopMove)
  Q_PROPERTY(int SaveLeft MEMBER SaveLeft)
  Q_PROPERTY(int SaveTop MEMBER SaveTop)
  Q_PROPERTY(QString SaveDockPath READ GetSaveDockPathQ WRITE SetSaveDockPathQ)
  Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
  Q_PROPERTY(bool Transparent READ GetTransparent WRITE SetTransparent)
  Q_PROPERTY(core::CMethodRef OnCreate MEMBER OnCreate)
  Q_PROPERTY(core::CMethodRef OnDestroy MEMBER OnDestroy)
  Q_PROPERTY(core::CMethodRef OnSize MEMBER OnSize)
  Q_PROPERTY(core::CMethodRef OnSizing MEMBER OnSizing)
 public:
  // Dock sides a window may snap to.
  enum { dtLeft = 1, dtTop = 2, dtRight = 4, dtBottom = 8 };

  Q_INVOKABLE explicit CFlatToolWindow(QWidget* owner = nullptr);
  ~CFlatToolWindow() override;

  QString GetCaption() const { return FCaption; }
  void SetCaption(const QString& caption);
  void SetLeft(int v) { move(v, y()); }
  void SetTop(int v) { move(x(), v); }
  void SetWidth(int v) { resize(v, height()); }
  void SetHeight(int v) { resize(width(), v); }
  bool GetVisible() const { return !isHidden(); }
  QString GetFontName() const { return font().family(); }
  void SetFontName(const QString& name);
  CFlatDock* GetDefaultDockedTo() const;
  void SetDefaultDockedTo(CFlatDock* dock);
  QString GetDockPathQ() const { return QString::fromStdString(FDockPath); }
  void SetDockPathQ(const QString& p) { FDockPath = p.toStdString(); }
  QString GetSaveDockPathQ() const { return QString::fromStdString(FSaveDockPath); }
  void SetSaveDockPathQ(const QString& p) { FSaveDockPath = p.toStdString(); }
  bool GetGrouping() const { return FGrouping; }
  void SetGrouping(bool grouping);
  bool GetDockCaption() const { return FDockCaption; }
  void SetDockCaption(bool on);
  QString GetLanguage() const { return FLanguage; }
  void SetLanguage(const QString& language);
  // Transparent: once loaded, the background is not filled before the window paints.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool transparent);

  // IDockable
  std::string GetDockPath() const override { return FDockPath; }
  void SetDockPath(const std::string& path) override { FDockPath = path; }
  std::string GetSaveDockPath() const override { return FSaveDockPath; }
  bool Moved() const override { return FMoved; }
  void SetMoved(bool moved) override { FMoved = moved; }

  void Loaded() override;
  // A grouping dock re-lays out when one of its windows is shown or hidden.
  void setVisible(bool visible) override;
  bool Docked() const;
  bool InVerticalDock() const;
  CFlatDock* Dock() const;
  // Changes the parent (a dock, or the client area); the client size stays.
  void SetParentControl(QWidget* parent);
  // Docked: out of the dock; floating: into DefaultDockedTo (nothing without one).
  void SwitchDocked();
  // The window rectangle for a change of parent that keeps the client size.
  static QRect ChangeRect(const QRect& rect, const QWidget* from, const QWidget* to, bool dockCaption);
  // Widget-relative rectangles of the dock button (0) and the close button (1).
  QRect ButtonRect(int index) const;
  bool BeginDrag(const QPoint& globalPos);
  void AlignIfNeed();
  QWidget* WinControls(int i) const;

  int DockingTo = 0;
  bool ReSizable = false;
  bool Buttons = false;
  bool LeftTopMove = false;
  int SaveLeft = 0, SaveTop = 0;
  // OnCreate(QObject* window): once the window has been read from a stream.
  core::CMethodRef OnCreate;
  // OnDestroy(QObject* window): as the window is being destroyed, before its children.
  core::CMethodRef OnDestroy;
  // OnSize(QSize* clientSize): the handler may change the size; the window follows.
  core::CMethodRef OnSize;
  CSizeHandler SizeHandler;
  // OnSizing(QSize* clientSize): while the user drags a border; may change the size.
  core::CMethodRef OnSizing;
  CSizeHandler SizingHandler;

 protected:
  void PaintFrame(QPainter& p) override;
  void ControlsChanged() override { AlignIfNeed(); }
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend bool ToolWindowDragHook(gui::CMouseMessage&);
  void UpdateFrame();
  bool IsMouseInside(const QPoint& screenPoint);
  int HitButton(const QPoint& p) const;
  // Sizing edges under a widget-relative point: bit 1 left, 2 top, 4 right, 8 bottom.
  int SizingEdges(const QPoint& p) const;

  QString FCaption;
  QString FLanguage;
  std::string FDockPath, FSaveDockPath;
  QPointer<CFlatDock> FDefaultDockedTo;
  bool FGrouping = false;
  bool FDockCaption = false;
  bool FLoaded = false;
  bool FMoved = false;
  bool FTransparent = false;
  CSizeCorrection FSizeCorrection;
  int FHotButton = -1;
  bool FButtonDown = false;
  int FSizing = 0;
  QPoint FSizeStart;
  QRect FSizeRect;
};

class CFlatDock : public gui::CWidget, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(int Align READ GetAlign WRITE SetAlignValue)
  Q_PROPERTY(bool Visible READ GetVisible WRITE setVisible)
  Q_PROPERTY(bool Grouping READ GetGrouping WRITE SetGrouping)
  Q_PROPERTY(core::CMethodRef OnSize MEMBER OnSize)
 public:
  Q_INVOKABLE explicit CFlatDock(QWidget* owner = nullptr);
  ~CFlatDock() override;

  int GetAlign() const { return int(Align()); }
  void SetAlignValue(int a) { SetAlign(gui::CAlign(a)); }
  bool GetVisible() const { return !isHidden(); }
  bool GetGrouping() const { return FGrouping; }
  void SetGrouping(bool grouping);
  bool Vertical() const { return Align() == gui::CAlign::alLeft || Align() == gui::CAlign::alRight; }

  void Loaded() override;
  void SetLoaded() { Loaded(); }
  void Insert(CFlatToolWindow* window);
  void Remove(CFlatToolWindow* window);
  void AlignIfNeed();
  // OnSize(QSize* clientSize): after every size change; a change of the size is ignored.
  core::CMethodRef OnSize;

 protected:
  void PaintFrame(QPainter& p) override;
  void ControlsChanged() override { AlignIfNeed(); }
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FGrouping = false;
  bool FLoaded = false;
};

// The drag of a tool window (one at a time).
bool ToolWindowDragging();
// Ends a drag in progress as a drop at the cursor (deactivation of the application).
void EndToolWindowDrag();
bool ToolWindowDragHook(gui::CMouseMessage& message);

}  // namespace controls
