// What the device host uses of its neighbours: the simulation engine, the debugger, the
// messages pane, the application-wide object with its boxes and dialogs, the device
// manager of outside libraries, and the view windows. The real ones implement these
// interfaces; until they exist (and in the tests) doubles stand in for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "project/messagetemplate.h"

namespace core {
class CStrings;
}  // namespace core
class CDevicesManager;
class CDevice;

// The simulation engine (its worker thread and schedule).
class IDevicesTree {
 public:
  // Counted pause: the first entry stops a running worker and waits for it.
  virtual bool EnterCriticalSection() = 0;
  virtual void LeaveCriticalSection() = 0;
  // True while the worker runs: work for the main thread must go through Execute.
  virtual bool GetNeedSynchronize() = 0;
  // Runs the method on the main thread and returns after it ran.
  virtual void Execute(const std::function<void()>& method) = 0;
  // Called on the worker for a device that asks for a view update: true when the engine
  // took the request and the main thread draws the device's views at its next refresh
  // during the run; false when the caller hands the update over itself (Execute).
  virtual bool DeferViewUpdate(CDevice& device) {
    (void)device;
    return false;
  }
  // Rebuilds the schedule of all participants.
  virtual void Build() = 0;

 protected:
  ~IDevicesTree() = default;
};

// Keeps the simulation engine paused for its lifetime (nothing without an engine).
class CCriticalSectionGuard {
 public:
  explicit CCriticalSectionGuard(IDevicesTree* tree) : FTree(tree) {
    if (FTree) FTree->EnterCriticalSection();
  }
  ~CCriticalSectionGuard() {
    if (FTree) FTree->LeaveCriticalSection();
  }
  CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
  CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

 private:
  IDevicesTree* FTree;
};

class IDebugger {
 public:
  virtual IDevicesTree* GetDevicesTree() = 0;
  // A program is loaded into the processors.
  virtual bool GetIsLoaded() = 0;
  // True when the processors are ready; otherwise the debugger shows its error itself.
  virtual bool CheckProcessors() = 0;
  // The back pointer to the devices manager (null to clear it).
  virtual void SetDevicesManager(CDevicesManager* manager) = 0;
  virtual CDevicesManager* GetDevicesManager() = 0;

 protected:
  ~IDebugger() = default;
};

// Kinds of a messages-pane line.

class IMessagesManager {
 public:
  // Adds a line under the source name, makes it current and refreshes the pane.
  virtual void AddMain(const std::string& source, const std::string& file, const std::string& text,
                       CMessageTemplate kind) = 0;

 protected:
  ~IMessagesManager() = default;
};

// A view window of a device, as the device wrapper drives it.
class IHostedView {
 public:
  virtual std::string GetWindowCaption() = 0;
  virtual std::string GetClassName() = 0;
  // Hosts a view that the plug-in created.
  virtual bool GetCustom() = 0;
  virtual bool GetRedraw() = 0;
  virtual void SetRedraw(bool value) = 0;
  // Appends the view's settings lines.
  virtual void GetProps(core::CStrings& list) = 0;
  // Reads the view's stored properties back into it.
  virtual void RefreshProperties() = 0;
  // Repaints a ready view.
  virtual void Draw() = 0;
  // Ends the view; it removes itself from its device (DelView) and may be destroyed.
  virtual void Done() = 0;
  // Ends a ready view without destroying it.
  virtual void DoDone() = 0;
  // Starts the view again: it asks the manager to call back when its device exists.
  virtual void Init() = 0;
  // The devices manager the view belongs to.
  virtual void SetManager(CDevicesManager* manager) = 0;
  // What a device's properties dialog asks of its views; a view without a settings dialog
  // or window keeps these answers.
  // The view's own settings dialog: true when the user changed something.
  virtual bool Properties() { return false; }
  // A view made by class name from a device-settings file: it is bound to the named device
  // and takes the section's lines (bad lines throw).
  virtual void SetSettings(const std::string& device, const core::CStrings& lines) {
    (void)device;
    (void)lines;
  }
  // Closes a view that did not become ready; true then.
  virtual bool IsBadView() { return false; }
  // Shows the window the view fills.
  virtual void ShowWindow() {}

 protected:
  ~IHostedView() = default;
};

// One not-created device or one view that failed to load.
struct CInitError {
  std::string First;   // library path or "Not found" / view caption
  std::string Second;  // nickname / view class name
  std::string Third;   // type name / device nickname
};

// The application-wide object with the boxes and dialogs the device host opens.
class IHostApplication {
 public:
  // Set while the batch tester runs.
  virtual bool GetTesting() = 0;
  // Raised by a device's error text while the batch tester runs.
  virtual void SetDeviceError(bool value) = 0;
  virtual HWND GetMainWindow() = 0;
  // Error box with Retry and Cancel; true for Retry.
  virtual bool Retry(const std::string& text) = 0;
  virtual std::string GetProgressMessage(int index) = 0;
  virtual void ShowProgress(int min, int max, const std::string& text) = 0;
  virtual void SetProgress(int position, int percent) = 0;
  virtual void HideProgress() = 0;
  // Lets the application handle its pending messages.
  virtual void ProcessMessages() = 0;
  virtual void NotCreatedDevices(const std::vector<CInitError>& list) = 0;
  virtual void NotLoadedViews(const std::vector<CInitError>& list) = 0;
  // Asks for an instance name (name holds the default); true when accepted.
  virtual bool EnterDeviceName(std::string& name) = 0;
  // Offers the three folders; true when accepted (they then hold the new texts).
  virtual bool DevicesOptions(std::string& root, std::string& disAssemblersRoot, std::string& platformsDir) = 0;
  virtual void LinksEdit(CDevicesManager& manager) = 0;
  // The device-properties dialog of one device; true when accepted.
  virtual bool DeviceProperties(CDevice& device, CDevicesManager& manager) = 0;
  // Edits parameter lines in the parameters dialog; true when accepted.
  virtual bool EditParameters(core::CStrings& list, const std::string& caption) = 0;
  // True when the view lies on the form that is active now.
  virtual bool IsOnActiveForm(IHostedView* view) = 0;

 protected:
  ~IHostApplication() = default;
};

// The host of one outside device library, as far as the link rebuild hands it lines.
class IOutsideDevices {
 public:
  virtual void AddLinkLine(const std::string& line) = 0;

 protected:
  ~IOutsideDevices() = default;
};

// The device manager of outside device libraries.
class IOutsideDeviceManager {
 public:
  virtual void ConnectDevices() = 0;
  virtual void DisConnectDevices() = 0;
  // The default range of a resource of an outside device; false when no device has that name.
  virtual bool GetDefWordSize(const std::string& device, const std::string& name, int& width, std::string& range) = 0;
  virtual void SetDevicesManager(CDevicesManager* manager) = 0;
  virtual CDevicesManager* GetDevicesManager() = 0;

 protected:
  ~IOutsideDeviceManager() = default;
};
