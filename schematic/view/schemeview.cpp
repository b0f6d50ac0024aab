/*
 * Shows a scheme one level at a time and lets the user walk down into its compound boxes and back
 * up. The canvas keeps a computed layout and paints from it alone; a double click on a box that is
 * not an element is signalled to the window. The window holds the way from the top to the level
 * shown in path_, and each change to it ends in ShowLevel, which hands the last entry to the
 * canvas and refreshes the button, label and title. Reload must have filled path_ before ShowLevel
 * is used.
 */
#include "schematic/view/schemeview.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/components/language.h"

namespace schematic {

namespace {
constexpr int Margin = 6;    // grid units around the drawing, room for the outer net labels
constexpr size_t Room = 12;  // characters of a net label
}  // namespace

CSchemeCanvas::CSchemeCanvas(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
}

// Turns layout units into pixels, shifted so that the drawing's corner lands inside the border.
// With extent.left = 3, x = 5 becomes column 5 - 3 + 6 = 8. The offsets, Margin across and 2 down,
// are half of what Show adds to the size, so change them together.
QPoint CSchemeCanvas::At(int x, int y) const {
  return QPoint((x - layout_.extent.left + Margin) * Grid, (y - layout_.extent.top + 2) * Grid);
}

// The layout is worked out here and not on painting, so a changed scheme needs another call. A
// null owner gives an empty layout, and the minimum of 20 by 10 units still leaves a visible
// sheet.
void CSchemeCanvas::Show(CSchCorpus* owner) {
  owner_ = owner;
  layout_ = owner ? LayOut(*owner) : CSchemeLayout{};
  int w = layout_.extent.right - layout_.extent.left + 2 * Margin, h = layout_.extent.bottom - layout_.extent.top + 4;
  setFixedSize(std::max(w, 20) * Grid, std::max(h, 10) * Grid);
  update();
}

void CSchemeCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  QFontMetrics fm(font());
  QFont bold = font();
  bold.setBold(true);
  const QColor ink(40, 40, 60), net(0, 110, 60), bus(20, 60, 170);
  for (const CLayoutBox& b : layout_.boxes) {
    QRect r(At(b.rect.left, b.rect.top), At(b.rect.right, b.rect.bottom));
    // Elements get a thin outline and a bluish fill; compound boxes, the ones a double click
    // opens, get a thicker outline and a warm fill.
    p.setPen(QPen(ink, b.element ? 1.2 : 2));
    p.setBrush(b.element ? QColor(240, 244, 255) : QColor(255, 246, 228));
    p.drawRect(r);
    p.setFont(bold);
    p.drawText(QRect(r.left(), r.top() + 1, r.width(), Grid), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromStdString(b.title));
    p.setFont(font());
    if (!b.caption.empty())
      p.drawText(QRect(r.left(), r.bottom() - Grid + 2, r.width(), Grid - 4), Qt::AlignCenter,
                 QString::fromStdString(b.caption));
    for (const CLayoutPin& pin : b.pins) {
      QPoint at = At(pin.x, pin.y);
      // Everything outside the box goes in this direction: the pin's line, its inversion circle
      // and the net label. The pin's name goes the other way, inside the box.
      int dir = pin.leftSide ? -1 : 1;
      QPoint end = at + QPoint(dir * Grid / 2, 0);
      p.setPen(QPen(pin.width > 1 ? bus : ink, pin.width > 1 ? 2.2 : 1.2));
      p.drawLine(at, end);
      if (pin.inverted) {
        p.setBrush(Qt::white);
        // With its centre 3 pixels out and a radius of 3, the circle just touches the edge of the
        // box.
        p.drawEllipse(at + QPoint(dir * 3, 0), 3, 3);
      }
      p.setPen(ink);
      QString name = QString::fromStdString(pin.name);
      int nw = fm.horizontalAdvance(name);
      p.drawText(pin.leftSide ? at.x() + 3 : at.x() - nw - 3, at.y() + fm.ascent() / 2 - 1, name);
      if (!pin.net.empty()) {
        QString label = QString::fromStdString(NetLabel(pin.net, Room));
        int lw = fm.horizontalAdvance(label);
        p.setPen(net);
        p.drawText(pin.leftSide ? end.x() - lw - 2 : end.x() + 2, end.y() - 2, label);
      }
    }
  }
  for (const CLayoutPort& port : layout_.ports) {
    QPoint at = At(port.x, port.y);
    QString name = QString::fromStdString(port.name);
    int w = fm.horizontalAdvance(name) + 10, h = Grid - 6;
    // A flag pointing the way the signal goes: into the scheme for inputs, out of it for outputs.
    QPainterPath flag;
    bool in = port.direction == 0;
    flag.moveTo(at.x() - w / 2, at.y() - h / 2);
    flag.lineTo(at.x() + w / 2 - (in ? 0 : 0), at.y() - h / 2);
    flag.lineTo(at.x() + w / 2 + 5, at.y());
    flag.lineTo(at.x() + w / 2, at.y() + h / 2);
    flag.lineTo(at.x() - w / 2, at.y() + h / 2);
    if (port.direction != 0) flag.lineTo(at.x() - w / 2 - 5, at.y());
    flag.closeSubpath();
    p.setPen(QPen(ink, 1.2));
    p.setBrush(port.direction == 0   ? QColor(224, 244, 230)
               : port.direction == 1 ? QColor(252, 232, 226)
                                     : QColor(240, 232, 252));
    p.drawPath(flag);
    p.drawText(QRect(at.x() - w / 2, at.y() - h / 2, w, h), Qt::AlignCenter, name);
    // The net is named below the flag only when its name says more than the port's own.
    if (!port.net.empty() && port.net != port.name) {
      p.setPen(net);
      p.drawText(at.x() - w / 2, at.y() + h / 2 + fm.ascent(), QString::fromStdString(NetLabel(port.net, Room)));
    }
  }
}

void CSchemeCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  for (const CLayoutBox& b : layout_.boxes) {
    QRect r(At(b.rect.left, b.rect.top), At(b.rect.right, b.rect.bottom));
    if (!b.element && r.contains(event->position().toPoint())) {
      emit Open(b.corpus);
      // Leaving at once is necessary: the window answers the signal by calling Show, which
      // replaces layout_ and with it the boxes this loop is going through.
      return;
    }
  }
}

CSchemeStart::CSchemeStart() { core::RegisterTexts(this, "CSchemeStart"); }

CSchemeStart::~CSchemeStart() { core::UnRegisterTexts(this); }

CSchemeWindow::CSchemeWindow(CSchDocument& doc, QWidget* parent) : QMainWindow(parent), doc_(doc) {
  QToolBar* bar = addToolBar("Scheme");
  bar->setMovable(false);
  bar->setObjectName("SchemeBar");
  up_ = bar->addAction("Up", this, &CSchemeWindow::Up);
  editor_ = bar->addAction("Seqtor Editor...", this, [this] {
    if (command_) command_(&doc_);
    // The command may have rebuilt the document, so the view goes back to the top instead of
    // keeping corpora from before in path_.
    Reload();
  });
  up_->setObjectName("Up");
  editor_->setObjectName("SeqtorEditor");
  // Stays disabled until SetEditorCommand supplies something to call.
  editor_->setEnabled(false);
  pathLabel_ = new QLabel(this);
  bar->addSeparator();
  bar->addWidget(pathLabel_);
  canvas_ = new CSchemeCanvas;
  scroll_ = new QScrollArea(this);
  // The scroll area takes ownership of the canvas, which is why it was created without a parent.
  scroll_->setWidget(canvas_);
  scroll_->setBackgroundRole(QPalette::Dark);
  setCentralWidget(scroll_);
  connect(canvas_, &CSchemeCanvas::Open, this, &CSchemeWindow::Open);
  resize(900, 620);
  // Needs the canvas, the Up action and the path label, so it comes after they are created.
  Reload();
  core::RegisterTexts(this, "CSchemeWindow");
}

CSchemeWindow::~CSchemeWindow() { core::UnRegisterTexts(this); }

CSchemeWindow::CFileCommands CSchemeWindow::FileMenu() {
  // The menu is built on the first call only; later calls return the same actions. No handlers are
  // connected here, which leaves that to the caller.
  if (file_.Save) return file_;
  QMenu* menu = menuBar()->addMenu("File");
  menu->menuAction()->setObjectName("FileMenu");
  file_.Save = menu->addAction("Save");
  file_.Save->setShortcut(QKeySequence::Save);
  file_.WriteNetlist = menu->addAction("Write netlist");
  menu->addSeparator();
  file_.Quit = menu->addAction("Quit");
  file_.Quit->setShortcut(QKeySequence::Quit);
  file_.Save->setObjectName("Save");
  file_.WriteNetlist->setObjectName("WriteNetlist");
  file_.Quit->setObjectName("Quit");
  // Registered again, so that the window's block reaches the new commands.
  if (core::ModuleLanguage()) {
    core::UnRegisterTexts(this);
    core::RegisterTexts(this, "CSchemeWindow");
  }
  return file_;
}

void CSchemeWindow::SetSchemeName(const QString& name) {
  // The name stands in for any level without one of its own, so the path and title are refreshed.
  schemeName_ = name;
  ShowLevel();
}

void CSchemeWindow::SetEditorCommand(std::function<void(IDesigner*)> command) {
  command_ = std::move(command);
  editor_->setEnabled(bool(command_));
}

void CSchemeWindow::Reload() {
  path_ = {&doc_.Top()};
  ShowLevel();
}

void CSchemeWindow::Open(CSchCorpus* corpus) {
  // Elements have no level to show, so they are ignored, as is a null pointer.
  if (!corpus || corpus->IsElement()) return;
  path_.push_back(corpus);
  ShowLevel();
}

void CSchemeWindow::Up() {
  // The top level is never removed, so path_ keeps at least one entry for ShowLevel.
  if (path_.size() > 1) path_.pop_back();
  ShowLevel();
}

QString CSchemeWindow::PathText() const {
  QStringList parts;
  // An unnamed top in a scheme called "prog", with "Adder" opened, reads "prog / Adder".
  for (CSchCorpus* c : path_) parts << (c->name.empty() ? schemeName_ : QString::fromStdString(c->name));
  return parts.join(" / ");
}

void CSchemeWindow::ShowLevel() {
  canvas_->Show(path_.back());
  up_->setEnabled(path_.size() > 1);
  pathLabel_->setText(PathText());
  setWindowTitle(PathText());
}

}  // namespace schematic
