#include "views/viewclasses.h"

#include "core/components/componentmodel.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/varviews.h"

using core::CreateComponent;
using core::RegisterComponentClass;

namespace {
template <class T>
void RegisterView() {
  RegisterComponentClass(&T::staticMetaObject,
                         [](QObject* owner) -> QObject* { return new T(qobject_cast<QWidget*>(owner)); });
}
}  // namespace

void RegisterViewClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterView<CRegView>();
  RegisterView<CBitView>();
  RegisterView<CPinView>();
  RegisterView<CStatsView>();
  RegisterView<CMemView>();
  RegisterView<CDisAsmView>();
  RegisterView<CStackView>();
  RegisterView<CWatchView>();
  RegisterView<CCustomView>();
  RegisterView<CVarView>();
  RegisterView<CValView>();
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
