// The view classes in the component model, and the one way to open a view for a device.
#pragma once

#include <string>

class QWidget;
class CDeviceView;
class CDevicesManager;

// Registers every view class under its class name (once; later calls do nothing).
void RegisterViewClasses();

// Creates the view of that class name as the first child of host, bound to the named device
// (or processor) of the manager, and starts its binding: it becomes ready at once when the
// device exists, otherwise when it is created. Null for a class name that is no view.
CDeviceView* CreateDeviceView(const std::string& className, QWidget* host, CDevicesManager* manager,
                              const std::string& device);
