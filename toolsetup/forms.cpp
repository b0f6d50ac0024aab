/*
 * Builds the two windows of the set-up program and carries the user's choices to the set-up code.
 * The main form loads the translators, lists them with a status icon and runs one shared dialog
 * for each checked item in turn. The dialog works on FTranslator and FCurrent: Prepare sets them
 * before it is shown, the user's folder choices go through SetFolder, and Apply hands FCurrent to
 * SetupPlatform for each platform found. The outcome comes back twice, as the dialog's result and
 * as the translator's Applied flag.
 */
#include "toolsetup/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "gui/messageboxes.h"

using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::ShowMessageBox;

namespace toolsetup {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The size is in pixels because the forms place their controls at fixed pixel positions.
QFont FormFont() {
  QFont font = QApplication::font();
  font.setPixelSize(13);
  return font;
}

QPushButton* MakeButton(QWidget* parent, const char* text, int x, int y, int w, int h) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setGeometry(x, y, w, h);
  return b;
}

// Without a width the label takes the size of its text. The set-up form relies on that when it
// places the status text to the right of Label1.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w = -1, int h = -1) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->move(x, y);
  if (w > 0)
    l->resize(w, h);
  else
    l->adjustSize();
  return l;
}

}  // namespace

// An index other than 0 gives the red cross. The icon is drawn at 32 pixels, the size the set-up
// form shows, and the main list displays it at 16.
QIcon StatusIcon(int index) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = index == 0 ? QColor(0x2e, 0x9d, 0x3a) : QColor(0xc8, 0x2a, 0x2a);
  p.setPen(QPen(fill.darker(130), 1.5));
  p.setBrush(fill);
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (index == 0) {
    QPainterPath tick;
    tick.moveTo(9, 16.5);
    tick.lineTo(14, 21.5);
    tick.lineTo(23, 11);
    p.drawPath(tick);
  } else {
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
  }
  return QIcon(pm);
}

// ---------------------------------------------------------------------------------------

TSetupForm::TSetupForm(const std::string& programFolder, QWidget* parent)
    : QDialog(parent), FProgramFolder(programFolder) {
  setObjectName("SetupForm");
  setWindowTitle("Select Binaries Folder");
  // The font is set before the child controls are made, because MakeLabel measures its text with
  // the font inherited from the form.
  setFont(FormFont());
  setFixedSize(497, 293);

  TranslatorLabel = new QLabel(this);
  TranslatorLabel->setObjectName("TranslatorLabel");
  QFont big = font();
  big.setPixelSize(20);
  big.setBold(true);
  TranslatorLabel->setFont(big);
  TranslatorLabel->setGeometry(4, 4, 489, 24);

  // One root on this system: the box holds the folder as text, and a folder typed into it
  // is taken when it exists.
  drives = new QComboBox(this);
  drives->setObjectName("drives");
  drives->setEditable(true);
  // Without this policy, Enter would also add the typed text to the drop-down list.
  drives->setInsertPolicy(QComboBox::NoInsert);
  drives->setGeometry(5, 32, 240, 22);
  connect(drives->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const std::string typed = drives->currentText().toStdString();
    if (QDir(Q(typed)).exists()) SetFolder(QDir::cleanPath(Q(typed)).toStdString());
  });

  folders = new QListWidget(this);
  folders->setObjectName("folders");
  folders->setGeometry(4, 60, 241, 197);
  // The path is copied out of the item before SetFolder runs, since FillFolders clears the list
  // and so deletes the item.
  connect(folders, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetFolder(item->data(Qt::UserRole).toString().toStdString()); });

  Label1 = MakeLabel(this, "Status:", 252, 36);
  message = new QLabel(this);
  message->setObjectName("message");
  message->setGeometry(Label1->x() + Label1->width() + 6, 36, 110, 16);

  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(448, 24, 41, 41);
  ImageOk = new QLabel(this);
  ImageOk->setObjectName("ImageOk");
  ImageOk->setPixmap(StatusIcon(0).pixmap(32, 32));
  ImageOk->setGeometry(452, 28, 32, 32);
  ImageErr = new QLabel(this);
  ImageErr->setObjectName("ImageErr");
  ImageErr->setPixmap(StatusIcon(1).pixmap(32, 32));
  ImageErr->setGeometry(408, 28, 32, 32);

  Label2 = MakeLabel(this, "Support folders:", 252, 60);
  PlatformsList = new QPlainTextEdit(this);
  PlatformsList->setObjectName("PlatformsList");
  PlatformsList->setReadOnly(true);
  PlatformsList->setLineWrapMode(QPlainTextEdit::NoWrap);
  PlatformsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PlatformsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PlatformsList->setGeometry(252, 80, 241, 177);

  Button1 = MakeButton(this, "Apply", 324, 264, 83, 25);
  Button1->setObjectName("Button1");
  Button2 = MakeButton(this, "Cancel", 412, 264, 81, 25);
  Button2->setObjectName("Button2");
  connect(Button1, &QPushButton::clicked, this, &TSetupForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TSetupForm::Button2Click);
  // Escape and the window's close button end the dialog as Cancel does.
  connect(this, &QDialog::rejected, this, [this] {
    if (FTranslator) FTranslator->Applied = false;
  });

  // SetupPlatform calls this for a file it cannot fill in and then goes on with the next one, so a
  // single Apply may show several boxes.
  Platforms.OnWriteError = [this](const std::string& file) {
    ShowMessageBox(this, "Can not write file " + file, "Error", CBoxIcon::biError, CBoxButtons::bbOk);
  };
}

