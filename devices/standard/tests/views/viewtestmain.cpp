// The view tests run without a display: Qt's offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/dialogs/dialogsupport.h"
#include "devices/standard/views/dialogs.h"

namespace {

class CWidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "baseparts_view_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override {
    SetDialogDriver(nullptr);
    bp::DeleteDeviceDialogs();
    delete FApp;
    FApp = nullptr;
  }

 private:
  QApplication* FApp = nullptr;
};

const auto* Environment = ::testing::AddGlobalTestEnvironment(new CWidgetEnvironment);

}  // namespace
