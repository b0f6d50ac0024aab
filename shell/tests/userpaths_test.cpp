// The main window as a user drives it: the help index and its pages, the project tree, the
// add-file-mode question, the confirmations, the editor's phrase texts and stored scripts,
// and the docks.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "controls/commonctrls.h"
#include "controls/dialogs/dialogforms.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/htmlviewer.h"
#include "controls/indexes.h"
#include "controls/toolwindows.h"
#include "controls/trees.h"
#include "core/components/componentmodel.h"
#include "core/compressedfile.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "shell/addfilemode.h"
#include "shell/mainform.h"
#include "shell/phrases.h"
#include "shell/systemobject.h"
#include "shell/tests/formfixture.h"
#include "shell/tests/shellenv.h"
#include "views/editor/findreplace.h"
#include "views/editor/parsercache.h"
#include "views/editor/srctexts.h"
#include "views/editor/srcview.h"
#include "views/viewclasses.h"

using controls::CDialogDriver;
using controls::CDirMenuItem;
using controls::CFileIndex;
using controls::CFlatDock;
using controls::CFlatToolWindow;
using controls::CFlatTree;
using controls::CFolderIndex;
using controls::CForm;
using controls::CHTMLViewer;
using controls::CPageControl;
using controls::CQtFileDialog;
using controls::CTreeIndex;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using controls::TBoolListEdit;
using core::CCompressedFile;
using core::ComponentClassName;
using core::CStringList;

using gui::CAlign;
using gui::SetJobMode;

namespace userpaths {

using namespace shelltest;
using UserPathsTest = shelltest::MainFormFixture;

// Boxes and dialogs are shown to the test's driver instead of waiting for a person.
class CPersonAtTheWindow {
 public:
  // Job mode stays off for the life of this object, so that boxes and dialogs reach the driver. A
  // driver usually captures locals of the test by reference, so declare those locals before this
  // object; they then outlive it.
  explicit CPersonAtTheWindow(CDialogDriver driver) {
    SetJobMode(false);
    SetDialogDriver(std::move(driver));
  }
  // Runs even when an ASSERT leaves the test early. It also clears the file picker, which the
  // constructor does not set, because tests install one while this object lives. Job mode is set
  // to true and not to its former value, so two of these objects must not be nested.
  ~CPersonAtTheWindow() {
    SetDialogDriver(nullptr);
    SetFilePicker(nullptr);
    SetJobMode(true);
  }
};

// Fires a command's action by its handler name. An ASSERT returns only from the function it stands
// in, so a missing or disabled command marks the test as failed but the caller still goes on to
// its next line.
void Trigger(TMainForm& form, const char* handler) {
  QAction* a = form.CommandAction(handler);
  ASSERT_TRUE(a) << handler;
  ASSERT_TRUE(a->isEnabled()) << handler;
  a->trigger();
}

// The list is a snapshot: its pointers go stale once a view window is deleted, so tests call this
// again after a change. Only direct children of a view window count, hence a view's parentWidget()
// is that window.
std::vector<CSrcView*> SourceViews(TMainForm& form) {
  std::vector<CSrcView*> views;
  for (CForm* f : form.ViewWindows())
    for (CSrcView* v : f->findChildren<CSrcView*>(Qt::FindDirectChildrenOnly)) views.push_back(v);
  return views;
}

// Gives the first node, in the tree's own order, whose first column equals the caption exactly, or
// null when there is no such node or the index has no tree yet. Where captions repeat, later nodes
// cannot be reached this way.
QTreeWidgetItem* FindNode(CTreeIndex& index, const QString& caption) {
  CFlatTree* tree = index.Tree();
  for (int i = 0; tree && i < tree->NodeCount(); ++i)
    if (tree->GetNode(i)->text(0) == caption) return tree->GetNode(i);
  return nullptr;
}

// A user's click (double click) on a tree entry.
void ClickNode(CTreeIndex& index, QTreeWidgetItem* node, bool twice) {
  CFlatTree* tree = index.Tree();
  // Scrolling comes before the rectangle is read, because the rectangle is in viewport coordinates
  // and moves with the scroll position; a click outside the viewport would miss the node.
  tree->scrollToItem(node);
  const QPoint at = tree->visualItemRect(node).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  // The single click above is sent in both cases, as a real double click starts with one.
  if (twice) QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Null when the form has no parent or its parent is not an MDI sub-window, so callers assert the
// result before they ask for its height.
QMdiSubWindow* Frame(QWidget* form) { return qobject_cast<QMdiSubWindow*>(form->parentWidget()); }

// Waits, with the event loop running, until the state is there (at most five seconds).
template <class Predicate>
bool Eventually(Predicate state) {
  return QTest::qWaitFor(state, 5000);
}

// ---------------------------------------------------------------- help

TEST_F(UserPathsTest, EveryEntryOfTheHelpIndexesNamesAPageThatExists) {
  for (const char* language : {"English", "Russian"}) {
    const std::string folder = ProgramFolder() + "/Help/" + language + "/";
    std::ifstream index(folder + "Help.ndx");
    ASSERT_TRUE(index) << folder;
    std::string line;
    int entries = 0;
    while (std::getline(index, line)) {
      // A line is "title | page", optionally with "#section" after the page. In "  Blinker |
      // blinker.htm" the bar is found at 9, and adding 3 skips the separator, so the item starts
      // at 12.
      const size_t bar = line.find(" | ");
      ASSERT_NE(bar, std::string::npos) << line;
      const std::string item = line.substr(bar + 3);
      // Without a '#', find gives npos and substr takes the whole item, so plain pages need no
      // case of their own.
      const std::string file = item.substr(0, item.find('#'));
      const std::string page = ReadFile(folder + file);
      // ReadFile gives empty text for a file it cannot open, so this one check catches a missing
      // page as well as an empty one.
      ASSERT_FALSE(page.empty()) << language << ": " << item;
      if (item.find('#') != std::string::npos) {
        // The section must exist as an anchor in the page: "start.htm#keys" would need the text
        // name="keys" there.
        EXPECT_NE(page.find("name=\"" + item.substr(item.find('#') + 1) + "\""), std::string::npos)
            << language << ": " << item;
      }
      ++entries;
    }
    // Every menu command of the window has its entry.
    EXPECT_GT(entries, int(MenuCommands().size())) << language;
  }
}

// Every page of the help is reached from an index, and the examples page names every
// example desktop that ships.
TEST_F(UserPathsTest, EveryHelpPageIsIndexedAndEveryExampleListed) {
  for (const char* language : {"English", "Russian"}) {
    const std::string folder = ProgramFolder() + "/Help/" + language + "/";
    std::string index;  // the description's index and the translators' own
    // All index files are joined before any page is looked up, so a page may be listed in
    // whichever of them it belongs to.
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".ndx") index += ReadFile(e.path().string());
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() != ".htm") continue;
      // The separator is part of the search text, so a page whose name is only the tail of
      // another's is not taken as listed. What follows the name is left open, so an entry that
      // leads to a section of the page counts too.
      EXPECT_NE(index.find(" | " + e.path().filename().string()), std::string::npos)
          << language << ": " << e.path().filename();
    }
    const std::string examples = ReadFile(folder + "examples.htm");
    for (const auto& e : fs::directory_iterator(std::string(TARLIN_SOURCE_DIR) + "/examples")) {
      if (e.path().extension() != ".TKD") continue;
      // The file name has to stand in round brackets on the page; a mention without them is not
      // enough.
      EXPECT_NE(examples.find("(" + e.path().filename().string() + ")"), std::string::npos)
          << language << ": " << e.path().filename();
    }
  }
}

