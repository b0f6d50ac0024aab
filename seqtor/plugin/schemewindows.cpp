#include "seqtor/plugin/schemewindows.h"

#include <QGuiApplication>
#include <QScreen>

namespace seqtor::scheme {
namespace {

QFont Font(int pixels) {
  QFont f("MS Sans Serif");
  f.setPixelSize(pixels);
  return f;
}

QLabel* ColouredLabel(QWidget* parent, const char* text, const QColor& colour, int pixels, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setFont(Font(pixels));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  l->move(x, y);
  l->adjustSize();
  return l;
}

}  // namespace

TGUIshow::TGUIshow() : QWidget(nullptr, Qt::FramelessWindowHint) {
  setWindowTitle("GUIshow");
  setFixedSize(368, 145);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  Label2 = ColouredLabel(this, "Please wait...", QColor(0, 128, 128), 19, 128, 16);
  Label1 = ColouredLabel(this, "Step 1 of 7", QColor(0, 0, 255), 32, 104, 48);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(16, 104, 337, 13);
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

void TGUIshow::SetStep(const QString& text) {
  Label1->setText(text);
  Label1->adjustSize();
  repaint();
}

TGUIeditor::TGUIeditor() : QDialog(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle("Seqtor Editor");
  setFont(Font(14));
  setFixedSize(250, 249);
  move(422, 282);
  auto button = [&](const char* text, int result, int x, int y, int w) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(x, y, w, 31);
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    return b;
  };
  Button1 = button("Build scheme", 101, 76, 39, 93);
  Button2 = button("Clear all", 102, 76, 100, 93);
  Button3 = button("Add contacts to corpus", 103, 40, 153, 169);
}

}  // namespace seqtor::scheme
