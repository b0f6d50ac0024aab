// The index window's pages and its two file indexes (the project's documents and the
// description of the environment), and the help window that shows their pages.
#include <QMdiSubWindow>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "controls/commonctrls.h"
#include "controls/htmlviewer.h"
#include "controls/indexes.h"
#include "core/paths.h"
#include "core/textforms.h"
#include "shell/mainform.h"

using controls::CFileIndex;
using controls::CFolderIndex;
using controls::CForm;
using controls::CHTMLViewer;
using controls::CPageControl;
using controls::CTabSheet;
using controls::CTreeIndex;
using core::CBaseDir;
using core::CStringList;
using core::CStrings;
using core::GetAbsolutePath;
using core::GetCurrentDir;
using core::GetExt;
using core::GetFileName;
using core::GetFilePath;
using core::IsFileExists;
using core::ShowDocument;
using core::StringToFileTarget;

using gui::CAlign;

namespace {

// The pages by the commands' page numbers: project files, processors and devices, device
// types, project documents, description of the environment.
struct CIndexPage {
  const char* Caption;
  const char* Tree;
  bool FileIndex;
};
const CIndexPage IndexPages[] = {{"Project", "ProjectIndex", false},
                                 {"Processors", "ProcessorsIndex", false},
                                 {"Devices", "DevicesIndex", false},
                                 {"Documents", "DocsIndex", true},
                                 {"Description", "HelpIndex", true}};

void FillWithLayout(QWidget* parent, QWidget* child) {
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

// An index file named by a translator or a library is taken from the help folder of the
// current language when that folder has a file of its name.
std::string InLanguage(const std::string& folder, const std::string& file) {
  const std::string local = folder + GetFileName(file);
  return IsFileExists(local) ? local : file;
}

}  // namespace

void TMainForm::BuildIndexWindow(CForm* form) {
  form->setWindowTitle("Index");
  auto* pages = new CPageControl(form);
  pages->setObjectName("Pages");
  int n = 0;
  for (const CIndexPage& p : IndexPages) {
    auto* sheet = new CTabSheet(pages);
    sheet->setObjectName(QStringLiteral("Page%1").arg(++n));
    sheet->SetCaption(p.Caption);
    pages->AddSheet(sheet);
    CTreeIndex* index = p.FileIndex ? static_cast<CTreeIndex*>(new CFileIndex(sheet)) : new CFolderIndex(sheet);
    index->setObjectName(p.Tree);
    index->SetAlign(CAlign::alClient);
  }
  form->resize(330, 360);
  FitIndexWindow(form);
}

void TMainForm::FitIndexWindow(CForm* form) {
  // The page control fills the window and each tree its page (a template keeps no layouts).
  auto* pages = form->findChild<CPageControl*>();
  if (!pages) return;
  if (!form->layout()) FillWithLayout(form, pages);
  // A window written before it was ever shown stores its controls as hidden.
  pages->setVisible(true);
  for (CTabSheet* sheet : pages->findChildren<CTabSheet*>())
    if (auto* index = sheet->findChild<CTreeIndex*>()) {
      if (!sheet->layout()) FillWithLayout(sheet, index);
      index->setVisible(true);
    }
  if (QWidget* current = pages->currentWidget()) current->setVisible(true);
}

void TMainForm::FitHelpWindow(CForm* form) {
  auto* viewer = form->findChild<CHTMLViewer*>();
  if (viewer && !form->layout()) FillWithLayout(form, viewer);
}

void TMainForm::BuildHelpWindow(CForm* form) {
  auto* viewer = new CHTMLViewer(form);
  viewer->setObjectName("HTMLViewer");
  viewer->SetAlign(CAlign::alClient);
  viewer->Loaded();
  form->resize(600, 440);
}

void TMainForm::SetIndexPageCaptions(CStrings* v) {
  if (v && v != &IndexPageCaptions) IndexPageCaptions.Assign(*v);
  RetextIndexPages();
}

void TMainForm::SetIndexCaption(const QString& caption) {
  IndexCaption = caption;
  RetextIndexPages();
}

void TMainForm::RetextIndexPages() {
  if (!FIndexes) return;
  FIndexes->setWindowTitle(IndexCaption);
  if (auto* pages = FIndexes->findChild<CPageControl*>()) {
    const QList<CTabSheet*> sheets = pages->findChildren<CTabSheet*>();
    for (CTabSheet* sheet : sheets) {
      const int i = pages->indexOf(sheet);
      if (i >= 0 && i < IndexPageCaptions.Count()) sheet->SetCaption(QString::fromStdString(IndexPageCaptions[i]));
    }
    // Every tab in sight: the window is made wide enough for the captions of the language.
    const int need = pages->tabBar()->sizeHint().width() + 2 * pages->tabBar()->x() + 4;
    if (FIndexes->width() < need) {
      FIndexes->resize(need, FIndexes->height());
      SizeFrame(FIndexes);
    }
  }
  // The description follows the language.
  BindHelpIndexes();
}

std::string TMainForm::HelpFolder() const {
  return Context.App.ExePath + "/Help/" + (CurrentLanguage.empty() ? std::string("English") : CurrentLanguage) + "/";
}

void TMainForm::OpenDocument(const std::string& document) {
  if (OnShowDocument)
    OnShowDocument(document);
  else if (!JobModeOn)
    ShowDocument(document);
}

void TMainForm::BindHelpIndexes() {
  if (FIndexes) {
    auto open = [this](QObject* sender, const std::string& item, bool readOnly) {
      DoOpenItem(sender, QString::fromStdString(item), readOnly);
    };
    auto name = [this](CFileIndex* index, const std::string& n) { return DoGetName(index, n); };
    if (auto* help = FIndexes->findChild<CFileIndex*>("HelpIndex")) {
      if (!help->OnBuildIndex) {
        help->BaseDir = CBaseDir::bdExePath;
        help->OnOpenItem = open;
        help->OnGetName = name;
        help->OnBuildIndex = [this](CFileIndex* index, CStrings& list) { DoBuildIndex(index, list); };
      }
      CStringList external;
      external.Add(HelpFolder() + "Help.ndx");
      help->SetExternal(&external);
    }
    if (auto* docs = FIndexes->findChild<CFileIndex*>("DocsIndex"); docs && !docs->OnBuildIndex) {
      docs->BaseDir = CBaseDir::bdExePath;
      docs->OnOpenItem = open;
      docs->OnGetName = name;
      docs->OnBuildIndex = [this](CFileIndex* index, CStrings& list) { DoBuildDocsIndex(index, list); };
      docs->BuildIndex();
    }
  }
  if (auto* viewer = FHelp ? FHelp->findChild<CHTMLViewer*>() : nullptr; viewer && !viewer->OnHTMLChanged) {
    viewer->OnHTMLChanged = [this](const std::string& text) { DoHTMLChanged(text); };
    viewer->OnHotSpotClick = [this](CHTMLViewer* sender, const std::string& link, bool& handled) {
      DoHotSpotClick(sender, link, handled);
    };
  }
}

void TMainForm::DoBuildIndex(CFileIndex*, CStrings& list) {
  CStringList found;
  Env.GetHelpIndexes(found);
  const std::string folder = HelpFolder();
  for (int i = 0; i < found.Count(); ++i) list.Add(InLanguage(folder, found[i]));
}

void TMainForm::DoBuildDocsIndex(CFileIndex*, CStrings& list) {
  CStringList found;
  Env.ProjectHelpIndexes(found);
  const std::string folder = HelpFolder();
  for (int i = 0; i < found.Count(); ++i) list.Add(InLanguage(folder, found[i]));
}

std::string TMainForm::DoGetName(CFileIndex*, const std::string& name) {
  if (name == "Processors") return ProcessorsDescribe.toStdString();
  if (name == "Devices") return DevicesDescribe.toStdString();
  return name;
}

void TMainForm::DoHTMLChanged(const std::string& text) {
  auto* help = FIndexes ? FIndexes->findChild<CFileIndex*>("HelpIndex") : nullptr;
  if (!help || text.empty()) return;
  // The viewer names its page relative to the current folder, the index by full paths.
  const std::string page = GetAbsolutePath(GetCurrentDir(), text);
  if (!help->SelectItem(page)) help->SelectItem(page.substr(0, page.find('#')));
}

bool TMainForm::RebuildHelpIndex(const void*, size_t) {
  ++HelpIndexBuilds;
  for (const char* name : {"HelpIndex", "DocsIndex"})
    if (auto* index = FIndexes ? FIndexes->findChild<CFileIndex*>(name) : nullptr) index->BuildIndex();
  return true;
}

void TMainForm::DoHotSpotClick(CHTMLViewer* viewer, const std::string& written, bool& handled) {
  // The viewer hands over links resolved against its page: a file's address is a file of
  // the help like a relative link, and another page of the help stays in the help window.
  std::string link = written;
  if (const QUrl url(QString::fromStdString(written)); url.isLocalFile()) {
    link = url.toLocalFile().toStdString();
    if (url.hasFragment()) link += "#" + url.fragment().toStdString();
  }
  // An address with a scheme (a web page, a mail address) goes to the opener as it is.
  if (link.find("://") != std::string::npos || link.rfind("mailto:", 0) == 0) {
    OpenDocument(link);
    handled = true;
    return;
  }
  std::string target;
  std::string file = StringToFileTarget(link, target);
  const std::string ext = UpperCase(GetExt(file));
  if (!target.empty() || ext == "HTM" || ext == "HTML" || file.empty()) return;
  // Links written with "\" name the same files.
  for (char& c : file)
    if (c == '\\') c = '/';
  const std::string page = viewer ? GetAbsolutePath(GetCurrentDir(), viewer->File()) : Context.App.ExePath + "/";
  OpenDocument(GetAbsolutePath(Context.App.ExePath, GetAbsolutePath(GetFilePath(page), file)));
  handled = true;
}
