// Choosing a text of a list, a folder relative to a base, and a window of the window list.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>

#include "controls/dialogs/dialogforms.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "gui/messageboxes.h"

using core::CStrings;
using core::CTextList;
using core::GetAbsolutePath;
using core::GetRelativePath;

namespace controls {

using gui::JobMode;

// ---- Pick a text ----

CTextList CSelectStringModel::Shown() const {
  // Sorts a copy, so Texts keeps the caller's order and its indexes stay valid. The sort ignores
  // case, and being stable it leaves texts that differ only in case in their given order.
  CTextList shown = Texts;
  if (Sorted)
    std::stable_sort(shown.begin(), shown.end(),
                     [](const std::string& a, const std::string& b) { return CStrings::CompareIC(a, b) < 0; });
  return shown;
}

// Turns an index of Texts into a row of the shown list. Unsorted, both are the same and an invalid
// index gives -1. Sorted, -1 still means no selection, but any other invalid index selects the
// first row. For b, a, c and index 0, the shown order is a, b, c and the row is 1.
int CSelectStringModel::InitialRow(int index) const {
  const int count = int(Texts.size());
  if (!Sorted) return index >= 0 && index < count ? index : -1;
  if (index == -1) return -1;
  if (index < -1 || index >= count) return count > 0 ? 0 : -1;
  CTextList shown = Shown();
  auto it = std::find(shown.begin(), shown.end(), Texts[size_t(index)]);
  return it == shown.end() ? -1 : int(it - shown.begin());
}

// The way back from a shown row to an index of Texts, found by the text itself. For b, a, c
// sorted, row 0 is a and gives index 1. Equal texts all give the index of the first one.
int CSelectStringModel::ResultIndex(int row) const {
  if (!Sorted) return row;
  CTextList shown = Shown();
  if (row < 0 || row >= int(shown.size())) return -1;
  auto it = std::find(Texts.begin(), Texts.end(), shown[size_t(row)]);
  return it == Texts.end() ? -1 : int(it - Texts.begin());
}

TSelectString::TSelectString(QWidget* owner) : CDialogForm("TSelectString", 267, 332) {
  (void)owner;
  // Lifts the size limits, as Setup chooses the width from the texts.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  List = new QListWidget(this);
  List->setGeometry(6, 6, 255, 320);
  List->setCursor(Qt::PointingHandCursor);
  List->installEventFilter(this);
  // A click chooses; arrow keys only move (the key flag is set while a key is down).
  connect(List, &QListWidget::itemClicked, this, [this] {
    if (!KeyDown) accept();
  });
  RegisterDialogTexts(this, "TSelectString");
}

// Keeps KeyDown up to date for the click handler. Enter chooses the current row and is consumed;
// without a current row it goes on to the base class like other keys.
bool TSelectString::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List) {
    if (event->type() == QEvent::KeyPress) {
      KeyDown = true;
      auto key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && List->currentRow() >= 0) {
        accept();
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      KeyDown = false;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

void TSelectString::Setup(const std::string& caption, const CSelectStringModel& model, int index) {
  setWindowTitle(QString::fromStdString(caption));
  // Enter closes the dialog while the key is still down, so the release may never reach the list;
  // without this reset the next run could ignore clicks.
  KeyDown = false;
  List->clear();
  int widest = 0;
  for (const std::string& t : model.Shown()) {
    List->addItem(QString::fromStdString(t));
    widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(t)));
  }
  List->setCurrentRow(model.InitialRow(index));
  // The list is as wide as its widest text, but at least 254, plus 3 and both frame edges. With a
  // frame of 1, a text of 300 gives 305, and the dialog gets 305 + 2 * 6 = 317.
  const int listWidth = std::max(widest, 254) + 3 + 2 * List->frameWidth();
  List->setGeometry(List->x(), List->y(), listWidth, List->height());
  setFixedSize(listWidth + 2 * List->x(), height());
}

bool SelectStringExecute(const std::string& caption, const CTextList& texts, int& index, bool sorted) {
  if (JobMode()) return JobModeAnswer("Select", caption, false);
  CSelectStringModel model{texts, sorted};
  auto* f = CachedForm<TSelectString>();
  f->Setup(caption, model, index);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // The row refers to the shown order and must be mapped back before the caller can use it. On
  // cancel, index stays unchanged.
  index = model.ResultIndex(f->List->currentRow());
  return true;
}

// ---- Pick a folder ----

bool SelectDirExecute(QWidget* owner, const std::string& caption, const std::string& base, std::string& folder) {
  (void)owner;
  // The picker starts at the absolute form of the folder, and the result is stored relative to
  // base again. A cancelled choice leaves folder as it was.
  std::string chosen = GetAbsolutePath(base, folder);
  if (!PickFolder(caption, chosen)) return false;
  folder = GetRelativePath(base, chosen);
  return true;
}

// ---- Window list ----

namespace {
// The windows a person sees: top-level windows and the forms inside the main window's
// multiple-document area.
std::vector<QWidget*> OpenWindows(const QWidget* main, const QWidget* dialog, const QWidget* closed) {
  // Forms inside the main window are not windows in Qt's sense, so CForm is accepted besides real
  // windows. Left out are hidden and untitled widgets, menus, and the three given ones, each of
  // which may be null.
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isWindow() && !qobject_cast<CForm*>(w)) continue;
    if (!w->isVisible() || w == main || w == dialog || w == closed || w->windowTitle().isEmpty()) continue;
    if (qobject_cast<QMenu*>(w)) continue;
    out.push_back(w);
  }
  return out;
}

// The lists carry only captions, so a window is found again by its title. With equal titles the
// first one found is taken; null means that no open window has this title now.
QWidget* FormByCaption(const QString& caption, const QWidget* dialog) {
  for (QWidget* w : OpenWindows(ControlsContext().MainWindow.data(), dialog, nullptr))
    if (w->windowTitle() == caption) return w;
  return nullptr;
}