// Must run before each showing of the dialog: it points the form at the translator, finds the
// platforms whose identifier matches and refreshes the folder list and the status. The translator
// is only borrowed, so it has to stay alive while the dialog uses it.
void TSetupForm::Prepare(CTranslatorInfo* translator) {
  FTranslator = translator;
  Platforms.Full.clear();
  Platforms.Relative.clear();
  Platforms.FindPlatforms(SearchRoot(FProgramFolder), translator->Identifier);
  QStringList lines;
  for (const auto& l : Platforms.PlatformLines()) lines << Q(l);
  PlatformsList->setPlainText(lines.join('\n'));
  // A BinFolder that is already known wins. Otherwise the folder left from the previous translator
  // is kept, and the home folder is the start only when there is none yet.
  if (!translator->BinFolder.empty())
    FCurrent = translator->BinFolder;
  else if (FCurrent.empty())
    FCurrent = QDir::homePath().toStdString();
  setWindowTitle(Q("Please select " + translator->Name + " binaries folder"));
  TranslatorLabel->setText(Q(translator->Name));
  FillFolders();
  foldersChange();
}

void TSetupForm::SetFolder(const std::string& folder) {
  FCurrent = folder;
  FillFolders();
  foldersChange();
}

// False until Prepare has set a translator. With an empty FCurrent, IsDetected falls back to the
// translator's own BinFolder.
bool TSetupForm::Detected() const { return FTranslator && IsDetected(*FTranslator, FCurrent); }

// Rebuilds the whole list from FCurrent. For /opt/tools it holds "/" at depth 0, "opt" at 1,
// "tools" at 2 and the sub-folders of tools at 3, each indented by two spaces a level. The full
// path goes into the item's data, because the shown text carries the indent and an arrow.
void TSetupForm::FillFolders() {
  folders->clear();
  drives->setEditText(Q(FCurrent));
  const QString current = QDir::cleanPath(Q(FCurrent.empty() ? std::string("/") : FCurrent));
  // The folder's ancestors from the root down, then the folder, then its sub-folders.
  QStringList parts = current.split('/', Qt::SkipEmptyParts);
  QString path = "/";
  auto add = [this](const QString& text, const QString& full, int depth, bool open) {
    auto* item = new QListWidgetItem(QString(depth * 2, ' ') +
                                     (open ? QString::fromUtf8("\u25BE ") : QString::fromUtf8("\u25B8 ")) + text);
    item->setData(Qt::UserRole, full);
    folders->addItem(item);
    return item;
  };
  add("/", "/", 0, true);
  int depth = 1;
  for (const auto& part : parts) {
    // The root already ends in a slash, so it is treated apart to avoid paths such as //opt.
    path = path == "/" ? "/" + part : path + "/" + part;
    add(part, path, depth++, true);
  }
  // Done before the sub-folders are added, while the last row is still the current folder itself.
  folders->setCurrentRow(folders->count() - 1);
  QStringList subs = QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const auto& s : subs) add(s, current == "/" ? "/" + s : current + "/" + s, depth, false);
}

void TSetupForm::foldersChange() {
  if (Detected()) {
    message->setText("DETECTED");
    ImageOk->setVisible(true);
    ImageErr->setVisible(false);
  } else {
    message->setText("not found");
    ImageOk->setVisible(false);
    ImageErr->setVisible(true);
    // Both images share the place inside the bevel, and one of them is hidden at a time.
    ImageErr->move(ImageOk->pos());
  }
}

