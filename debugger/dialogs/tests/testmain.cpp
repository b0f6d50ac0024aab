// The dialog tests run without a display: Qt's offscreen platform, message boxes answered
// by their defaults, the control library started once.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/flatstartup.h"
#include "gui/messageboxes.h"

namespace {

class CDialogsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "debugger_dialogs_tests";
    static char* argv[] = {name, nullptr};
    FApp = new CApplication(argc, argv);
    SetJobMode(true);
    FlatStartup();
  }
  void TearDown() override {
    FlatShutdown();
    delete FApp;
    FApp = nullptr;
  }

 private:
  CApplication* FApp = nullptr;
};

const auto* Environment = ::testing::AddGlobalTestEnvironment(new CDialogsEnvironment);

}  // namespace
