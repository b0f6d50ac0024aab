// The application object of a test program that shows widgets: made once before the first
// test and deleted after the last, on Qt's offscreen platform unless the caller's environment
// names another one. A header of its own, so tests without widgets never see Qt.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace testsupport {

// App: QApplication or a class derived from it. start runs once the application object
// exists, stop before it is deleted.
template <class App>
class COffscreenEnvironment : public ::testing::Environment {
 public:
  COffscreenEnvironment(std::string name, std::function<void()> start, std::function<void()> stop)
      : FName(std::move(name)), FStart(std::move(start)), FStop(std::move(stop)) {}

  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application keeps argc and argv: they live as long as the environment.
    FArgv[0] = FName.data();
    FApp = new App(FArgc, FArgv);
    if (FStart) FStart();
  }
  void TearDown() override {
    if (FStop) FStop();
    delete FApp;
    FApp = nullptr;
  }

 private:
  std::string FName;
  std::function<void()> FStart, FStop;
  int FArgc = 1;
  char* FArgv[2] = {nullptr, nullptr};
  App* FApp = nullptr;
};

// Registers the environment with the test framework (which owns it); call it from the
// initializer of a namespace-scope variable.
template <class App>
::testing::Environment* AddOffscreenEnvironment(std::string name, std::function<void()> start = {},
                                                std::function<void()> stop = {}) {
  return ::testing::AddGlobalTestEnvironment(
      new COffscreenEnvironment<App>(std::move(name), std::move(start), std::move(stop)));
}

}  // namespace testsupport
