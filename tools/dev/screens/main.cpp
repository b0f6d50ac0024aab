// screens FOLDER: starts the main window offscreen on each example desktop (copied into a
// scratch start folder), opens its windows and dialogs and writes a PNG of each into FOLDER.
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/flatstartup.h"
#include "controls/htmlviewer.h"
#include "controls/toolwindows.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "project/messages.h"
#include "project/tester/tester.h"
#include "shell/mainform.h"
#include "shell/splash.h"
#include "shell/systemobject.h"
#include "views/deviceview.h"

using controls::CApplication;
using controls::CFlatToolWindow;
using controls::CForm;
using controls::CHTMLViewer;
using controls::ControlsContext;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::LoadErrorExecute;
using controls::NumSystemsPropertiesExecute;
using controls::SetDialogDriver;
using controls::SetEditorExecute;
using core::AppContext;
using core::CStringList;

using gui::SetJobMode;

namespace fs = std::filesystem;

namespace {

std::string Out;
int Written = 0;

void Settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

void Grab(QWidget* w, const std::string& name) {
  Settle();
  const std::string file = Out + "/" + name + ".png";
  if (w->grab().save(QString::fromStdString(file))) {
    std::printf("%s\n", file.c_str());
    ++Written;
  } else {
    std::fprintf(stderr, "screens: cannot write %s\n", file.c_str());
  }
}

// runCycles: the desktop's program is run until its processor has counted that many cycles.
void Desktop(const std::string& desktop, const std::string& language, std::uint64_t runCycles = 0) {
  const std::string start = (fs::temp_directory_path() / ("screens_" + desktop)).string();
  fs::remove_all(start);
  fs::create_directories(start);
  for (const auto& e : fs::directory_iterator(std::string(TARLIN_SOURCE_DIR) + "/examples"))
    if (e.path().extension() == ".TKD" || e.path().extension() == ".asm")
      fs::copy_file(e.path(), start + "/" + e.path().filename().string());
  AppContext().StartPath = start;
  auto form = std::make_unique<TMainForm>(ProgramContexts());
  ControlsContext().MainWindow = form.get();
  form->LoadLanguage(language);
  ShellContext().DesktopFileName = desktop;
  form->OpenDesktop(true);
  form->resize(1000, 680);
  form->show();
  // A build fills the messages pane with what a user sees after pressing Build.
  form->Env.Build();
  // The built program is loaded, as on the next start of the desktop: the views show it.
  form->RunCommand("ReLoadMIClick");
  // Loading may run the start-up code: the views draw once the processor stops.
  auto waitStopped = [&form] {
    for (int i = 0; i < 400 && form->Env.IsRunning(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
  };
  waitStopped();
  if (form->Env.IsRunning()) form->RunCommand("StopMIClick");
  waitStopped();
  if (runCycles > 0) {
    // A program that draws and then idles in a loop: run it until it has certainly done its
    // drawing, then stop, as a user would.
    ITesterTarget& target = form->Env.TesterTarget();
    form->RunCommand("RunMIClick");
    for (int i = 0; i < 2000 && target.Cycles() < runCycles && form->Env.IsRunning(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    form->RunCommand("StopMIClick");
    waitStopped();
    if (target.Cycles() < runCycles)
      std::fprintf(stderr, "screens: %s: the program stopped after %llu cycles\n", desktop.c_str(),
                   static_cast<unsigned long long>(target.Cycles()));
  }
  const std::string base = fs::path(desktop).stem().string() + (language == "English" ? "" : "-" + language);
  Grab(form.get(), base + "-main");
  int index = 0;
  for (CForm* f : form->ViewWindows()) {
    QWidget* w = f->parentWidget() ? f->parentWidget() : f;
    std::string name = f->objectName().toStdString();
    if (name.empty()) {
      // A view window is named by its view's class.
      const QList<QWidget*> children = f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      name = (children.isEmpty() ? std::string("view") : std::string(children.front()->metaObject()->className())) +
             "-" + std::to_string(++index);
    }
    Grab(w, base + "-" + name);
  }
  // The windows of plain-C device libraries float over the document area.
  for (CFlatToolWindow* t : form->DeviceToolWindows()) Grab(t, base + "-device-" + t->GetCaption().toStdString());
  form->RunCommand("DevicesListMIClick");
  if (CForm* index = form->IndexWindow()) {
    // At the top right, as wide as the window made itself for its tabs.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(index->parentWidget()))
      sub->setGeometry(990 - std::max(250, sub->width()), 10, std::max(250, sub->width()), 320);
    Grab(form.get(), base + "-index");
  }
  // The three button bars above the document area.
  for (const char* bar : {"MainButtons", "DebugButtons", "ObjectButtons"})
    form->RunCommand(std::string(bar) + "MIClick");
  QCoreApplication::processEvents();
  Grab(form.get(), base + "-buttons");
  form->RunCommand("TarlinDescribeMIClick");
  if (CForm* help = form->HelpViewer()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(help->parentWidget())) sub->setGeometry(220, 10, 600, 320);
    Grab(form.get(), base + "-help");
  }
  // The index window's project tree and the project's documents.
  for (const char* page : {"ProjectFiles", "ProjectDocs"}) {
    form->RunCommand(std::string(page) + "MIClick");
    if (CForm* index = form->IndexWindow())
      Grab(index->parentWidget() ? index->parentWidget() : index, base + "-index-" + page);
  }
  // The dialogs behind the menu commands and the views' own: each is pictured as it opens
  // and cancelled.
  std::string dialogName;
  SetJobMode(false);
  SetDialogDriver([&dialogName, &base](QDialog* dialog) {
    if (dialog->width() < 120 || dialog->height() < 60) dialog->adjustSize();
    Grab(dialog, base + "-" + dialogName);
    dialog->reject();
  });
  for (const char* command : {"BreaksEdit", "DebugOptions", "ProcessorParametersEdit", "ProjectOptions", "ExportHEX",
                              "LinksEdit", "DevicesOptions", "DeviceManager", "WindowsList", "ShowMessages"}) {
    dialogName = command;
    form->RunCommand(std::string(command) + "MIClick");
  }
  for (CForm* f : form->ViewWindows())
    for (CDeviceView* view : f->findChildren<CDeviceView*>(Qt::FindDirectChildrenOnly)) {
      dialogName = std::string(view->metaObject()->className()) + "-" + view->GetDeviceName().toStdString() + "-dialog";
      view->Properties();
    }
  // The question about a file outside the project.
  dialogName = "AddFileMode";
  int mode = 0;
  bool ask = true;
  form->AskAddFileModeDialog(mode, ask);
  // The control library's dialogs that other dialogs and the start open.
  if (desktop == "counter8051.TKD") {
    dialogName = "SelectDesktop";
    std::string file = desktop;
    form->ChooseDesktop(file);
    dialogName = "LoadError";
    bool erase = false;
    LoadErrorExecute("CForm", "Form1", "Unknown property Foo", erase, true);
    dialogName = "NumSystemsProperties";
    int bits = 32;
    const int radices[] = {2, 10, 10, 16, 256};
    std::uint32_t flags[] = {'+', '+' << 8 | 's', '+' << 8 | 'f', '+', '-'};
    NumSystemsPropertiesExecute(bits, radices, flags, 5, true);
    dialogName = "SetEditor";
    CStringList items;
    items.Add("1 2 3");
    SetEditorExecute("Array", items, false);
  }
  SetDialogDriver(nullptr);
  SetJobMode(true);
  if (language == "English") {
    auto* splash = new TSplashScreen(nullptr);
    splash->show();
    Grab(splash, base + "-about");
    delete splash;
  }
  form.reset();
  ControlsContext().MainWindow = nullptr;
  fs::remove_all(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screens FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  CApplication app(argc, argv);
  FlatStartup();
  SetJobMode(true);  // a box would wait for nobody
  TarlinInit();
  Out = fs::absolute(argv[1]).string();
  fs::create_directories(Out);
  AppContext().ExePath = TARLIN_DIST_DIR;
  ControlsContext().HTMLViewerLibrary = AppContext().ExePath + "/HTMLView.so";
  // The counters run a while, so their digits show a count.
  for (const char* desktop : {"counter8051.TKD", "counter_avr.TKD"}) Desktop(desktop, "English", 100000);
  Desktop("counter8051.TKD", "Russian");
  // The display example writes its text and picture well within a million cycles.
  Desktop("display8051.TKD", "English", 1000000);
  // The serial echo's greeting in its terminal.
  Desktop("serial8051.TKD", "English", 100000);
  // The plain-C sample library's LED bar follows the counter on port 1.
  Desktop("ledpanel8051.TKD", "English", 200000);
  // Toolsetup is a program of its own (its main window's class shares this one's name).
  const std::string toolsetup = std::string(TARLIN_DEVBIN_DIR) + "/toolsetupshow";
  if (fs::exists(toolsetup) && std::system(("\"" + toolsetup + "\" \"" + Out + "\"").c_str()) == 0) Written += 2;
  TarlinDone();
  FlatShutdown();
  return Written ? 0 : 1;
}
