// Pictures of the trees and indexes, the common dialogs, the progress window and the HTML
// viewer, each set up with sample contents and saved as <folder>/<name>.png.
#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>
#include <string>

#include "controls/controlscontext.h"
#include "controls/dialogs/dialogforms.h"
#include "controls/flatstartup.h"
#include "controls/forms.h"
#include "controls/htmlviewer.h"
#include "controls/indexes.h"
#include "core/formats.h"
#include "core/paths.h"
#include "core/treelist.h"

using controls::CachedForm;
using controls::CApplication;
using controls::CFileIndex;
using controls::CFlatTreeView;
using controls::CFolderIndex;
using controls::CForm;
using controls::CHTMLViewer;
using controls::CNumSystemsModel;
using controls::ControlsContext;
using controls::CSelectStringModel;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::naAcceptDrop;
using controls::naAddFiles;
using controls::naAddFolder;
using controls::naDelete;
using controls::naFile;
using controls::naFolder;
using controls::naReadOnly;
using controls::ProgressWindow;
using controls::ShowProgressClose;
using controls::ShowProgressSetPosition;
using controls::ShowProgressSetText;
using controls::ShowProgressShow;
using controls::TBoolListEdit;
using controls::TConditionConfirm;
using controls::TConditionMessage;
using controls::TEditParameters;
using controls::TLoadError;
using controls::TNumSystemsProperties;
using controls::TSelectDesktop;
using controls::TSelectString;
using controls::TSetEditor;
using controls::TWindowsList;
using core::AppContext;
using core::CBaseDir;
using core::CParamList;
using core::CStringList;
using core::CTreeList;
using core::GetDecNumbersAttr;
using core::SetStartPath;

using gui::CAlign;

namespace {

QString Folder;
// Raised by Save for each picture that could not be written; main returns 1 if it is not zero.
int Failures = 0;

// Pictures a widget once its pending events and a repaint are done, then hides it. Hiding matters
// for the cached forms, which are not destroyed here and would otherwise stay on screen.
void Save(QWidget* w, const char* name) {
  w->show();
  QApplication::processEvents();
  w->repaint();
  QApplication::processEvents();
  const QString file = Folder + "/" + name + ".png";
  const bool ok = w->grab().save(file);
  std::printf("%s %s\n", ok ? "saved" : "could not save", file.toLocal8Bit().constData());
  if (!ok) ++Failures;
  w->hide();
}

// Closed and open folder, then closed and open file pictures (open ones at odd indexes).
std::vector<QIcon> StateImages() {
  // Pictures 0 and 1 are the folder, 2 and 3 the file. The indexes below set FolderIdx to 0 and
  // FileIdx to 2, the even member of each pair, so new kinds must be added in pairs.
  std::vector<QIcon> images;
  for (int i = 0; i < 4; ++i) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (i < 2) {
      p.setBrush(i ? QColor(250, 210, 90) : QColor(230, 180, 60));
      p.setPen(QColor(150, 110, 20));
      p.drawRect(1, 4, 13, 9);
      // The body of the folder; the small rectangle after it is the tab on its upper left edge.
      p.drawRect(1, 2, 5, 2);
    } else {
      p.setBrush(Qt::white);
      p.setPen(QColor(90, 90, 120));
      p.drawRect(3, 1, 10, 13);
      p.drawLine(5, 5, 11, 5);
      p.drawLine(5, 8, 11, 8);
    }
    images.push_back(QIcon(pm));
  }
  return images;
}

