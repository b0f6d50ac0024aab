/*
 * Draws one window that plays two parts, the start-up splash and the About box, with
 * ShellContext().SplashScreen pointing at the current one. ShowSplash creates it if there is none,
 * RefreshSplash repaints it and CloseSplash deletes it, while ShowAbout uses a cached form and
 * pumps events until that form is hidden. The About flag separates the two parts: clicks are
 * ignored unless it is set. The grid is rebuilt from Labels by FillGrid, whether the lines are
 * replaced through SetLabels or changed in place.
 */
#include "shell/splash.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/components/language.h"
#include "core/paths.h"
#include "gui/messageboxes.h"

using core::CStrings;
using core::ShowDocument;

#ifndef TARLIN_BUILD_NUMBER
#define TARLIN_BUILD_NUMBER 0
#endif

using controls::CachedForm;
using controls::CForm;

using gui::JobMode;

unsigned BuildNumber() { return TARLIN_BUILD_NUMBER; }

namespace {
const char EMail[] = "tarlin@example.org";
}

TSplashScreen::TSplashScreen(QWidget* owner) : CForm(owner) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setFixedSize(426, 310);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  FTitle = new QLabel("Tarlin", this);
  FTitle->setFixedHeight(136);
  FTitle->setAlignment(Qt::AlignCenter);
  QFont title("Times New Roman");
  title.setPixelSize(96);
  FTitle->setFont(title);
  FTitle->setStyleSheet("color: teal;");
  FDescription = new QLabel("Programs for microcontrollers, written, built and debugged in simulation", this);
  FDescription->setFixedHeight(40);
  FDescription->setAlignment(Qt::AlignCenter);
  FDescription->setWordWrap(true);
  FDescription->setStyleSheet("color: white; background: navy; font-weight: bold; font-style: italic;");
  FYears = new QLabel("2024-2026", this);
  FYears->setFixedHeight(16);
  FYears->setAlignment(Qt::AlignCenter);
  FYears->setStyleSheet("font-weight: bold;");
  auto* spacer = new QLabel(this);
  spacer->setFixedHeight(16);
  FGrid = new QTableWidget(3, 4, this);
  FGrid->setFixedHeight(84);
  FGrid->horizontalHeader()->hide();
  FGrid->verticalHeader()->hide();
  FGrid->setShowGrid(false);
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setFocusPolicy(Qt::NoFocus);
  FGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setFrameShape(QFrame::NoFrame);
  QFont gridFont("Tahoma");
  gridFont.setBold(true);
  FGrid->setFont(gridFont);
  FGrid->setStyleSheet("color: blue;");
  // An item view receives its mouse events on the viewport, so the filter is installed there;
  // eventFilter then turns a release into a column and row.
  FGrid->viewport()->installEventFilter(this);
  FBuild = new QLabel(BuildCaption(), this);
  FBuild->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FBuild->setStyleSheet("font-weight: bold;");
  for (QWidget* w : std::initializer_list<QWidget*>{FTitle, FDescription, FYears, spacer, FGrid, FBuild})
    layout->addWidget(w);
  layout->addStretch(1);
  setStyleSheet("TSplashScreen { border: 1px solid black; }");

  Labels.Add("Tarlin project");
  Labels.Add("simulation for embedded systems");
  Labels.Add("https://tarlin.example.org");
  FillGrid();
  // Attached only after the defaults are in, so adding them starts no rebuild; the call above
  // fills the grid once.
  Labels.OnChange = [this](CStrings&) { FillGrid(); };
  core::RegisterTexts(this, "TSplashScreen");
}

TSplashScreen::~TSplashScreen() {
  // Cleared only if it still points here, because another instance may have become the current
  // one.
  if (ShellContext().SplashScreen == this) ShellContext().SplashScreen = nullptr;
}

QString TSplashScreen::BuildCaption() const {
  return BuildNumber() ? QString("Build: %1  ").arg(BuildNumber()) : QString("Build: ");
}

// A null list keeps the present lines, and the window's own list is not assigned to itself; the
// grid is refilled in every case.
void TSplashScreen::SetLabels(CStrings* lines) {
  if (lines && lines != &Labels) Labels.Assign(*lines);
  FillGrid();
}

QString TSplashScreen::GetDescription() const { return FDescription->text(); }
void TSplashScreen::SetDescription(const QString& text) { FDescription->setText(text); }

