// The pictures of a source view on a built and loaded 8051 example: the disassembly and
// messages panes below the text, the view's popup menu and the key-binding dialog. Kept in
// a unit of its own: the desktop's headers and the project dialogs' do not meet.
#include <QMenu>
#include <QPixmap>

#include <cstdio>

#include "debugger/projectsbridge.h"
#include "debugger/tests/e2e_desktop.h"
#include "views/editor/keysdialog.h"
#include "views/editor/sourcewindows.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srcview.h"

void SavePicture(QWidget* w, const char* name);

void ShowPanes() {
  using namespace e2e;
  const std::string missing = Missing({"asmcmd", "linkcmd", "Linkcore.so", "Devices/Cpu8051.so", "AsmCpu8051.so",
                                       "Platforms/English/8051/platform.ini"});
  if (!missing.empty()) {
    std::fprintf(stderr, "editorshow: no panes, not in the start folder: %s\n", missing.c_str());
    return;
  }
  Desktop d;
  d.Manager->SetDisAssemblersRoot("DisAssemblers");  // the listing shows instructions
  const std::string src = "counter8051.asm";
  if (!d.Open("Cpu8051", "8051", "counter8051.asm", src)) {
    std::fprintf(stderr, "editorshow: the example did not open\n%s\n", d.Env.Text().c_str());
    return;
  }
  auto& run = dynamic_cast<CRunProjects&>(d.Env.Projects());
  CSrcView* view = nullptr;
  BindSourceViews(run, run.GetManager(), *d.Manager,
                  [&view](CProcessor& p, const std::string& f) { return view = OpenSourceWindow(p, f); });
  if (!OpenProjectSource(run.GetManager(), d.Cpu().GetName(), src) || !view) return;
  QWidget* window = view->window();
  window->resize(760, 620);
  d.FirstTrace({"IE"});
  view->DoGutterClick(d.LineOf(src, "inc   r7"), Qt::LeftButton);
  d.Debugger.Run();
  d.Stopped();
  view->SwitchDisAsm();
  view->SwitchMessages();
  SavePicture(window, "editor_panes");

  std::unique_ptr<QMenu> menu(view->CreatePopup(nullptr));
  SavePicture(menu.get(), "editor_popup");
  menu->hide();

  TKeyBindings keys;
  CKeyBindings bindings = SrcKeyBindings();
  bindings.SetKeys("Save", "Ctrl+;");
  keys.Fill(bindings);
  SavePicture(&keys, "editor_keys");
  delete window;
}
