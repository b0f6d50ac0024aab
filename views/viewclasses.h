// The view classes in the component model, and the one way to open a view for a device.
#pragma once

#include <span>
#include <string>

class QWidget;
struct QMetaObject;
class CDeviceView;
class CDevicesManager;

// One view class the environment creates by name: its meta-object (whose class name names it
// in desktops and window templates) and its registration with the component model.
struct CViewClass {
  const QMetaObject* Meta;
  void (*Register)();
};
// Every view class, once.
std::span<const CViewClass> ViewClasses();

// Registers every view class under its class name (once; later calls do nothing).
void RegisterViewClasses();

// Creates the view of that class name as the first child of host, bound to the named device
// (or processor) of the manager, and starts its binding: it becomes ready at once when the
// device exists, otherwise when it is created. Null for a class name that is no view.
CDeviceView* CreateDeviceView(const std::string& className, QWidget* host, CDevicesManager* manager,
                              const std::string& device);