TEST_F(UserPathsTest, HelpIndexOpensTheClickedPageInAUsableWindow) {
  Open("counter8051.TKD");
  // The form must be on show for the checks below: in Qt a child of a hidden window reports
  // isVisible() as false whatever its own state.
  Form->show();
  Trigger(*Form, "TarlinDescribeMIClick");
  ASSERT_TRUE(Form->IndexWindow());
  auto* pages = Form->IndexWindow()->findChild<CPageControl*>();
  ASSERT_TRUE(pages);
  // The index window is shared by several commands, each turning it to its own page: 4 is the
  // description, 3 the project documents and 0 the project files.
  EXPECT_EQ(pages->currentIndex(), 4);
  EXPECT_EQ(pages->tabText(4), "Description");
  auto* help = Form->IndexWindow()->findChild<CFileIndex*>("HelpIndex");
  ASSERT_TRUE(help);
  // The names of the index text are resolved: no "$" entry is left.
  EXPECT_TRUE(FindNode(*help, "Processors"));
  EXPECT_FALSE(FindNode(*help, "$Processors"));
  ASSERT_TRUE(Form->HelpViewer());
  // Neither window opens collapsed to its title bar.
  for (QWidget* w : {static_cast<QWidget*>(Form->HelpViewer()), static_cast<QWidget*>(Form->IndexWindow())}) {
    ASSERT_TRUE(Frame(w));
    EXPECT_GT(Frame(w)->height(), 200) << w->objectName().toStdString();
  }

  EXPECT_TRUE(help->Tree()->isVisible());
  EXPECT_GT(help->Tree()->height(), 100);
  QTreeWidgetItem* start = FindNode(*help, "Getting started");
  ASSERT_TRUE(start);
  ClickNode(*help, start, false);
  auto* viewer = Form->HelpViewer()->findChild<CHTMLViewer*>();
  ASSERT_TRUE(viewer);
  // The test waits here because the page may be shown only after the event loop has run. Only the
  // end of the path is compared, as the scratch program folder has a different name in each run.
  EXPECT_TRUE(Eventually([&] { return QString::fromStdString(viewer->FileName()).endsWith("Help/English/start.htm"); }))
      << viewer->FileName();
  EXPECT_TRUE(Form->HelpViewer()->isVisible());
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_GT(viewer->height(), 100);

  // A page reached another way is selected in the index.
  const std::string usage = ProgramFolder() + "/Help/English/usage.htm";
  // This is the opposite direction from the click above: the viewer is given a page directly, and
  // the index has to follow by selecting the entry with the same full path.
  viewer->SetFileName(usage);
  EXPECT_TRUE(Eventually([&] { return help->GetSelectedItem() == usage; })) << help->GetSelectedItem();

  // In Russian the pages and the index follow.
  Form->SetLanguage("Russian");
  // The same pages and help pointers are used after the switch, so the index window must be
  // retitled and refilled in place and not built anew.
  EXPECT_EQ(pages->tabText(4), QString::fromUtf8("Описание"));
  EXPECT_EQ(pages->tabText(0), QString::fromUtf8("Проект"));
  EXPECT_TRUE(FindNode(*help, QString::fromUtf8("Справка Tarlin")));
  EXPECT_TRUE(FindNode(*help, QString::fromUtf8("Процессоры")));
  Form->SetLanguage("English");
}

