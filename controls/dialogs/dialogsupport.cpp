/*
 * Supplies the common dialogs with modal runs, file and folder pickers, and texts that the
 * language engine can reach. A form registers under its class name in the base constructor and
 * again once its controls exist, because names, tab titles and item texts can be bound only then.
 * Modal runs go through RunDialog, where a driver may replace the nested event loop. The pickers
 * try a replacement function first, then job mode, then Qt's dialog. The driver and both
 * replacements are shared by the whole program and stay set until they are changed.
 */
#include "controls/dialogs/dialogsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <map>

#include "core/components/language.h"
#include "core/logsupport.h"
#include "gui/messageboxes.h"

using core::AddLogLine;
using core::CStrings;

namespace controls {

using gui::JobMode;

namespace {
// While one of these is empty, the real dialog is used; setting an empty function therefore
// restores normal behaviour.
CDialogDriver Driver;
CFilePicker FilePicker;
CFolderPicker FolderPicker;

// Keeps a tab's text equal to its page's windowTitle, which the language engine writes.
class CTabTitles : public QObject {
 public:
  // The tab control is the parent, so the filter lives exactly as long as the control it writes
  // to.
  explicit CTabTitles(QTabWidget* pages) : QObject(pages), FPages(pages) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange)
      if (auto* page = qobject_cast<QWidget*>(watched); page && FPages->indexOf(page) >= 0)
        FPages->setTabText(FPages->indexOf(page), page->windowTitle());
    // The event is only observed, so the page still handles its own title change.
    return false;
  }

 private:
  QTabWidget* FPages;
};

// The casts accept subclasses too. A null answer, as for a line edit or a list, means the control
// gets no generated name.
const char* KindName(QWidget* w) {
  if (qobject_cast<QLabel*>(w)) return "Label";
  if (qobject_cast<QCheckBox*>(w)) return "CheckBox";
  if (qobject_cast<QRadioButton*>(w)) return "RadioButton";
  if (qobject_cast<QPushButton*>(w)) return "Button";
  if (qobject_cast<QGroupBox*>(w)) return "GroupBox";
  if (qobject_cast<QTabWidget*>(w)) return "PageControl";
  if (qobject_cast<QComboBox*>(w)) return "ComboBox";
  if (qobject_cast<QTreeWidget*>(w)) return "ListView";
  return nullptr;
}

}  // namespace

CFileDialogTexts::CFileDialogTexts(QObject* owner, const char* name, CQtFileDialog& dialog)
    : QObject(owner), FDialog(dialog) {
  setObjectName(name);
}

CItemTexts::CItemTexts(QWidget* control, std::function<void(const CStrings&)> apply, const QStringList& texts)
    : QObject(control), FApply(std::move(apply)) {
  // The fixed name is what makes a path such as "ListView1.Texts.Lines" resolve.
  setObjectName("Texts");
  // The lines are filled before OnChange is set, so this first copy of the control's texts is not
  // written back to the control.
  for (const QString& t : texts) FLines.Add(t.toStdString());
  // The language engine may write the lines in place.
  FLines.OnChange = [this](CStrings& lines) { FApply(lines); };
}

void CItemTexts::SetLines(CStrings* lines) {
  // The property's getter hands out &FLines, so the same object may come back here; assigning it
  // to itself is skipped, but the lines are still applied.
  if (lines && lines != &FLines) FLines.Assign(*lines);
  FApply(FLines);
}

// FOwned is declared before FDialog in the class, and members are initialized in that order.
// Swapping the declarations would bind FDialog through a pointer that is still empty.
CFileDialogTexts::CFileDialogTexts(QObject* owner, const char* name, CQtFileDialog::CKind kind,
                                   const std::string& title, const std::string& filter, const std::string& defaultExt,
                                   bool mustExist)
    : QObject(owner),
      FOwned(std::make_unique<CQtFileDialog>(kind, title, filter, defaultExt, mustExist)),
      FDialog(*FOwned) {
  setObjectName(name);
}

// Call this once per form, after its controls are built: a further call would add a second set of
// title filters and "Texts" children.
void RegisterDialogTexts(QWidget* form, const char* languageName) {
  std::map<std::string, int> counts;
  // A name the form's own code gave a control is kept and never given twice.
  auto name = [&counts, form](QWidget* w, const char* kind) {
    if (!w->objectName().isEmpty()) return;
    QString n;
    // Numbers already taken are skipped: if the form's code named a control "Button1", the first
    // unnamed button becomes "Button2".
    do n = QString::fromLatin1(kind) + QString::number(++counts[kind]);
    while (form->findChild<QObject*>(n));
    w->setObjectName(n);
  };
  // Pages first, so that their tab texts are in place before the language engine writes.
  for (QTabWidget* pages : form->findChildren<QTabWidget*>()) {
    auto* titles = new CTabTitles(pages);
    for (int i = 0; i < pages->count(); ++i) {
      QWidget* page = pages->widget(i);
      name(page, "TabSheet");
      page->setWindowTitle(pages->tabText(i));
      page->installEventFilter(titles);
    }
  }
  for (QWidget* w : form->findChildren<QWidget*>())
    if (const char* kind = KindName(w)) name(w, kind);
  for (QComboBox* box : form->findChildren<QComboBox*>()) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    if (items.isEmpty()) continue;
    // clang-format off
    new CItemTexts(box, [box](const CStrings& lines) {
      // The shorter of the two lists sets the limit: surplus lines are ignored, and items without
      // a line keep their text.
      for (int i = 0; i < box->count() && i < lines.Count(); ++i) box->setItemText(i, QString::fromStdString(lines[i]));
    }, items);
    // clang-format on
  }
  for (QTreeWidget* tree : form->findChildren<QTreeWidget*>()) {
    QStringList titles;
    for (int i = 0; i < tree->columnCount(); ++i) titles << tree->headerItem()->text(i);
    // clang-format off
    new CItemTexts(tree, [tree](const CStrings& lines) {
      for (int i = 0; i < tree->columnCount() && i < lines.Count(); ++i)
        tree->headerItem()->setText(i, QString::fromStdString(lines[i]));
    }, titles);
    // clang-format on
  }
  // Names and "Texts" children are in place even when there is no language to register with.
  if (!core::ModuleLanguage() || !languageName || !*languageName) return;
  // The base constructor registered the form while it had no controls, so that registration is
  // dropped before the new one.
  core::UnRegisterTexts(form);
  core::RegisterTexts(form, languageName);
}

