// The widget tests run without a display: Qt's offscreen platform, and message boxes
// answered by their defaults.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/messageboxes.h"

namespace {

class CWidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
    SetJobMode(true);
  }
  void TearDown() override {
    delete FApp;
    FApp = nullptr;
  }

 private:
  QApplication* FApp = nullptr;
};

const auto* Environment = ::testing::AddGlobalTestEnvironment(new CWidgetEnvironment);

}  // namespace