TEST_F(UserPathsTest, HelpOpensOnAnEmptyDesktop) {
  Open("fresh.TKD");
  Trigger(*Form, "TarlinDescribeMIClick");
  ASSERT_TRUE(Form->HelpViewer());
  ASSERT_TRUE(Form->IndexWindow());
  auto* help = Form->IndexWindow()->findChild<CFileIndex*>("HelpIndex");
  ASSERT_TRUE(help);
  EXPECT_TRUE(FindNode(*help, "Tarlin help"));
  // Both commands use the one index window, so the later one decides the page: the documents would
  // leave it at 3, the files bring it to 0.
  Trigger(*Form, "ProjectDocsMIClick");
  Trigger(*Form, "ProjectFilesMIClick");
  EXPECT_EQ(Form->IndexWindow()->findChild<CPageControl*>()->currentIndex(), 0);
}

TEST_F(UserPathsTest, ProjectDocumentsShowTheTranslatorsPages) {
  Open("counter8051.TKD");
  Form->show();
  Trigger(*Form, "ProjectDocsMIClick");
  ASSERT_TRUE(Form->IndexWindow());
  auto* pages = Form->IndexWindow()->findChild<CPageControl*>();
  EXPECT_EQ(pages->currentIndex(), 3);
  auto* docs = Form->IndexWindow()->findChild<CFileIndex*>("DocsIndex");
  ASSERT_TRUE(docs);
  ASSERT_TRUE(docs->Tree());
  ASSERT_GT(docs->Tree()->NodeCount(), 0);
  // The assembler's and the linker's pages, each with its sections.
  QTreeWidgetItem* assembler = FindNode(*docs, "8051 assembler");
  ASSERT_TRUE(assembler);
  EXPECT_TRUE(FindNode(*docs, "Linker"));
  ASSERT_GT(assembler->childCount(), 0);
  // A node under a collapsed parent has no rectangle on screen, so without this the click on the
  // first section would have no point to hit.
  docs->Tree()->expandItem(assembler);
  ClickNode(*docs, assembler->child(0), false);
  ASSERT_TRUE(Form->HelpViewer());
  auto* viewer = Form->HelpViewer()->findChild<CHTMLViewer*>();
  EXPECT_TRUE(Eventually([&] {
    // The trailing '#' matters: it shows that the click led to a section of the page and not just
    // to the page itself.
    return QString::fromStdString(viewer->FileName()).contains("Help/English/asm8051.htm#");
  })) << viewer->FileName();
}

TEST_F(UserPathsTest, LinksToOtherDocumentsGoToTheDesktopsOpener) {
  Open("counter8051.TKD");
  Trigger(*Form, "TarlinDescribeMIClick");
  auto* viewer = Form->HelpViewer()->findChild<CHTMLViewer*>();
  ASSERT_TRUE(viewer);
  std::vector<std::string> opened;
  // A recorder takes the place of the opener, so the links are noted and no outside program is
  // started for them.
  Form->OnShowDocument = [&opened](const std::string& d) { opened.push_back(d); };
  struct Case {
    const char* Link;
    bool Handled;
    const char* Opened;  // the end of what the opener got
  };
  // Pages ending in .htm or .html, in either letter case, stay with the viewer, and so does a
  // relative link with a '#' part. Other links go to the opener: a relative one is resolved
  // against the page's folder, so "..\..\Docs\manual.pdf" climbs out of Help/English and arrives
  // with forward slashes.
  const Case cases[] = {{"notes.txt", true, "/Help/English/notes.txt"},
                        {"..\\..\\Docs\\manual.pdf", true, "/Docs/manual.pdf"},
                        {"start.htm", false, nullptr},
                        {"usage.HTML", false, nullptr},
                        {"manual.pdf#page2", false, nullptr},
                        {"https://example.org/x", true, "https://example.org/x"},
                        // The viewer resolves a link against its page into a file's address.
                        {"file:///help/start.htm", false, nullptr},
                        {"file:///help/start.htm#keys", false, nullptr},
                        {"file:///docs/manual.pdf", true, "/docs/manual.pdf"}};
  for (const Case& c : cases) {
    opened.clear();
    bool handled = false;
    // The flag starts as false and is passed by reference; the viewer's handler sets it only for
    // links it takes over, which leaves the rest to the viewer's own navigation.
    viewer->DoHotSpotClick(c.Link, handled);
    EXPECT_EQ(handled, c.Handled) << c.Link;
    if (!c.Opened) {
      EXPECT_TRUE(opened.empty()) << c.Link;
      continue;
    }
    ASSERT_EQ(opened.size(), 1u) << c.Link;
    EXPECT_TRUE(QString::fromStdString(opened[0]).endsWith(c.Opened)) << c.Link << " -> " << opened[0];
  }
  // The recorder refers to the local vector, so it must not stay in the form once this test
  // returns.
  Form->OnShowDocument = nullptr;
}