CDialogForm::CDialogForm(const char* languageName, int clientWidth, int clientHeight)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setFixedSize(clientWidth, clientHeight);
  // ApplyLanguage reads the class name back from objectName, so renaming a form would change the
  // block it registers under.
  setObjectName(languageName);
  if (languageName && *languageName) core::RegisterTexts(this, languageName);
}

CDialogForm::~CDialogForm() { core::UnRegisterTexts(this); }

QPushButton* CDialogForm::AddButton(const QString& caption, int x, int y, int w, int h) {
  auto* b = new QPushButton(caption, this);
  b->setGeometry(x, y, w, h);
  // Push buttons in a QDialog are auto-default, so Enter could press whichever has the focus.
  // Turning this off leaves Enter to the button marked with setDefault.
  b->setAutoDefault(false);
  return b;
}

void CDialogForm::ApplyLanguage() {
  if (!core::ModuleLanguage() || objectName().isEmpty()) return;
  core::UnRegisterTexts(this);
  core::RegisterTexts(this, objectName().toStdString());
}

CDialogPage::CDialogPage(QTabWidget* pages, const char* name, const QString& caption) : QWidget(pages), FPages(pages) {
  setObjectName(name);
  pages->addTab(this, caption);
}

QString CDialogPage::Caption() const { return FPages->tabText(FPages->indexOf(const_cast<CDialogPage*>(this))); }

// For a page no longer in the control indexOf gives -1, and Qt ignores the call.
void CDialogPage::SetCaption(const QString& caption) { FPages->setTabText(FPages->indexOf(this), caption); }

void SetDialogDriver(CDialogDriver driver) { Driver = std::move(driver); }

int RunDialog(QDialog* dialog) {
  if (!Driver) {
    // Centred on the screen, as the forms are placed.
    if (QWidget* w = QApplication::activeWindow()) dialog->move(w->geometry().center() - dialog->rect().center());
    return dialog->exec();
  }
  // A cached form still holds the result of its last run. Without this reset, a driver that closes
  // nothing could appear to have pressed OK.
  dialog->setResult(QDialog::Rejected);
  dialog->show();
  Driver(dialog);
  int result = dialog->result();
  // Covers a driver that returns without closing the dialog.
  dialog->hide();
  return result;
}

bool JobModeAnswer(const char* dialog, const std::string& caption, bool answer) {
  AddLogLine("%s: %s (%s)", dialog, caption.c_str(), answer ? "OK" : "Cancel");
  return answer;
}

QString ConvertFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // Parts are taken in pairs: "a|*.x;*.y|b" gives "a (*.x *.y)" here, and the unpaired "b" is
  // appended below as it stands.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i] + " (" + patterns.simplified() + ")";
  }
  if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out << parts.back();
  return out.join(";;");
}

CQtFileDialog::CQtFileDialog(CKind kind, const std::string& title, const std::string& filter,
                             const std::string& defaultExt, bool mustExist)
    : Kind(kind), Title(title), DefaultExt(defaultExt), MustExist(mustExist) {
  // Filter belongs to the base class, so it cannot stand in the initializer list.
  Filter = filter;
}

bool CQtFileDialog::Execute() {
  // After a cancelled run Files is empty, while FileName keeps the name it had before Qt's dialog
  // opened.
  Files.clear();
  if (FilePicker) {
    if (!FilePicker(*this)) return false;
    // A replacement picker may set FileName alone; Files then still holds the chosen file.
    if (Files.empty()) Files.push_back(FileName);
    return true;
  }
  // Tested after the picker, so a replacement picker also works in job mode.
  if (JobMode()) return JobModeAnswer("File dialog", Title, false);
  QFileDialog d(QApplication::activeWindow(), QString::fromStdString(Title), QString::fromStdString(InitialDir),
                ConvertFilter(Filter));
  d.setAcceptMode(Kind == CKind::fdSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts any name, since the file may be new; opening insists on an existing file only
  // when MustExist is set.
  d.setFileMode(Kind == CKind::fdOpen && MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!DefaultExt.empty()) d.setDefaultSuffix(QString::fromStdString(DefaultExt));
  if (!FileName.empty()) d.selectFile(QString::fromStdString(FileName));
  // Run as the forms are, so that whoever drives the forms drives this one too.
  if (RunDialog(&d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  FileName = d.selectedFiles().front().toStdString();
  for (const QString& f : d.selectedFiles()) Files.push_back(f.toStdString());
  return true;
}

void SetFilePicker(CFilePicker picker) { FilePicker = std::move(picker); }
void SetFolderPicker(CFolderPicker picker) { FolderPicker = std::move(picker); }

// Same order of choices as CQtFileDialog::Execute. When Qt's dialog is cancelled, folder keeps its
// value.
bool PickFolder(const std::string& caption, std::string& folder) {
  if (FolderPicker) return FolderPicker(caption, folder);
  if (JobMode()) return JobModeAnswer("Folder dialog", caption, false);
  QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(caption),
                                                     QString::fromStdString(folder));
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}

}  // namespace controls
