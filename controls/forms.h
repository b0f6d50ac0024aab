// The form of the environment's desktop windows, the cache of dialog forms and grid
// alignment of child controls. Forms are created empty and filled from component files;
// in the main window they live as sub-windows of its multiple-document area.
#pragma once

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <string>

#include "controls/sizeevents.h"
#include "core/components/componentmodel.h"
#include "gui/widget.h"

class QMdiArea;
class QMdiSubWindow;

namespace controls {

class CForm : public gui::CWidget, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
  Q_PROPERTY(QString FontName READ GetFontName WRITE SetFontName)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int SaveMinLeft MEMBER SaveMinLeft)
  Q_PROPERTY(int SaveMinTop MEMBER SaveMinTop)
  Q_PROPERTY(int SaveNormalLeft MEMBER SaveNormalLeft)
  Q_PROPERTY(int SaveNormalTop MEMBER SaveNormalTop)
  Q_PROPERTY(int SaveNormalRight MEMBER SaveNormalRight)
  Q_PROPERTY(int SaveNormalBottom MEMBER SaveNormalBottom)
  Q_PROPERTY(bool Grouping READ GetGrouping WRITE SetGrouping)
  Q_PROPERTY(bool Transparent READ GetTransparent WRITE SetTransparent)
  Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
  Q_PROPERTY(bool LeftTopMove MEMBER LeftTopMove)
  Q_PROPERTY(CWindowState WindowState READ GetWindowState WRITE SetWindowState)
  Q_PROPERTY(core::CMethodRef OnSize MEMBER OnSize)
  Q_PROPERTY(core::CMethodRef OnSizing MEMBER OnSizing)
  Q_PROPERTY(core::CMethodRef OnNCActivate MEMBER OnNCActivate)
  Q_PROPERTY(core::CMethodRef OnWindowStateChanged MEMBER OnWindowStateChanged)
 public:
  enum class CWindowState { wsNormal, wsMinimized, wsMaximized };
  Q_ENUM(CWindowState)

  Q_INVOKABLE explicit CForm(QWidget* owner = nullptr);
  ~CForm() override;

  void SetLeft(int v) { move(v, y()); }
  void SetTop(int v) { move(x(), v); }
  void SetWidth(int v) { resize(v, height()); }
  void SetHeight(int v) { resize(width(), v); }
  QString GetFontName() const { return font().family(); }
  void SetFontName(const QString& name);
  bool GetGrouping() const { return FGrouping; }
  void SetGrouping(bool grouping);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool transparent);
  QString GetLanguage() const { return FLanguage; }
  void SetLanguage(const QString& language);

  // The window the form's placement belongs to: its sub-window in a multiple-document
  // area, else the form itself.
  QWidget* PlacementWindow() const;
  CWindowState GetWindowState() const;
  // Applied at once, or when the stream has been read.
  void SetWindowState(CWindowState state);
  // The rectangle of the window when neither minimised nor maximised, and the position of
  // its minimised icon (null before it was minimised).
  QRect NormalRect() const;
  // Applies the saved normal rectangle, minimised position and window state.
  void ApplyPlacement();
  // Forgets the saved placement and window state (the window itself stays as it is): what
  // a stream read next does not set is not taken from before.
  void ForgetPlacement();
  // The window's icon from a picture file; false when the file holds no picture.
  bool LoadIconA(const QString& fileName);

  void Loaded() override;
  void BeforeSaveToFile() override;
  void AfterLoadFromFile() override;
  bool IsLoaded() const { return FLoaded; }
  void AlignIfNeed();
  // The windowed child at index i counted from the first windowed child; null past the end.
  QWidget* WinControls(int i) const;

  int SaveMinLeft = 0, SaveMinTop = 0;
  int SaveNormalLeft = 0, SaveNormalTop = 0, SaveNormalRight = 0, SaveNormalBottom = 0;
  bool LeftTopMove = false;
  // OnSize(QSize* clientSize): the handler may change the size; the window follows.
  core::CMethodRef OnSize;
  CSizeHandler SizeHandler;
  // OnSizing(QSize* clientSize): while the user drags a border; may change the size too.
  core::CMethodRef OnSizing;
  CSizeHandler SizingHandler;
  // OnNCActivate(QObject* form, bool active): after the window frame was (de)activated.
  core::CMethodRef OnNCActivate;
  // OnWindowStateChanged(CForm*, int state): 0 normal, 1 minimised, 2 maximised.
  core::CMethodRef OnWindowStateChanged;

 protected:
  void ControlsChanged() override { AlignIfNeed(); }
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchPlacementWindow();
  void TrackPlacement();
  // Presses on the left or top edges of a sub-window that must not start a resize.
  bool IsLeftTopEdge(const QPoint& p) const;
  void NCActivated(bool active);

  bool FLoaded = false;
  bool FGrouping = false;
  bool FTransparent = false;
  int FLastState = 0;
  bool FActive = false;
  QString FLanguage;
  CSizeCorrection FSizeCorrection;
  QPointer<QWidget> FWatched;
  QRect FNormalRect;
  QPoint FMinPos;
  CWindowState FWindowState = CWindowState::wsNormal;
  bool FWindowStateSet = false;
};

// Shows a form as a sub-window of the main window's multiple-document area; a form read
// from a stream gets its saved placement there.
QMdiSubWindow* AddMDIChild(QMdiArea* area, CForm* form);

// The dialog-form cache: a dialog is created on first use and kept until shutdown.
QWidget* FindCachedForm(const QMetaObject* cls);
void AddCachedForm(QWidget* form, const QMetaObject* cls);
int CachedFormCount();
template <class T>
T* CachedForm() {
  if (QWidget* f = FindCachedForm(&T::staticMetaObject)) return static_cast<T*>(f);
  T* form = new T(nullptr);
  AddCachedForm(form, &T::staticMetaObject);
  return form;
}
void DeleteForms();
// Makes the shutdown of the control library delete the cached dialogs.
void InitFormCache();
// Paints the pending regions of every visible top-level window at once.
void UpdateForms();

using CControlFilter = std::function<bool(QWidget*)>;
// Snaps the children's top left (and with snapEnd their right and bottom) to the grid.
int AlignToCurrentGrid(QWidget* parent, bool snapEnd, const CControlFilter& filter = {});
// -1: keep each child's own; -2: the smallest; -3: the largest; else the value.
void AlignSizes(QWidget* parent, int width, int height, const CControlFilter& filter = {});

}  // namespace controls
