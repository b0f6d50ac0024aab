// mkresources templates DIST
//   writes the window templates of DIST/Resources (the default desktop, the status line,
//   the messages window, the view windows and the help window).
// mkresources example DIST DESKTOP PROCESSOR-TYPE NAME PLATFORM SOURCE [TYPE:NAME...]
//             [--outside LIBRARY:DEVICE:NICK...] [--settings NAME LINE...] [--link LINE...]
//             [--view CLASS...]
//   writes an example desktop: the processor with its project on the platform, the
//   devices, the windows of plain-C library devices (library file relative to DIST), the
//   settings lines of a device (as its settings dialog would give them), the link lines,
//   and the view windows (by class name), stored with their settings.
#include <QApplication>
#include <QMdiArea>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "controls/flatcontrols.h"
#include "controls/flatstartup.h"
#include "core/components/componentfile.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "shell/mainform.h"
#include "shell/systemobject.h"
#include "views/frame/messagesview.h"
#include "views/frame/statusbar.h"
#include "views/viewclasses.h"

using controls::CApplication;
using controls::CFlatButtons;
using controls::CForm;
using controls::FlatShutdown;
using controls::FlatStartup;
using core::AppContext;
using core::CreateComponent;
using core::GetAbsolutePath;
using core::GetCurrentDir;
using core::GetFilePath;
using core::SafeWriteComponentResFile;

using gui::CAlign;
using gui::CWidget;
using gui::SetJobMode;

