/*
 * Opens source files in windows of their own and connects the projects and the debugger to them.
 * BindSourceViews installs the hooks; a later request by processor name is resolved to a
 * CProcessor, for which the opener builds the view. OpenProjectSource starts from the file instead
 * and tries the processor's project before the general open call.
 */
#include "views/editor/sourcewindows.h"

#include <QVBoxLayout>

#include "controls/forms.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "debugger/projectsbridge.h"
#include "devicehost/manager.h"
#include "project/manager.h"
#include "project/project.h"
#include "views/editor/srcview.h"

using controls::CForm;

CSrcView* OpenSourceWindow(CProcessor& processor, const std::string& file, QWidget* parent) {
  RegisterSrcViewClass();
  auto* form = new CForm(parent);
  // The form deletes itself on close and takes the view with it, so the returned pointer lives no
  // longer than the window.
  form->setAttribute(Qt::WA_DeleteOnClose, true);
  form->resize(640, 480);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new CSrcView(form);
  view->setObjectName("SrcView");
  layout->addWidget(view);
  view->SetFileName(QString::fromStdString(file));
  auto* companion = dynamic_cast<CProcessorCompanion*>(processor.GetCompanion());
  CProject* project = companion ? CRunProjects::GetProject(companion->Project) : nullptr;
  if (project && project->ReadOnly) view->SetReadOnly(true);
  // The form is shown only once the view has started; on failure, deleting it also frees its child
  // view and layout.
  if (!view->InitView(&processor)) {
    delete form;
    return nullptr;
  }
  form->show();
  return view;
}

void BindSourceViews(CRunProjects& runProjects, CProjectsManager& projects, CDevicesManager& devices,
                     CSourceWindowOpener opener) {
  // The hook holds devices by reference, so devices must outlive it, while opener is copied in.
  projects.OnOpenFile = [&devices, opener](const std::string& processorName, const std::string& file) {
    auto* processor = dynamic_cast<CProcessor*>(devices.GetProcessor(processorName));
    return processor && opener && opener(*processor, file) != nullptr;
  };
  runProjects.OnOpenCurrent = [](CProject& project) {
    project.ClearCurrentView();
    if (auto* companion = dynamic_cast<CProcessorCompanion*>(project.GetHost())) companion->Tracer.OpenCurrentFile();
  };
  runProjects.OnOpenCurrentIfNeed = [](CProject& project, const std::string& file) {
    return project.OpenCurrentIfNeed(file);
  };
  runProjects.OnShowCurrent = [](CProject& project) { project.ShowCurrent(); };
  runProjects.OnShowDisAsm = [](CProject& project, bool show) { project.ShowDisAsm(show); };
  runProjects.OnGoToFileLine = [](CProject& project, const std::string& file, int line) {
    if (CProject::CTextInfo* t = project.OpenFileIfNeed(file); t && t->GoToLine) t->GoToLine(line);
  };
}

bool OpenProjectSource(CProjectsManager& projects, const std::string& processor, const std::string& file) {
  for (CProject* p : projects.GetProjects())
    if (p->GetHost() && p->GetHost()->GetProcessorName() == processor) {
      // The first project on that processor decides: both results return from here, so the call
      // after the loop serves only a processor that no project is on.
      if (p->ShowFile(file)) return true;
      return p->OpenFileIfNeed(file) != nullptr;
    }
  return projects.OpenFile(processor, file);
}
