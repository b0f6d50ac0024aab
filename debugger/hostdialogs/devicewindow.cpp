#include "debugger/hostdialogs/devicewindow.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include "controls/forms.h"
#include "controls/toolwindows.h"

using controls::CFlatToolWindow;
using controls::CForm;
using controls::CSizeHandler;

namespace {

// The canvas a library draws on: its record first, then what the drawing functions use.
struct CCanvas {
  CModelCanvas Record;
  QPainter* Painter;
};

QColor ModelColor(uint32_t color) { return QColor::fromRgb(QRgb(color | 0xFF000000u)); }
QPainter& PainterOf(CModelCanvas* canvas) { return *reinterpret_cast<CCanvas*>(canvas)->Painter; }

void CanvasFillRect(CModelCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
  if (canvas && width > 0 && height > 0) PainterOf(canvas).fillRect(x, y, width, height, ModelColor(color));
}

void CanvasEllipse(CModelCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill,
                   uint32_t outline) {
  if (!canvas || width <= 0 || height <= 0) return;
  QPainter& p = PainterOf(canvas);
  p.setPen(ModelColor(outline));
  p.setBrush(ModelColor(fill));
  p.drawEllipse(QRectF(x + 0.5, y + 0.5, width - 1, height - 1));
  p.setBrush(Qt::NoBrush);
}

void CanvasLine(CModelCanvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  if (!canvas) return;
  QPainter& p = PainterOf(canvas);
  p.setPen(ModelColor(color));
  p.drawLine(x1, y1, x2, y2);
}

int32_t CanvasText(CModelCanvas* canvas, int32_t x, int32_t y, const char* text, uint32_t color) {
  if (!canvas || !text) return 0;
  QPainter& p = PainterOf(canvas);
  const QString s = QString::fromUtf8(text);
  const QFontMetrics metrics(p.font());
  p.setPen(ModelColor(color));
  p.drawText(QPoint(x, y + metrics.ascent()), s);
  return metrics.horizontalAdvance(s);
}

}  // namespace

CDeviceWindowWidget::CDeviceWindowWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow, false);
  setFocusPolicy(Qt::ClickFocus);
  FModelWindow.Size = sizeof FModelWindow;
  FModelWindow.Host = this;
  FModelWindow.SetPaint = &SetPaint;
  FModelWindow.Invalidate = &Invalidate;
  FSize = size();
  FFont = font();
  FBackground = palette().color(backgroundRole()).rgb();
}

CDeviceWindowWidget::~CDeviceWindowWidget() {
  ResetOnXXX();
  LeaveUpdates();
  HandleDestroyed();
}

void CDeviceWindowWidget::SetPaint(CModelWindow* window, CModelPaintProc paint, void* context) {
  if (!window) return;
  auto* self = static_cast<CDeviceWindowWidget*>(window->Host);
  {
    std::lock_guard<std::mutex> lock(self->FShownMutex);
    self->FPaint = paint;
    self->FPaintContext = context;
    self->FFrame = QImage();
  }
  Invalidate(window);
}

void CDeviceWindowWidget::Invalidate(CModelWindow* window) {
  if (!window) return;
  auto* self = static_cast<CDeviceWindowWidget*>(window->Host);
  QMetaObject::invokeMethod(
      self, [self] { self->update(); }, Qt::QueuedConnection);
}

bool CDeviceWindowWidget::LibraryDraws() {
  std::lock_guard<std::mutex> lock(FShownMutex);
  return FPaint != nullptr;
}

QImage CDeviceWindowWidget::Render() {
  CModelPaintProc paint;
  void* context;
  QSize size;
  QFont font;
  QRgb background;
  {
    std::lock_guard<std::mutex> lock(FShownMutex);
    paint = FPaint;
    context = FPaintContext;
    size = FSize.expandedTo(QSize(1, 1));
    font = FFont;
    background = FBackground;
  }
  QImage image(size, QImage::Format_RGB32);
  image.fill(background);
  if (!paint) return image;
  // The pixels are the image's own: the library may write them between drawing calls.
  uchar* bits = image.bits();
  QPainter painter(&image);
  painter.setFont(font);
  CCanvas canvas{};
  canvas.Record.Size = sizeof canvas.Record;
  canvas.Record.Host = this;
  canvas.Record.Width = size.width();
  canvas.Record.Height = size.height();
  canvas.Record.Stride = int32_t(image.bytesPerLine());
  canvas.Record.Pixels = reinterpret_cast<uint32_t*>(bits);
  canvas.Record.FillRect = &CanvasFillRect;
  canvas.Record.Ellipse = &CanvasEllipse;
  canvas.Record.Line = &CanvasLine;
  canvas.Record.Text = &CanvasText;
  canvas.Painter = &painter;
  paint(context, &canvas.Record);
  painter.end();
  return image;
}

CModelSize CDeviceWindowWidget::ParentSize() {
  const QWidget* p = parentWidget();
  return p ? CModelSize{p->contentsRect().width(), p->contentsRect().height()} : CModelSize{width(), height()};
}

// The window fills the client area of the window around it from its top left corner (a
// tool window's caption lies outside it). A device that asks for no size still gets room
// for its state lines.
void CDeviceWindowWidget::BoundsChanged() {
  const QPoint origin = parentWidget() ? parentWidget()->contentsRect().topLeft() : pos();
  setGeometry(QRect(origin, QSize(Width > 0 ? Width : 160, Height > 0 ? Height : 40)));
}