TEST_F(UserPathsTest, RebuildingTheHelpIndexReadsTheIndexFilesAgain) {
  Open("counter8051.TKD");
  Trigger(*Form, "TarlinDescribeMIClick");
  auto* help = Form->IndexWindow()->findChild<CFileIndex*>("HelpIndex");
  ASSERT_TRUE(help);
  const int before = help->Tree()->NodeCount();
  // A device library's index under the "Devices" entry, as the rebuild finds it.
  CStringList extra;
  // The index file already in use goes first into the new list, so that the added file extends the
  // present tree instead of standing alone.
  extra.Add(help->GetExternal()->Get(0));
  const std::string more = Folder.File("more.ndx");
  WriteFile(more, "$Devices | devices.htm\n  Blinker | blinker.htm\n");
  extra.Add(more);
  help->SetExternal(&extra);
  EXPECT_TRUE(FindNode(*help, "Blinker"));
  EXPECT_EQ(help->Tree()->NodeCount(), before + 1);  // the "Devices" entry is shared
  // The list of files is unchanged and only the content on disk differs, so "Buzzer" can appear
  // only if the rebuild opens the file again and does not reuse text it has kept.
  WriteFile(more, "$Devices | devices.htm\n  Blinker | blinker.htm\n  Buzzer | buzzer.htm\n");
  Form->RebuildHelpIndex(nullptr, 0);
  EXPECT_TRUE(FindNode(*help, "Buzzer"));
}

TEST_F(UserPathsTest, LanguageMenuListsTheLanguageFilesAndSwitches) {
  Open("counter8051.TKD");
  auto* menu = Form->findChild<CDirMenuItem*>("LanguageMI");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->Captions(), (std::vector<std::string>{"English", "Russian"}));
  // The action is looked up by caption at each use, so no pointer is held across a language
  // switch. It gives null for an unknown caption.
  auto item = [menu](const char* caption) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->text() == caption) return a;
    return nullptr;
  };
  ASSERT_TRUE(item("Russian"));
  item("Russian")->trigger();
  EXPECT_EQ(Form->CurrentLanguage, "Russian");
  EXPECT_TRUE(item("Russian")->isChecked());
  EXPECT_FALSE(item("English")->isChecked());
  item("English")->trigger();
  EXPECT_EQ(Form->CurrentLanguage, "English");
  EXPECT_FALSE(item("Russian")->isChecked());
  // A desktop neither keeps nor clears the menu.
  Form->ClearDesktop();
  EXPECT_EQ(Form->findChild<CDirMenuItem*>("LanguageMI"), menu);
}

// ---------------------------------------------------------------- project tree