// A form in the multiple-document area sits in a frame of its own. The frame is closed, as closing
// only the form inside would not close the frame itself.
void CloseWindow(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
    sub->close();
  else
    w->close();
}
}  // namespace

CTextList WindowsListCaptions(const QWidget* main, const QWidget* dialog, const QWidget* closed) {
  CTextList out;
  for (QWidget* w : OpenWindows(main, dialog, closed)) out.push_back(w->windowTitle().toStdString());
  std::sort(out.begin(), out.end());
  return out;
}

TWindowsList::TWindowsList(QWidget* owner) : CDialogForm("TWindowsList", 389, 273) {
  (void)owner;
  setWindowTitle("Список окон");
  Pages = new QTabWidget(this);
  Pages->setGeometry(4, 4, 381, 265);
  auto* showPage = new QWidget;
  auto* openPage = new QWidget;
  showPage->setObjectName("ShowPage");
  openPage->setObjectName("OpenPage");
  Pages->addTab(showPage, "Показать");
  Pages->addTab(openPage, "Открыть");
  Shown = new QListWidget(showPage);
  Shown->setGeometry(4, 4, 270, 228);
  Shown->setSortingEnabled(true);
  auto button = [](const char* name, const char* text, QWidget* page, int y) {
    auto* b = new QPushButton(text, page);
    b->setObjectName(name);
    b->setGeometry(282, y, 88, 25);
    // Push buttons in a dialog are auto-default by themselves and would take over Enter when
    // focused; here only the button set with setDefault should react to it.
    b->setAutoDefault(false);
    return b;
  };
  Show = button("Show", "Показать", showPage, 4);
  Close = button("Close", "Закрыть", showPage, 34);
  CloseAll = button("CloseAll", "Закрыть все", showPage, 64);
  Cancel = button("Cancel", "Отмена", showPage, 207);
  Openable = new QListWidget(openPage);
  Openable->setGeometry(4, 4, 270, 228);
  Openable->setSortingEnabled(true);
  Open = button("Open", "Открыть", openPage, 4);
  Cancel2 = button("Cancel2", "Отмена", openPage, 207);
  connect(Show, &QPushButton::clicked, this, [this] { DoShow(); });
  connect(Shown, &QListWidget::itemDoubleClicked, this, [this] { DoShow(); });
  connect(Close, &QPushButton::clicked, this, [this] {
    if (!Shown->currentItem()) return;
    QWidget* form = FormByCaption(Shown->currentItem()->text(), this);
    if (form) CloseWindow(form);
    // The window just closed is passed on so that it is left out even if it still exists and
    // counts as visible. The pointer is only compared, not followed, and may be null.
    FillShown(form);
  });
  connect(CloseAll, &QPushButton::clicked, this, [this] {
    for (QWidget* w : OpenWindows(ControlsContext().MainWindow.data(), this, nullptr)) CloseWindow(w);
    Shown->clear();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Cancel2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Open, &QPushButton::clicked, this, [this] { DoOpen(); });
  connect(Openable, &QListWidget::itemDoubleClicked, this, [this] { DoOpen(); });
  // Each page has its own main button, so Enter is moved to Show or Open along with the page.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int page) { (page == 0 ? Show : Open)->setDefault(true); });
  RegisterDialogTexts(this, "TWindowsList");
}

// Rebuilds the first page from the windows open now, without the dialog itself, the main window
// and the one given as closed.
void TWindowsList::FillShown(const QWidget* closed) {
  Shown->clear();
  for (const std::string& c : WindowsListCaptions(ControlsContext().MainWindow.data(), this, closed))
    Shown->addItem(QString::fromStdString(c));
  if (Shown->count()) Shown->setCurrentRow(0);
}

void TWindowsList::Setup(const CTextList& openable) {
  OpenChosen = false;
  Openable->clear();
  for (const std::string& n : openable) Openable->addItem(QString::fromStdString(n));
  if (Openable->count()) Openable->setCurrentRow(0);
  FillShown(nullptr);
  Pages->setCurrentIndex(0);
  // currentChanged is not emitted if the first page was already current, so the default button is
  // set here as well.
  Show->setDefault(true);
}

// Brings the chosen window to the front and closes the dialog. If no window has that caption any
// more, the dialog stays open.
void TWindowsList::DoShow() {
  if (!Shown->currentItem()) return;
  QWidget* form = FormByCaption(Shown->currentItem()->text(), this);
  if (!form) return;
  // For a form in the multiple-document area two steps are needed: its frame is activated within
  // the area, then window() below gives the top-level window that holds it, which is raised.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()); sub && sub->mdiArea())
    sub->mdiArea()->setActiveSubWindow(sub);
  form->window()->raise();
  form->window()->activateWindow();
  OpenChosen = false;
  accept();
}

// Only notes that the second page was used; WindowsListExecute then reads the chosen name, and
// opening it is left to its caller.
void TWindowsList::DoOpen() {
  if (!Openable->currentItem()) return;
  OpenChosen = true;
  accept();
}

// True means that the dialog was accepted in either way. chosen is written only when a name was
// picked on the second page; after a window was merely shown, it keeps the value the caller gave
// it.
bool WindowsListExecute(const CTextList& openable, std::string& chosen) {
  if (JobMode()) return JobModeAnswer("Windows list", "", false);
  auto* f = CachedForm<TWindowsList>();
  f->Setup(openable);
  if (RunDialog(f) != QDialog::Accepted) return false;
  if (f->OpenChosen && f->Openable->currentItem()) chosen = f->Openable->currentItem()->text().toStdString();
  return true;
}

}  // namespace controls