// Fills a project tree and a help tree side by side and saves them as one picture, then makes a
// third tree on its own.
void ShowIndexes() {
  QWidget pane;
  pane.setWindowTitle("Indexes");
  pane.resize(520, 300);
  auto* folders = new CFolderIndex(&pane);
  folders->setGeometry(4, 4, 250, 292);
  folders->FolderIdx = 0;
  folders->FileIdx = 2;
  CTreeList project;
  // The number is the depth, and a node belongs to the nearest one before it that is less deep.
  // "regs.inc" at 2 comes under "Include" at 1, while "main.asm" at 1 stands beside "Sources",
  // under "Blinker". The order of the calls is therefore part of the structure.
  project.AddNode("Blinker", "", 0, naFolder | naAddFolder | naAddFiles);
  project.AddNode("Sources", "", 1, naFolder | naAddFiles | naAcceptDrop);
  project.AddNode("main.asm", "/p/main.asm", 1, naFile | naDelete);
  project.AddNode("timer.asm", "/p/timer.asm", 1, naFile | naDelete);
  project.AddNode("Include", "", 1, naFolder);
  project.AddNode("regs.inc", "/p/regs.inc", 2, naFile | naReadOnly);
  project.AddNode("Platform", "", 0, naFolder);
  project.AddNode("8051", "/p/8051.ini", 1, naFile);
  folders->SetIndex(&project);
  folders->SetStates(StateImages());
  // Opens every branch so that the nested nodes appear in the picture.
  folders->Tree()->expandAll();
  // Nodes are named by their path, the second argument of AddNode, and not by their caption. The
  // nodes must be in the tree by now.
  folders->BoldItem("/p/main.asm");
  folders->SelectItem("/p/timer.asm");

  auto* help = new CFileIndex(&pane);
  help->setGeometry(262, 4, 254, 292);
  help->FolderIdx = 0;
  help->FileIdx = 2;
  // The path is built from the folder of the program and not from the current folder, so the tool
  // can be started anywhere.
  CStringList external{
      QDir(QApplication::applicationDirPath() + "/../dist/Help/English").absoluteFilePath("Help.ndx").toStdString()};
  // An entry is a title, or a title and its page with a bar between them; leading blanks put it
  // under the heading before it.
  CStringList own{"Devices", "  Ports | ports.htm", "  Timers | timers.htm", "Processors", "  8051 | 8051.htm"};
  help->SetIndex(&own);
  help->SetExternal(&external);
  help->SetStates(StateImages());
  help->Tree()->expandAll();
  Save(&pane, "indexes");

  // A long tree: the view's scroll bar follows it.
  auto* view = new CFlatTreeView;
  view->setWindowTitle("Tree view");
  view->resize(200, 160);
  for (int i = 0; i < 30; ++i) view->Tree()->AddChild(nullptr, QString("Node %1").arg(i));
  view->Tree()->SetBolded(view->Tree()->GetNode(2));
  Save(view, "treeview");
  // This view was made without a parent, so nothing else deletes it.
  delete view;
}