// Apply sets up every platform found by Prepare with the chosen folder. A folder without the
// executable is accepted after a confirmation; any answer but Ok ends the dialog as rejected with
// nothing written. Applied and the dialog result are set together, since the main form reads both.
void TSetupForm::Button1Click() {
  if (!FTranslator) return;
  if (!Detected()) {
    const CBoxAnswer a =
        ShowMessageBox(this, FTranslator->Name + " is not found is this folder.\nDo you want to setup it anyway?",
                       "Warning", CBoxIcon::biWarning, CBoxButtons::bbOkCancel);
    if (a != CBoxAnswer::bxOk) {
      FTranslator->Applied = false;
      done(QDialog::Rejected);
      return;
    }
  }
  bool ok = true;
  const std::size_t n = std::min<std::size_t>(Platforms.Full.size(), Platforms.Relative.size());
  // SetupPlatform stands before "&& ok" so that it still runs after an earlier platform has
  // failed. With the operands swapped, the first failure would skip the rest.
  for (std::size_t i = 0; i < n; ++i) ok = Platforms.SetupPlatform(Platforms.Full[i], FCurrent) && ok;
  if (ok) {
    ShowMessageBox(this, FTranslator->Name + " support\nhas been set up succesfully.", "Ok", CBoxIcon::biInformation,
                   CBoxButtons::bbOk);
    FTranslator->Applied = true;
    done(QDialog::Accepted);
  } else {
    ShowMessageBox(this, "Some errors occured,\n " + FTranslator->Name + " support\nhas not been set up succesfully.",
                   "Error", CBoxIcon::biError, CBoxButtons::bbOk);
    FTranslator->Applied = false;
    done(QDialog::Rejected);
  }
}

void TSetupForm::Button2Click() {
  if (FTranslator) FTranslator->Applied = false;
  done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------

TMainForm::TMainForm(const std::string& programFolder, QWidget* parent)
    : QWidget(parent), FProgramFolder(programFolder) {
  setObjectName("MainForm");
  setWindowTitle("External translators support setup");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFont(FormFont());
  setFixedSize(330, 270);

  // A one-column report list with check boxes.
  TranslatorsListBox = new QTreeWidget(this);
  TranslatorsListBox->setObjectName("TranslatorsListBox");
  TranslatorsListBox->setGeometry(4, 4, 321, 229);
  TranslatorsListBox->setColumnCount(1);
  TranslatorsListBox->setHeaderLabels({"Select tools for support setup:"});
  TranslatorsListBox->setColumnWidth(0, 300);
  TranslatorsListBox->header()->setSectionsClickable(false);
  TranslatorsListBox->setRootIsDecorated(false);
  TranslatorsListBox->setIconSize(QSize(16, 16));
  TranslatorsListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);

  Button1 = MakeButton(this, "Setup...", 160, 240, 81, 25);
  Button1->setObjectName("Button1");
  Button2 = MakeButton(this, "Cancel", 244, 240, 81, 25);
  Button2->setObjectName("Button2");
  connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);

  SetupForm = new TSetupForm(programFolder, this);
  // Prepare comes first, as the same dialog serves every translator and would otherwise still show
  // the previous one.
  RunSetup = [this](CTranslatorInfo* t) {
    SetupForm->Prepare(t);
    return SetupForm->exec();
  };
  FormCreate();
}

// Loads the translators and makes one checked item for each. The item keeps a raw pointer to an
// object owned by FTranslators, so the list has to be rebuilt whenever that vector is loaded
// again.
void TMainForm::FormCreate() {
  FTranslators = LoadTranslators(FProgramFolder);
  TranslatorsListBox->clear();
  for (const auto& t : FTranslators) {
    auto* item = new QTreeWidgetItem(TranslatorsListBox, QStringList{Q(t->Name)});
    const int image = IsDetected(*t) ? 0 : 1;
    item->setIcon(0, StatusIcon(image));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(0, Qt::Checked);
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(t.get()));
    // The index is kept beside the icon because a QIcon cannot be asked which image it was made
    // from.
    item->setData(0, ImageRole, image);
  }
}

// Runs the dialog for the checked items from top to bottom, going on after one is cancelled or
// fails. The program ends only if all of them were accepted, which is also the case when none is
// checked; otherwise the window stays open for another try.
void TMainForm::Button1Click() {
  bool allOk = true;
  for (int i = 0; i < TranslatorsListBox->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TranslatorsListBox->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    auto* t = static_cast<CTranslatorInfo*>(item->data(0, Qt::UserRole).value<void*>());
    if (RunSetup(t) != QDialog::Accepted) allOk = false;
    // From here on the icon tells whether the set-up was applied, no longer whether the executable
    // was detected at start.
    const int image = t->Applied ? 0 : 1;
    item->setIcon(0, StatusIcon(image));
    item->setData(0, ImageRole, image);
  }
  if (allOk) Terminate();
}

void TMainForm::Button2Click() { Terminate(); }

// The flag is set first, so Terminated is already true while the window closes. The exit call ends
// the event loop and is left out when there is no application object.
void TMainForm::Terminate() {
  FTerminated = true;
  close();
  if (qApp) QCoreApplication::exit(0);
}

}  // namespace toolsetup