TEST_F(UserPathsTest, ProjectTreeOpensAddsAndRenames) {
  Open("counter8051.TKD");
  Form->show();
  // Deleting the parent removes the whole view window, editor included. The loop runs over a
  // copied list, so the deletions do not disturb it, but it relies on each window holding one
  // source view; two in one window would delete that window twice.
  for (CSrcView* v : SourceViews(*Form)) delete v->parentWidget();
  ASSERT_TRUE(SourceViews(*Form).empty());
  Trigger(*Form, "ProjectFilesMIClick");
  auto* index = Form->IndexWindow()->findChild<CFolderIndex*>("ProjectIndex");
  ASSERT_TRUE(index);

  EXPECT_TRUE(index->Tree()->isVisible());
  // A double click on a file opens its source.
  QTreeWidgetItem* source = FindNode(*index, "counter8051.asm");
  ASSERT_TRUE(source);
  ClickNode(*index, source, true);
  // All source windows were closed above, so exactly one view means that the double click opened
  // the file once, although a single click came before it.
  ASSERT_TRUE(Eventually([&] { return SourceViews(*Form).size() == 1; }));
  EXPECT_EQ(SourceViews(*Form)[0]->property("FileName").toString(), "counter8051.asm");
  // The window of its template, with the editor filling it.
  CSrcView* opened = SourceViews(*Form)[0];
  EXPECT_TRUE(opened->isVisible());
  // A widget's geometry is given in its parent's coordinates, so being equal to the parent's rect
  // means the editor covers the window without a margin. The layout may settle late, hence the
  // wait.
  EXPECT_TRUE(Eventually([&] { return opened->geometry() == opened->parentWidget()->rect(); }));
  EXPECT_GT(Frame(opened->parentWidget())->height(), 100);
  // The source window that becomes active is the one the index shows.
  index->Tree()->setCurrentItem(FindNode(*index, "Sources"));
  // Activating the window that is already active changes nothing in an MDI area, so the activation
  // is dropped first. The selection was moved to "Sources" for the same reason: finding the file
  // selected then proves that the index followed the window.
  Form->Area()->setActiveSubWindow(nullptr);
  Form->Area()->setActiveSubWindow(Frame(SourceViews(*Form)[0]->parentWidget()));
  EXPECT_TRUE(Eventually([&] { return index->GetSelectedItem() == "counter8051.asm"; })) << index->GetSelectedItem();
  EXPECT_EQ(Form->ActiveSource, "counter8051.asm");

  // Insert on the sources folder adds the chosen file to the project.
  WriteFile(Folder.File("table.asm"), "; a table\n");
  QTreeWidgetItem* sources = FindNode(*index, "Sources");
  ASSERT_TRUE(sources);
  // Takes the place of the file dialog: it fills in the name and returns true, as if the user had
  // accepted the choice.
  SetFilePicker([](CQtFileDialog& d) {
    d.FileName = "table.asm";
    return true;
  });
  index->Tree()->setCurrentItem(sources);
  index->Tree()->setFocus();
  QTest::keyClick(index->Tree(), Qt::Key_Insert);
  SetFilePicker(nullptr);
  std::vector<std::string> files = Form->Env.ProjectSources();
  EXPECT_NE(std::find(files.begin(), files.end(), "table.asm"), files.end());
  EXPECT_TRUE(FindNode(*index, "table.asm"));

  // A folder made inside the sources and renamed by the user reaches the project's tree.
  index->PreparePopup(sources);
  // The menu entry is taken by its position, so its caption is checked before it is triggered; a
  // reordered menu then shows up here and not as some other command being run.
  QAction* inside = index->Popup()->actions()[4];
  EXPECT_EQ(inside->text(), "New folder inside");
  inside->trigger();
  // The new folder goes straight into renaming, and the item view's editor is a line edit inside
  // the tree. Selecting all first makes the typed name replace the proposed one.
  auto* editor = index->Tree()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "drivers");
  QTest::keyClick(editor, Qt::Key_Return);
  CStringList tree;
  Form->Env.GetProjectTree(tree);
  EXPECT_TRUE(Eventually([&] {
    Form->Env.GetProjectTree(tree);
    return tree.GetText("\n").find("drivers") != std::string::npos;
  })) << tree.GetText("\n");
  QTreeWidgetItem* folder = FindNode(*index, "drivers");
  ASSERT_TRUE(folder);
  index->Tree()->setCurrentItem(folder);
  QTest::keyClick(index->Tree(), Qt::Key_F2);
  // The editor must be looked up again, since an item view creates a new one for each edit and
  // deletes the old one when that edit ends.
  editor = index->Tree()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "board");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(Eventually([&] {
    Form->Env.GetProjectTree(tree);
    return tree.GetText("\n").find("board") != std::string::npos;
  })) << tree.GetText("\n");
  // The old name has to be gone as well, which tells a rename from a second folder added beside
  // the first.
  EXPECT_EQ(tree.GetText("\n").find("drivers"), std::string::npos) << tree.GetText("\n");
  // The project's own change of its tree (a file added elsewhere) shows in the index.
  ASSERT_TRUE(Form->Env.AddProjectFile("extra.asm"));
  // There is no wait here: the index must already show the file when AddProjectFile returns.
  EXPECT_TRUE(FindNode(*index, "extra.asm"));
}

TEST_F(UserPathsTest, ConfirmationsListTheirLinesInOrder) {
  Open("counter8051.TKD");
  std::vector<std::string> lines;
  // The driver is called while the command's dialog is up, that is, inside the Trigger call below,
  // so the lines are complete when Trigger returns.
  CPersonAtTheWindow person([&lines](QDialog* d) {
    auto* list = qobject_cast<TBoolListEdit*>(d);
    ASSERT_TRUE(list);
    for (QCheckBox* c : list->Checks) lines.push_back(c->text().toStdString());
    list->Checks[1]->setChecked(true);  // ask what to do with a file outside the project
    list->Ok->click();
  });
  // Cleared beforehand, so that the true value at the end can only come from the box ticked in the
  // dialog.
  Form->AskAddFileMode = false;
  Trigger(*Form, "ShowMessagesMIClick");
  // The driver appends on each call, so three lines also show that the list was presented just
  // once.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Close the desktop"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], Form->AddFileConfirm.toStdString());
  EXPECT_EQ(lines[2], Form->FullWindowTip.toStdString());
  EXPECT_TRUE(Form->AskAddFileMode);
}