// Sets each dialog up through its Setup and saves it without running it, so nothing waits for an
// answer.
void ShowDialogs() {
  auto* message = CachedForm<TConditionMessage>();
  message->Setup("Information",
                 "The program was built and loaded into the simulated processor. Run it with F9 or step it with F7; "
                 "breakpoints stop it where you set them.");
  Save(message, "conditionmessage");

  auto* confirm = CachedForm<TConditionConfirm>();
  confirm->Setup("Confirmation", "Save the changed desktop before closing the program?", true);
  Save(confirm, "conditionconfirm");

  auto* select = CachedForm<TSelectString>();
  select->Setup("Select a processor", CSelectStringModel{{"8051", "AVR", "PIC16", "Toy", "x86"}, true}, 1);
  Save(select, "selectstring");

  // Two plain windows are open while the window list is set up and saved, and are hidden again
  // afterwards so that they do not stay behind the later dialogs.
  QWidget registers;
  registers.setWindowTitle("Registers");
  registers.show();
  QWidget memory;
  memory.setWindowTitle("Memory");
  memory.show();
  auto* windows = CachedForm<TWindowsList>();
  windows->Setup({"Code", "Watches", "Stack"});
  Save(windows, "windowslist");
  registers.hide();
  memory.hide();

  auto* flags = CachedForm<TBoolListEdit>();
  // The names and the states are two lists matched by position, so both need the same length, four
  // here.
  flags->Setup("Options", {"Show hints", "Follow the program counter", "Stop at warnings", "Sound"},
               {true, true, false, false});
  Save(flags, "boollistedit");

  auto* set = CachedForm<TSetEditor>();
  CStringList watches{"R0", "ACC", "counter", "flags"};
  set->Setup("Watches", watches, false);
  // Entered after Setup, so the picture shows a text being typed beside the list.
  set->Edit->setText("SP");
  Save(set, "seteditor");

  auto* params = CachedForm<TEditParameters>();
  // Four parameters of different types: a whole number, a truth value, a folder with the base it
  // is relative to, and a fraction.
  CParamList list;
  list.AddParam("Clock", "Frequency of the crystal in Hz", 12000000);
  list.AddParam("Trace", "Write every executed instruction to the trace", false);
  list.AddParam("Output", "Folder of the produced files", std::string("out"), uint16_t(CBaseDir::bdStartPath));
  list.AddParam("Scale", "Time scale", 1.5);
  params->Setup("Timer", list);
  Save(params, "editparameters");

  auto* desktop = CachedForm<TSelectDesktop>();
  // The desktop dialog is given a folder of its own with three empty files carrying the extension
  // passed to Setup. The folder is removed once the picture is taken.
  const std::string dir = QDir::tempPath().toStdString() + "/dialogshow-desktops";
  QDir().mkpath(QString::fromStdString(dir));
  for (const char* f : {"Blinker.TKD", "Serial.TKD", "Timers.TKD"}) {
    FILE* out = std::fopen((dir + "/" + f).c_str(), "w");
    if (out) std::fclose(out);
  }
  // The start path is shared by the whole program, so it is kept here and put back after the
  // picture.
  const std::string saved = AppContext().StartPath;
  AppContext().StartPath = dir;
  desktop->Setup("Serial.TKD", AppContext().StartPath, "TKD", {"English", "Russian"}, "English", nullptr);
  Save(desktop, "selectdesktop");
  AppContext().StartPath = saved;
  QDir(QString::fromStdString(dir)).removeRecursively();

  auto* nums = CachedForm<TNumSystemsProperties>();
  CNumSystemsModel model;
  model.Bits = 16;
  // Fills the two lists of the model from one text; the number of bits is not part of that text
  // and is set separately.
  GetDecNumbersAttr("16+;10+s;10-;2+;8-", model.Radices, model.Flags);
  nums->Setup(model);
  Save(nums, "numsystemsproperties");

  ShowProgressShow(0, 40);
  ShowProgressSetText("Scanning the device plug-ins: Ports.so");
  // Position 26 in the range 0 to 40 is 26 / 40 = 65 percent, which is the second number; the
  // caller works out both.
  ShowProgressSetPosition(26, 65);
  // The progress window is reached through a function and has to be saved before
  // ShowProgressClose.
  Save(ProgressWindow(), "showprogress");
  ShowProgressClose();

  auto* error = CachedForm<TLoadError>();
  error->Setup("CFlatToolWindow", "Registers", "Property \"DockedTo\" names the dock \"LeftDock\", which is not there.",
               true);
  Save(error, "loaderror");
}

void ShowViewer() {
  CForm form;
  form.resize(520, 340);
  // Set before the viewer is created, so the path is known by the time the viewer may need the
  // library.
  ControlsContext().HTMLViewerLibrary = (QApplication::applicationDirPath() + "/../dist/HTMLView.so").toStdString();
  auto* viewer = new CHTMLViewer(&form);
  viewer->SetAlign(CAlign::alClient);
  viewer->resize(520, 340);
  // Together with bdStartPath below, this makes "index.htm" a file of the help folder. The start
  // path is not put back, which is one reason for main to call this function last. Loaded follows
  // once folder and file name are set.
  SetStartPath(QDir(QApplication::applicationDirPath() + "/../dist/Help/English").absolutePath().toStdString());
  viewer->BaseDir = CBaseDir::bdStartPath;
  viewer->SetFileName("index.htm");
  viewer->Loaded();
  Save(&form, "htmlviewer");
}

}  // namespace

int main(int argc, char** argv) {
  CApplication app(argc, argv);
  // Without an argument the pictures go to the current folder. The folder is created if needed,
  // before the first save.
  Folder = argc > 1 ? argv[1] : ".";
  QDir().mkpath(Folder);
  FlatStartup();
  ShowIndexes();
  ShowDialogs();
  ShowViewer();
  FlatShutdown();
  return Failures ? 1 : 0;
}
