#include "views/viewclasses.h"

#include "controls/controlclasses.h"
#include "core/components/componentmodel.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/varviews.h"

using controls::RegisterWidgetClass;
using core::CreateComponent;

void RegisterViewClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterWidgetClass<CRegView>();
  RegisterWidgetClass<CBitView>();
  RegisterWidgetClass<CPinView>();
  RegisterWidgetClass<CStatsView>();
  RegisterWidgetClass<CMemView>();
  RegisterWidgetClass<CDisAsmView>();
  RegisterWidgetClass<CStackView>();
  RegisterWidgetClass<CWatchView>();
  RegisterWidgetClass<CCustomView>();
  RegisterWidgetClass<CVarView>();
  RegisterWidgetClass<CValView>();
}

CDeviceView* CreateDeviceView(const std::string& className, QWidget* host, CDevicesManager* manager,
                              const std::string& device) {
  RegisterViewClasses();
  QObject* object = CreateComponent(className, host);
  auto* view = qobject_cast<CDeviceView*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  view->SetLoaded(true);
  view->SetDeviceName(QString::fromStdString(device));
  view->SetManager(manager);
  view->show();
  view->Init();
  return view;
}