TEST_F(UserPathsTest, ForeignFileAsksInTheUsersLanguageAndRemembersTheBox) {
  struct Case {
    const char* Language;
    const char* Title;
    const char* AddToProject;
    const char* DontAsk;
  };
  const Case cases[] = {
      {"English", "What to do after opening?", "Add the file to the current project", "Don't show this again"},
      {"Russian", "Что сделать после открытия?", "Добавить файл в текущий проект", "Больше это не показывать"}};
  for (const Case& c : cases) {
    Open("counter8051.TKD");
    Form->SetLanguage(c.Language);
    // Both values are set for each language, because the previous round ends with the question
    // switched off and mode 1 chosen.
    Form->AskAddFileMode = true;
    Form->AddFileMode = 0;
    WriteFile(Folder.File("other.asm"), "        nop\n");
    std::map<std::string, std::string> seen;
    int asked = 0;
    // The driver stays installed until the end of the round, so a second question would be counted
    // in asked even where none is expected.
    CPersonAtTheWindow person([&](QDialog* d) {
      auto* q = qobject_cast<TAddFileMode*>(d);
      ASSERT_TRUE(q);
      ++asked;
      seen["title"] = q->windowTitle().toStdString();
      seen["mode"] = q->Modes[1]->text().toStdString();
      seen["box"] = q->CheckBox1->text().toStdString();
      EXPECT_TRUE(q->Modes[0]->isChecked());  // the current mode
      EXPECT_FALSE(q->CheckBox1->isChecked());
      // Mode 1 adds the file to the project. It differs from the preset mode 0, so the checks
      // after the dialog can tell the user's choice from the old value.
      QTest::mouseClick(q->Modes[1], Qt::LeftButton);
      QTest::mouseClick(q->CheckBox1, Qt::LeftButton);
      q->Button1->click();
    });
    SetFilePicker([](CQtFileDialog& d) {
      d.FileName = "other.asm";
      return true;
    });
    Trigger(*Form, "LoadMIClick");
    EXPECT_EQ(asked, 1) << c.Language;
    EXPECT_EQ(seen["title"], c.Title);
    EXPECT_EQ(seen["mode"], c.AddToProject);
    EXPECT_EQ(seen["box"], c.DontAsk);
    std::vector<std::string> files = Form->Env.ProjectSources();
    EXPECT_NE(std::find(files.begin(), files.end(), "other.asm"), files.end()) << c.Language;
    EXPECT_FALSE(Form->AskAddFileMode);
    EXPECT_EQ(Form->AddFileMode, 1);
    // The answer is kept with the desktop: the next file goes the same way without a question.
    Form->WriteDesktop();
    // The form is cleared and the desktop opened again, so the two values checked next have to
    // come from the saved file and not from what the form still held.
    Form->ClearDesktop();
    Open("counter8051.TKD");
    EXPECT_FALSE(Form->AskAddFileMode);
    EXPECT_EQ(Form->AddFileMode, 1);
    WriteFile(Folder.File("more.asm"), "        nop\n");
    SetFilePicker([](CQtFileDialog& d) {
      d.FileName = "more.asm";
      return true;
    });
    Trigger(*Form, "LoadMIClick");
    // The count still stands at 1 from the first file, so the second one was loaded and added
    // without a question.
    EXPECT_EQ(asked, 1) << c.Language;
    files = Form->Env.ProjectSources();
    EXPECT_NE(std::find(files.begin(), files.end(), "more.asm"), files.end()) << c.Language;
    Form->SetLanguage("English");
    Form->ClearDesktop();
    // The desktop saved above now holds the answers and the added file, so the example is copied
    // over it to give the next language the same start.
    fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/counter8051.TKD", Folder.File("counter8051.TKD"),
                  fs::copy_options::overwrite_existing);
  }
}

// ---------------------------------------------------------------- editor texts and scripts