namespace {

int Templates(const std::string& dist) {
  AppContext().ExePath = GetAbsolutePath(GetCurrentDir(), dist);
  TMainForm form(ProgramContexts());
  form.BuildDefaultLayout();
  form.WriteDesktopAs(dist + "/Resources/DefaultMainForm.Res");
  CStatusBar bar;
  bar.setObjectName("ProgramStatus");
  SafeWriteComponentResFile(dist + "/Resources/ProgramStatus.Res", &bar, 4, 0, nullptr);
  CForm messages;
  messages.setObjectName("MessagesWindow");
  messages.setWindowTitle("Messages");
  messages.resize(460, 150);
  (new CMessages(&messages))->setObjectName("Messages");
  SafeWriteComponentResFile(dist + "/Resources/Messages.Res", &messages, 4, 0, nullptr);
  // The view windows: a window holding its view as its first control, filling it; the file
  // is named after the view's class without its first letter.
  std::vector<const char*> classNames;
  for (const CViewClass& view : ViewClasses()) classNames.push_back(view.Meta->className());
  // The number converter, a control of its own kind, opens in a view window too.
  classNames.push_back("CNumSystems");
  for (const char* className : classNames) {
    CForm window;
    window.resize(360, 260);
    auto* view = qobject_cast<CWidget*>(CreateComponent(className, &window));
    if (!view) {
      std::fprintf(stderr, "mkresources: the view class %s is not there\n", className);
      return 1;
    }
    view->setObjectName("View");
    view->SetAlign(CAlign::alClient);
    SafeWriteComponentResFile(dist + "/Resources/" + std::string(className + 1) + ".Res", &window, 4, 0, nullptr);
  }
  // The source window: the editor view, laid out by the window that loads it.
  CForm source;
  source.resize(420, 300);
  QObject* editor = CreateComponent("CSrcView", &source);
  if (!editor) return 1;
  editor->setObjectName("View");
  SafeWriteComponentResFile(dist + "/Resources/SrcView.Res", &source, 4, 0, nullptr);
  // The three button bars.
  for (int bar = 0; bar < 3; ++bar) {
    form.ToggleButtonBar(bar);
    CFlatButtons* buttons = form.ButtonBar(bar);
    if (!buttons) return 1;
    SafeWriteComponentResFile(dist + "/Resources/" + buttons->objectName().toStdString() + ".Res", buttons, 4, 0,
                              nullptr);
  }
  // The index window: its pages and trees.
  CForm indexes;
  indexes.setObjectName("Indexes");
  TMainForm::BuildIndexWindow(&indexes);
  SafeWriteComponentResFile(dist + "/Resources/Indexes.Res", &indexes, 4, 0, nullptr);
  // The help window: the viewer filling it.
  CForm help;
  help.setObjectName("HTMLHelpViewer");
  TMainForm::BuildHelpWindow(&help);
  SafeWriteComponentResFile(dist + "/Resources/HTMLViewer.Res", &help, 4, 0, nullptr);
  return 0;
}

int Example(const std::vector<std::string>& a) {
  if (a.size() < 7) return 2;
  AppContext().ExePath = GetAbsolutePath(GetCurrentDir(), a[1]);
  const std::string desktop = GetAbsolutePath(GetCurrentDir(), a[2]);
  AppContext().StartPath = GetFilePath(desktop);
  while (AppContext().StartPath.size() > 1 && AppContext().StartPath.back() == '/') AppContext().StartPath.pop_back();
  TMainForm form(ProgramContexts());
  form.LoadDefaultDesktop();
  if (!form.Env.AddDevice(a[4], a[3])) {
    std::fprintf(stderr, "mkresources: the processor %s did not load\n", a[3].c_str());
    return 1;
  }
  form.Env.SetPlatform(a[5]);
  form.Env.AddProjectFile(a[6]);
  const size_t dot = a[6].rfind('.');
  form.Env.SetProjectName((dot == std::string::npos ? a[6] : a[6].substr(0, dot)) + ".esi");
  enum { kDevices, kOutside, kSettings, kLinks, kViews } part = kDevices;
  std::string settingsOf;
  std::vector<std::string> settings;
  const auto applySettings = [&] {
    if (settingsOf.empty()) return true;
    const bool found = form.Env.SetDeviceSettings(settingsOf, settings);
    if (!found) std::fprintf(stderr, "mkresources: there is no device %s to set\n", settingsOf.c_str());
    settingsOf.clear();
    settings.clear();
    return found;
  };
  // Device windows go before the engine their devices belong to.
  std::vector<std::unique_ptr<CForm>> hosts;
  std::vector<std::string> views;
  for (size_t i = 7; i < a.size(); ++i) {
    if (a[i].starts_with("--") && !applySettings()) return 1;
    if (a[i] == "--view") {
      part = kViews;
    } else if (a[i] == "--link") {
      part = kLinks;
    } else if (a[i] == "--outside") {
      part = kOutside;
    } else if (a[i] == "--settings") {
      part = kSettings;
    } else if (part == kSettings) {
      if (settingsOf.empty())
        settingsOf = a[i];
      else
        settings.push_back(a[i]);
    } else if (part == kOutside) {
      const size_t first = a[i].find(':'), second = a[i].rfind(':');
      if (first == std::string::npos || second == first) return 2;
      const std::string library = a[i].substr(0, first);
      form.Env.LoadOutsideLibrary({library, ""});
      // The window is made again from the desktop's record when the desktop is read.
      auto* host = hosts.emplace_back(std::make_unique<CForm>(&form)).get();
      host->hide();
      host->setProperty("Transient", true);
      if (!form.Env.RestoreDeviceWindow(
              host, {library, a[i].substr(first + 1, second - first - 1), a[i].substr(second + 1), {}})) {
        std::fprintf(stderr, "mkresources: the device window %s was not made\n", a[i].c_str());
        return 1;
      }
    } else if (part == kViews) {
      views.push_back(a[i]);
    } else if (part == kLinks) {
      form.Env.AddLink(a[i]);
    } else {
      const size_t colon = a[i].find(':');
      if (colon == std::string::npos || !form.Env.AddDevice(a[i].substr(colon + 1), a[i].substr(0, colon))) {
        std::fprintf(stderr, "mkresources: the device %s did not load\n", a[i].c_str());
        return 1;
      }
    }
  }
  if (!applySettings()) return 1;
  if (!hosts.empty()) form.Env.RelinkOutside();
  // A window of a size that shows every view, tiled in its document area.
  form.resize(1000, 700);
  form.show();
  // The views are opened here (taking their defaults, as nobody is asked) and written with
  // their settings, so that the desktop opens without asking for any of them. A class that
  // is not there yet stays a line that the desktop opens once it is.
  for (const std::string& line : views) form.OpenViews.Add(line);
  form.OpenRequestedViews();
  // The windows side by side in the order they were named (the source first), the messages
  // last: three columns of equal rows.
  std::vector<QWidget*> frames;
  for (CForm* window : form.ViewWindows())
    if (QWidget* frame = window->parentWidget()) frames.push_back(frame);
  if (CForm* messages = form.MessagesWindow())
    if (QWidget* frame = messages->parentWidget()) frames.push_back(frame);
  const QSize area = form.Area()->viewport()->size();
  const int columns = 3, rows = std::max<int>(1, int(frames.size() + columns - 1) / columns);
  for (size_t i = 0; i < frames.size(); ++i) {
    const int c = int(i) % columns, r = int(i) / columns;
    // The last one takes the rest of its row.
    const int width = i + 1 == frames.size() ? area.width() - c * area.width() / columns : area.width() / columns;
    frames[i]->setGeometry(c * area.width() / columns, r * area.height() / rows, width, area.height() / rows);
  }
  // The views name their windows when the desktop is read, in the language of the reader.
  for (CForm* window : form.ViewWindows())
    for (QObject* view : window->children())
      if (view->metaObject()->indexOfProperty("WindowCaption") >= 0 &&
          !view->property("WindowCaption").toString().isEmpty()) {
        view->setProperty("WindowCaption", QString());
        window->setWindowTitle(QString());
      }
  ShellContext().DesktopFileName = desktop;
  form.WriteDesktopAs(desktop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CApplication app(argc, argv);
  FlatStartup();
  SetJobMode(true);
  TarlinInit();
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 2;
  try {
    if (args.size() == 2 && args[0] == "templates")
      code = Templates(args[1]);
    else if (!args.empty() && args[0] == "example")
      code = Example(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkresources: %s\n", e.what());
    code = 1;
  }
  if (code == 2) std::fprintf(stderr, "usage: see the head of mkresources.cpp\n");
  TarlinDone();
  FlatShutdown();
  return code;
}
