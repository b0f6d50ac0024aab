#include "seqtor/plugin/schemewindows.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <filesystem>

#include "core/appcontext.h"
#include "core/components/componentfile.h"
#include "core/components/language.h"

using core::AppContext;
using core::CConfiguration;
using core::RegisterTexts;
using core::UnRegisterTexts;

namespace seqtor::scheme {
namespace {

// The plug-in's own language engine, made on the first language asked for. Like the texts object it
// re-texts, it lives as long as the plug-in's code and is never destroyed: no destructor of it runs
// while the process exits after the application has gone, or while the library is finalised, and the
// context's pointer to it never dangles.
CConfiguration* Engine() {
  static CConfiguration* engine = [] {
    core::RegisterComponentFileClasses();
    return new CConfiguration(nullptr);
  }();
  return engine;
}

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

TSchemeTexts& TSchemeTexts::Get() {
  static TSchemeTexts* texts = new TSchemeTexts;  // lives as long as the plug-in
  return *texts;
}

bool SetSchemeLanguage(const std::string& folder, const std::string& language) {
  // A language without a file changes nothing (and puts no box in front of the editor).
  const std::string file = core::LanguageFilePath(folder, language);
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return false;
  if (!AppContext().GlobalLanguage) {
    AppContext().GlobalLanguage = Engine();
    RegisterTexts(&TSchemeTexts::Get(), "TSchemeTexts");
  }
  try {
    return AppContext().GlobalLanguage->LoadFromFile(file, true);
  } catch (...) {
    return false;
  }
}

TGUIshow::TGUIshow() : QWidget(nullptr, Qt::FramelessWindowHint) {
  setWindowTitle("GUIshow");
  setFixedSize(368, 145);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  Label2 = ColouredLabel(this, "Please wait...", QColor(0, 128, 128), 19, 128, 16);
  Label2->setObjectName("Label2");
  Label1 = ColouredLabel(this, "Step 1 of 7", QColor(0, 0, 255), 32, 104, 48);
  Label1->setObjectName("Label1");
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(16, 104, 337, 13);
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  RegisterTexts(this, "TGUIshow");
  Label2->adjustSize();
}

TGUIshow::~TGUIshow() { UnRegisterTexts(this); }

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
  Button1->setObjectName("Button1");
  Button2->setObjectName("Button2");
  Button3->setObjectName("Button3");
  RegisterTexts(this, "TGUIeditor");
}

TGUIeditor::~TGUIeditor() { UnRegisterTexts(this); }

void TGUIeditor::showEvent(QShowEvent* event) {
  for (QPushButton* b : {Button1, Button2, Button3}) {
    const int w = std::min(width() - 8, std::max(b->width(), b->sizeHint().width()));
    b->setGeometry(b->geometry().center().x() - w / 2, b->y(), w, b->height());
  }
  QDialog::showEvent(event);
}

}  // namespace seqtor::scheme