TEST_F(UserPathsTest, EditorTextsComeFromThePhraseTableOfTheLanguage) {
  Open("counter8051.TKD");
  ASSERT_FALSE(SourceViews(*Form).empty());
  CSrcView* view = SourceViews(*Form)[0];
  struct Case {
    const char* Language;
    int Index;
    const char* FindCaption;
  };
  // Russian comes first so that the English round also proves the way back. The index stored in
  // PhrasesIndex picks the table: 0 is English, 1 is Russian.
  const Case cases[] = {{"Russian", 1, "Найти текст"}, {"English", 0, "Find Text"}};
  for (const Case& c : cases) {
    Form->SetLanguage(c.Language);
    EXPECT_EQ(ShellContext().TarlinSystemObject->property("PhrasesIndex").toInt(), c.Index) << c.Language;
    // The dialog is built anew in each round, after the language is set, since this checks the
    // texts a fresh dialog gets and not the retitling of an open one.
    CFindDialog dialog(view, false);
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.FindCaption);
  }
  // The tables themselves: the ends of the range and texts that differ by language.
  struct Phrase {
    int Id;
    const char* English;
    const char* Russian;
  };
  // The table runs from 4097 to 4310. The ids on either side, 4096 and 4311, must give empty text
  // and not a null pointer, which EXPECT_STREQ would tell apart from "". A null in the Russian
  // column means only that this text is not compared.
  const Phrase phrases[] = {{4096, "", ""},
                            {4097, "OLE Drag and Drop Registration Error:......Invalid handle", nullptr},
                            {4100, "File %s cannot be opened for reading", "Файл '%s' нельзя открыть для чтения"},
                            {4181, "Options", "Параметры"},
                            {4225, "Options", "Параметры"},
                            {4288, "&Cancel", "О&тменить"},
                            {4310, "Add Macro Template", nullptr},
                            {4311, "", ""}};
  for (const Phrase& p : phrases) {
    EXPECT_STREQ(EngPhrase(p.Id), p.English) << p.Id;
    if (p.Russian) {
      EXPECT_STREQ(RusPhrase(p.Id), p.Russian) << p.Id;
    }
  }
}

TEST_F(UserPathsTest, StoredScriptsRoundTripOnDiskAndHighlight) {
  const std::string stored = Folder.File("stored.ccs");
  const std::string text = ReadFile(ProgramFolder() + "/Scripts/8051.ccs");
  ASSERT_FALSE(text.empty());
  ShellContext().TarlinSystemObject->DoSaveScript(stored, std::vector<uint8_t>(text.begin(), text.end()));
  // On disk: a container of signature 1 without an extra block.
  CCompressedFile file(stored, 1, 0);
  ASSERT_TRUE(file.IsCompressed());
  EXPECT_TRUE(file.CheckVersion());
  std::vector<uint8_t> back;
  ShellContext().TarlinSystemObject->DoLoadScript(stored, back);
  EXPECT_EQ(std::string(back.begin(), back.end()), text);

  // Anything else leaves the stream as it was.
  const std::string other = Folder.File("other.ccs");
  // The same kind of container but with signature 4 instead of 1, to show that the signature
  // decides and not merely being a container.
  CCompressedFile(other, 4, 0).Write(std::vector<uint8_t>{1, 2, 3});
  // Three ways to fail: a container of another signature, a plain text script and a file that does
  // not exist.
  for (const std::string& name : {other, ProgramFolder() + "/Scripts/8051.ccs", Folder.File("missing.ccs")}) {
    // The single byte 9 is a marker: a load that cleared the stream or wrote part of its data into
    // it before giving up would change it.
    std::vector<uint8_t> stream = {9};
    ShellContext().TarlinSystemObject->DoLoadScript(name, stream);
    EXPECT_EQ(stream, std::vector<uint8_t>{9}) << name;
  }

  // A source view's script kept in the stored form highlights as the text does.
  std::string name = stored;
  // Acquire can change the name it is given, so it gets a copy; comparing the copy with the stored
  // path afterwards tells which script was really used.
  CHighlightScript* script = CParserCache::Instance().Acquire(name, CScriptFamily::I8051);
  ASSERT_TRUE(script);
  EXPECT_EQ(name, stored);  // not the built-in fallback
  // Gives back the script taken above, under the name that Acquire left in the variable.
  CParserCache::Instance().Release(name);
}

// ---------------------------------------------------------------- window templates

