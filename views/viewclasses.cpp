/*
 * Keeps one table pairing each view's meta-object with its registration function; opening a view
 * registers the whole table on first use, lets the component model create the object by name, then
 * binds it to a device and starts it.
 */
#include "views/viewclasses.h"

#include "controls/controlclasses.h"
#include "core/components/componentmodel.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/varviews.h"

using controls::RegisterWidgetClass;
using core::CreateComponent;

namespace {

template <class T>
CViewClass ViewClass() {
  return {&T::staticMetaObject, &RegisterWidgetClass<T>};
}

const CViewClass kViewClasses[] = {
    ViewClass<CRegView>(),    ViewClass<CBitView>(),    ViewClass<CPinView>(),   ViewClass<CStatsView>(),
    ViewClass<CMemView>(),    ViewClass<CDisAsmView>(), ViewClass<CStackView>(), ViewClass<CWatchView>(),
    ViewClass<CCustomView>(), ViewClass<CVarView>(),    ViewClass<CValView>(),
};

}  // namespace

std::span<const CViewClass> ViewClasses() { return kViewClasses; }

void RegisterViewClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const CViewClass& view : kViewClasses) view.Register();
}

CDeviceView* CreateDeviceView(const std::string& className, QWidget* host, CDevicesManager* manager,
                              const std::string& device) {
  RegisterViewClasses();
  QObject* object = CreateComponent(className, host);
  auto* view = qobject_cast<CDeviceView*>(object);
  // The component model may create an object that is no view; the cast then gives null and the
  // object is deleted. Deleting a null pointer does nothing.
  if (!view) {
    delete object;
    return nullptr;
  }
  view->SetLoaded(true);
  view->SetDeviceName(QString::fromStdString(device));
  view->SetManager(manager);
  view->show();
  // Init follows the name and manager because the binding it starts relies on both.
  view->Init();
  return view;
}