QString TSplashScreen::Cell(int column, int row) const {
  QTableWidgetItem* item = FGrid->item(row, column);
  return item ? item->text() : QString();
}

void TSplashScreen::FillGrid() {
  auto set = [this](int column, int row, const std::string& text, bool link) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (link) {
      QFont f = FGrid->font();
      f.setUnderline(true);
      item->setFont(f);
    }
    // The table owns its items and deletes the one being replaced, so repeated fills do not pile
    // up.
    FGrid->setItem(row, column, item);
  };
  // A Labels list with fewer than three lines gives empty cells instead of reading past its end.
  auto line = [this](int i) { return i < Labels.Count() ? Labels[i] : std::string(); };
  set(2, 0, line(0), false);
  set(3, 0, line(1), false);
  set(2, 1, "e-mail:", false);
  set(3, 1, EMail, true);
  set(2, 2, "WWW:", false);
  set(3, 2, line(2), true);
  const QFontMetrics fm(FGrid->font());
  FGrid->setColumnWidth(0, 0);
  FGrid->setColumnWidth(1, fm.horizontalAdvance("  "));
  // Each text column fits its widest cell plus one blank and 8 pixels: a widest text of 200 with a
  // blank of 4 gives 212.
  for (int c = 2; c <= 3; ++c) {
    int w = 0;
    for (int r = 0; r < 3; ++r) w = std::max(w, fm.horizontalAdvance(Cell(c, r)));
    FGrid->setColumnWidth(c, w + fm.horizontalAdvance(" ") + 8);
  }
  for (int r = 0; r < 3; ++r) FGrid->setRowHeight(r, fm.height() + 4);
}

void TSplashScreen::Clicked(int column, int row) {
  if (!About) return;
  if (column == 3 && row == 1) {
    LastOpened = "mailto:" + Cell(3, 1).toStdString();
  } else if (column == 3 && row == 2) {
    LastOpened = Cell(3, 2).toStdString();
  }
  // LastOpened outlives the click that set it, so the cell is tested again here; otherwise a click
  // elsewhere would reopen the previous link. In job mode the link is recorded but not opened.
  if (!LastOpened.empty() && !JobMode() && column == 3 && (row == 1 || row == 2)) ShowDocument(LastOpened);
  close();
}

void TSplashScreen::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the grid has no cell; -1, -1 matches no link, so it just closes the About
  // window.
  Clicked(-1, -1);
  CForm::mouseReleaseEvent(event);
}

bool TSplashScreen::eventFilter(QObject* watched, QEvent* event) {
  // The event's type first: while the grid is torn down its last events still come here.
  if (event->type() == QEvent::MouseButtonRelease && watched == FGrid->viewport()) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    Clicked(FGrid->columnAt(p.x()), FGrid->rowAt(p.y()));
    // Ends the event here, so that the same release does not go on to mouseReleaseEvent and count
    // as a second click.
    return true;
  }
  return CForm::eventFilter(watched, event);
}

void ShowSplash() {
  if (JobMode()) return;  // an unattended run shows no window
  if (!ShellContext().SplashScreen) ShellContext().SplashScreen = new TSplashScreen(nullptr);
  ShellContext().SplashScreen->About = false;
  ShellContext().SplashScreen->show();
  // Paints at once; a queued paint would wait for the event loop, which RunTarlin enters only
  // after the commands.
  ShellContext().SplashScreen->repaint();
}

void RefreshSplash() {
  if (ShellContext().SplashScreen && ShellContext().SplashScreen->isVisible()) {
    ShellContext().SplashScreen->raise();
    ShellContext().SplashScreen->repaint();
  }
}

void CloseSplash() {
  if (ShellContext().SplashScreen) {
    ShellContext().SplashScreen->hide();
    // The destructor resets the shared pointer, so a second call, such as the one at the end of
    // RunTarlin after a desktop was opened, finds null and does nothing.
    delete ShellContext().SplashScreen;
  }
}

int ShowAbout() {
  // Nobody could close the window in an unattended run, and the loop below would not end.
  if (JobMode()) return 0;
  auto* about = CachedForm<TSplashScreen>();
  ShellContext().SplashScreen = about;
  about->About = true;
  about->setWindowModality(Qt::ApplicationModal);
  about->show();
  while (about->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return 1;
}