TEST_F(UserPathsTest, ViewWindowsComeFromTheirTemplatesReadyToUse) {
  Open("counter8051.TKD");
  Form->show();
  struct Case {
    const char* Handler;
    const char* Template;
  };
  const Case cases[] = {{"DumpMIClick", "MemView.Res"},         {"RegisterMIClick", "RegView.Res"},
                        {"DisAsmMIClick", "DisAsmView.Res"},    {"StackMIClick", "StackView.Res"},
                        {"StatisticsMIClick", "StatsView.Res"}, {"WatchMIClick", "WatchView.Res"},
                        {"NumSystemsMIClick", "NumSystems.Res"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(fs::exists(ProgramFolder() + "/Resources/" + c.Template)) << c.Template;
    const size_t before = Form->ViewWindows().size();
    Trigger(*Form, c.Handler);
    ASSERT_EQ(Form->ViewWindows().size(), before + 1) << c.Handler;
    // A new window is appended at the end of the list, so after the count has grown by one the
    // last entry is the one this command made.
    CForm* window = Form->ViewWindows().back();
    ASSERT_TRUE(Frame(window)) << c.Handler;
    EXPECT_GT(Frame(window)->height(), 100) << c.Handler;  // not a bare title bar
    EXPECT_FALSE(window->windowTitle().isEmpty()) << c.Handler;
    QWidget* view = window->WinControls(0);
    ASSERT_TRUE(view) << c.Handler;
    // The class name follows from the template's: "MemView.Res" without its last 4 characters is
    // "MemView", and with the prefix it is "CMemView".
    EXPECT_EQ(ComponentClassName(view), "C" + std::string(c.Template).substr(0, std::strlen(c.Template) - 4))
        << c.Handler;
    EXPECT_TRUE(view->isVisible()) << c.Handler;
  }
  // These templates are not opened in this loop; the check is only that they ship.
  for (const char* bar :
       {"MainButtons.Res", "DebugButtons.Res", "ObjectButtons.Res", "Indexes.Res", "HTMLViewer.Res", "SrcView.Res"})
    EXPECT_TRUE(fs::exists(ProgramFolder() + "/Resources/" + bar)) << bar;
}

// Every command of the table and every item of the processors tree's views sub-menu that opens
// a view names a registered view class, and every view class has its window template in the
// shipped folder.
TEST_F(UserPathsTest, EveryViewCommandNamesARegisteredClassWithATemplate) {
  std::set<std::string> registered;
  for (const CViewClass& view : ViewClasses()) {
    const std::string name = view.Meta->className();
    registered.insert(name);
    // The rule runs backwards here: dropping the first letter of a class name such as "CMemView"
    // gives the template "MemView.Res". A view class that is added needs a template named in this
    // way.
    EXPECT_TRUE(fs::exists(ProgramFolder() + "/Resources/" + name.substr(1) + ".Res")) << name;
    // The component is made without a parent, so nothing else owns it and the unique_ptr deletes
    // it at the end of the round.
    const std::unique_ptr<QObject> made(core::CreateComponent(name, nullptr));
    EXPECT_TRUE(made) << name;
  }
  int views = 0;
  for (const CMenuCommand& c : MenuCommands()) {
    // Commands that open no view have a null here, and it must be skipped before the set lookup,
    // which would build a string from it.
    if (!c.View) continue;
    ++views;
    EXPECT_TRUE(registered.count(c.View)) << c.Handler << " " << c.View;
  }
  // Keeps the loop above from passing without having checked a single command.
  EXPECT_GT(views, 0);
  for (const CIndexMenuItem& item : ViewsMenuItems()) EXPECT_TRUE(registered.count(item.View)) << item.Name;
}

// ---------------------------------------------------------------- docks

TEST_F(UserPathsTest, DocksLineTheAreaAndStayWithTheDesktop) {
  Open("counter8051.TKD");
  Form->show();
  const std::map<std::string, CAlign> edges = {{"TopDock", CAlign::alTop},
                                               {"BottomDock", CAlign::alBottom},
                                               {"LeftDock", CAlign::alLeft},
                                               {"RightDock", CAlign::alRight}};
  for (const auto& [name, edge] : edges) {
    CFlatDock* dock = Form->Dock(name.c_str());
    ASSERT_TRUE(dock) << name;
    EXPECT_EQ(dock->GetAlign(), int(edge)) << name;
  }
  // A tool window docked on the left takes room from the document area.
  auto* tool = new CFlatToolWindow(Form.get());
  // The object name is what the search after the reload goes by; the caption alone would not be
  // enough to find the window again.
  tool->setObjectName("Tools");
  tool->SetCaption("Tools");
  tool->resize(120, 160);
  Form->Dock("LeftDock")->Insert(tool);
  // The dock takes its width from the window put into it, 120 here; the check asks for 100 to
  // leave room for the layout.
  EXPECT_TRUE(Eventually([&] { return Form->Dock("LeftDock")->width() >= 100; })) << Form->Dock("LeftDock")->width();
  EXPECT_GE(Form->Area()->geometry().left(), Form->Dock("LeftDock")->geometry().right());

  // Full window hides the docks and brings them back.
  Trigger(*Form, "FullWindowMIClick");
  // isHidden() tells whether the dock itself was hidden, whatever the state of its parents, so it
  // is not misled by the visibility of the main window.
  for (const auto& e : edges) EXPECT_TRUE(Form->Dock(e.first.c_str())->isHidden()) << e.first;
  Trigger(*Form, "FullWindowMIClick");
  for (const auto& e : edges) EXPECT_FALSE(Form->Dock(e.first.c_str())->isHidden()) << e.first;

  // Saved and read back, the docks and the docked window are there again.
  Trigger(*Form, "SaveDesktopMIClick");
  // Reading the desktop may replace the docks and the tool window, so everything after this is
  // looked up again by name and the earlier tool pointer is not used.
  Form->ReadDesktop(Folder.File("counter8051.TKD"));
  for (const auto& [name, edge] : edges) {
    ASSERT_TRUE(Form->Dock(name.c_str())) << name;
    EXPECT_EQ(Form->Dock(name.c_str())->GetAlign(), int(edge)) << name;
  }
  // Searching inside the left dock, and not in the whole form, shows that the window came back
  // docked where it was.
  auto* back = Form->Dock("LeftDock")->findChild<CFlatToolWindow*>("Tools");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetCaption(), "Tools");
}

}  // namespace userpaths
