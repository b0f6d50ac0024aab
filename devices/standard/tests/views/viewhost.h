// What the host does with a device view, for the view tests: a plain window the view is
// parented to through the contract's window handle, a size callback that records (and
// may change) the sizes the view asks for, and modal dialogs handed to the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "controls/dialogs/dialogsupport.h"
#include "devices/standard/tests/testhost.h"
#include "devices/standard/views/deviceviews.h"
#include "devices/standard/views/dialogs.h"

namespace bptest {

struct CSizeSink final : CCallback<win::ISizeChanging> {
  std::vector<SIZE> Calls;
  std::function<void(SIZE*)> Change;
  HRESULT SizeChanging(SIZE* size) override {
    Calls.push_back(*size);
    if (Change) Change(size);
    return S_OK;
  }
};

// A device the test owns: the last Release frees it.
template <class T>
struct CDeviceRef {
  T* D;
  explicit CDeviceRef(T* d) : D(d) {}
  ~CDeviceRef() { D->Release(); }
  T* operator->() const { return D; }
  T& operator*() const { return *D; }
};

struct CViewHost {
  QWidget Window;
  CSizeSink Sizes;
  win::CDeviceViewData* View = nullptr;

  CViewHost() {
    Window.resize(320, 200);
    Window.show();
  }
  ~CViewHost() { Close(); }
  // Creates the view as the host does: create, size callback, client size, settings.
  bool Open(dev::IDevice* device, const char* config) {
    auto* views = dynamic_cast<win::IDeviceViews*>(device);
    if (views == nullptr || views->CreateView("Standart", &Window, &View) != S_OK) return false;
    View->SizeChanging = &Sizes;
    SIZE s{Window.width(), Window.height()};
    View->View->SetSize(&s);
    View->View->SetConfig(config);
    return true;
  }
  void Close() {
    if (View) View->View->Release();
    View = nullptr;
  }
  bp::CViewBase* Base() const { return static_cast<bp::CViewBase*>(View->View); }
  template <class W = bp::CViewWindow>
  W* Win() const {
    return dynamic_cast<W*>(Base()->Window());
  }
  std::string Config() const {
    View->View->GetConfig();
    return View->ConfigText;
  }
};

// Hands every modal dialog to action, which finds its form by class and clicks.
inline void Drive(std::function<void(QDialog*)> action) { controls::SetDialogDriver(std::move(action)); }

template <class T>
T* As(QDialog* d) {
  return qobject_cast<T*>(d);
}

}  // namespace bptest