void CDeviceWindowWidget::SetContainerCaption(const std::string& caption, bool dockCaption) {
  QWidget* p = parentWidget();
  if (!p) return;
  if (auto* tool = qobject_cast<CFlatToolWindow*>(p)) {
    tool->SetCaption(QString::fromStdString(caption));
    tool->SetDockCaption(dockCaption);
  } else {
    p->setWindowTitle(QString::fromStdString(caption));
  }
}

namespace {
// The sizing handlers of the window around a device window: a tool window the user may
// resize, or a form.
struct CContainerHandlers {
  CSizeHandler* Size = nullptr;
  CSizeHandler* Sizing = nullptr;
};
CContainerHandlers HandlersOf(QWidget* container) {
  if (auto* tool = qobject_cast<CFlatToolWindow*>(container)) {
    if (tool->ReSizable) return {&tool->SizeHandler, &tool->SizingHandler};
  } else if (auto* form = qobject_cast<CForm*>(container)) {
    return {&form->SizeHandler, &form->SizingHandler};
  }
  return {};
}
}  // namespace

// The library answers every size the user gives the window around this one; the window
// around follows the library's answer.
void CDeviceWindowWidget::AssignOnXXX() {
  const CContainerHandlers h = HandlersOf(parentWidget());
  if (!h.Size) return;
  *h.Size = [this](QSize& s) {
    CModelSize size{s.width(), s.height()};
    DoSize(&size);
    s = QSize(size.cx, size.cy);
  };
  *h.Sizing = [this](QSize& s) {
    CModelSize size{s.width(), s.height()};
    DoSizing(&size);
    s = QSize(size.cx, size.cy);
  };
}

void CDeviceWindowWidget::ResetOnXXX() {
  const CContainerHandlers h = HandlersOf(parentWidget());
  if (!h.Size) return;
  *h.Size = nullptr;
  *h.Sizing = nullptr;
}

// A library that draws nothing itself gets the device's state lines shown. While a run is
// in progress the library is driven on the simulation's thread, and only that thread may
// call into it: the update (which comes from there) reads the lines or draws the frame once
// per repaint and the repaint, posted to the window's thread, shows that copy. Between runs
// the repaint reads or draws itself.
void CDeviceWindowWidget::UpdateView() {
  CDeviceWindow::UpdateView();
  // Once per repaint: the copy is taken here, where the library may be called, and the
  // repaint is posted (the run never waits for it).
  if (FRepaintPending.exchange(true)) return;
  if (GetDevices()->GetSimulating()) TakeShownCopy();
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

// The frame or the state lines the repaint shows during a run, taken where the library may
// be called (the thread that drives it, or any thread while the run is paused).
void CDeviceWindowWidget::TakeShownCopy() {
  if (LibraryDraws()) {
    QImage frame = Render();
    std::lock_guard<std::mutex> lock(FShownMutex);
    FFrame = std::move(frame);
    return;
  }
  std::vector<std::string> lines;
  if (ReadDeviceState(lines)) {
    std::lock_guard<std::mutex> lock(FShownMutex);
    FShown = std::move(lines);
  }
}

void CDeviceWindowWidget::paintEvent(QPaintEvent*) {
  FRepaintPending.store(false);
  // Not CheckDevice: its busy flag belongs to the simulation's thread during a run.
  if (!GetDevices() || !GetDevices()->GetReady() || !GetDeviceID()) return;
  const bool simulating = GetDevices()->GetSimulating();
  if (LibraryDraws()) {
    QImage frame;
    if (!simulating) {
      frame = Render();
      std::lock_guard<std::mutex> lock(FShownMutex);
      FFrame = frame;
    } else {
      std::lock_guard<std::mutex> lock(FShownMutex);
      frame = FFrame;
    }
    QPainter painter(this);
    if (!frame.isNull()) painter.drawImage(0, 0, frame);
    return;
  }
  std::vector<std::string> lines;
  if (!simulating && ReadDeviceState(lines)) {
    std::lock_guard<std::mutex> lock(FShownMutex);
    FShown = lines;
  } else {
    std::lock_guard<std::mutex> lock(FShownMutex);
    lines = FShown;
  }
  QPainter painter(this);
  const int line = fontMetrics().height();
  int y = 4;
  for (const std::string& text : lines) {
    painter.drawText(QRect(6, y, width() - 12, line), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
    y += line;
  }
}

void CDeviceWindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  std::lock_guard<std::mutex> lock(FShownMutex);
  FSize = size();
}

void CDeviceWindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange && event->type() != QEvent::PaletteChange) return;
  std::lock_guard<std::mutex> lock(FShownMutex);
  FFont = font();
  FBackground = palette().color(backgroundRole()).rgb();
}

// Keys go to the window's key handler first (the main window's menu shortcuts); what it
// leaves goes on to the windows around this one.
void CDeviceWindowWidget::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) {
    int key = event->key();
    OnKeyDown(this, key, int(event->modifiers() & ~Qt::KeypadModifier));
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

QSize CDeviceWindowWidget::sizeHint() const { return {Width > 0 ? Width : 160, Height > 0 ? Height : 40}; }
