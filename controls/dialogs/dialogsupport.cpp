#include "controls/dialogs/dialogsupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>

#include "core/components/language.h"
#include "core/logsupport.h"
#include "gui/messageboxes.h"

namespace {
CDialogDriver Driver;
CFilePicker FilePicker;
CFolderPicker FolderPicker;
}  // namespace

CDialogForm::CDialogForm(const char* languageName, int clientWidth, int clientHeight)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setFixedSize(clientWidth, clientHeight);
  setObjectName(languageName);
  if (GlobalLanguage && languageName && *languageName) GlobalLanguage->Register(this, languageName);
}

CDialogForm::~CDialogForm() {
  if (GlobalLanguage) GlobalLanguage->UnRegister(this);
}

QPushButton* CDialogForm::AddButton(const QString& caption, int x, int y, int w, int h) {
  auto* b = new QPushButton(caption, this);
  b->setGeometry(x, y, w, h);
  b->setAutoDefault(false);
  return b;
}

void CDialogForm::ApplyLanguage() {
  if (!GlobalLanguage || objectName().isEmpty()) return;
  GlobalLanguage->UnRegister(this);
  GlobalLanguage->Register(this, objectName().toStdString());
}

CDialogPage::CDialogPage(QTabWidget* pages, const char* name, const QString& caption) : QWidget(pages), FPages(pages) {
  setObjectName(name);
  pages->addTab(this, caption);
}

QString CDialogPage::Caption() const { return FPages->tabText(FPages->indexOf(const_cast<CDialogPage*>(this))); }

void CDialogPage::SetCaption(const QString& caption) { FPages->setTabText(FPages->indexOf(this), caption); }

CFileDialogTexts::CFileDialogTexts(QObject* owner, const char* name, const QString& title, const QString& filter)
    : QObject(owner), Title(title), Filter(filter) {
  setObjectName(name);
}

void SetDialogDriver(CDialogDriver driver) { Driver = std::move(driver); }

int RunDialog(QDialog* dialog) {
  if (!Driver) {
    // Centred on the screen, as the forms are placed.
    if (QWidget* w = QApplication::activeWindow()) dialog->move(w->geometry().center() - dialog->rect().center());
    return dialog->exec();
  }
  dialog->setResult(QDialog::Rejected);
  dialog->show();
  Driver(dialog);
  int result = dialog->result();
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
  Filter = filter;
}

bool CQtFileDialog::Execute() {
  Files.clear();
  if (FilePicker) {
    if (!FilePicker(*this)) return false;
    if (Files.empty()) Files.push_back(FileName);
    return true;
  }
  if (JobMode()) return JobModeAnswer("File dialog", Title, false);
  QFileDialog d(QApplication::activeWindow(), QString::fromStdString(Title),
                QString::fromStdString(InitialDir), ConvertFilter(Filter));
  d.setAcceptMode(Kind == fdSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(Kind == fdOpen && MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!DefaultExt.empty()) d.setDefaultSuffix(QString::fromStdString(DefaultExt));
  if (!FileName.empty()) d.selectFile(QString::fromStdString(FileName));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  FileName = d.selectedFiles().front().toStdString();
  for (const QString& f : d.selectedFiles()) Files.push_back(f.toStdString());
  return true;
}

void SetFilePicker(CFilePicker picker) { FilePicker = std::move(picker); }
void SetFolderPicker(CFolderPicker picker) { FolderPicker = std::move(picker); }

bool PickFolder(const std::string& caption, std::string& folder) {
  if (FolderPicker) return FolderPicker(caption, folder);
  if (JobMode()) return JobModeAnswer("Folder dialog", caption, false);
  QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(caption),
                                                     QString::fromStdString(folder));
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}
