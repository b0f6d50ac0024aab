// A main window on a start folder of its own, for the tests that open desktops in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/paths.h"
#include "shell/mainform.h"
#include "shell/tests/shellenv.h"

namespace shelltest {

class MainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedExe = core::AppContext().ExePath;
    SavedStart = core::AppContext().StartPath;
    core::AppContext().ExePath = shelltest::ProgramFolder();
    core::AppContext().StartPath = Folder.Path;
    Form = std::make_unique<TMainForm>(ProgramContexts());
    Form->LoadLanguage("English");
  }
  void TearDown() override {
    Form.reset();
    core::AppContext().ExePath = SavedExe;
    core::AppContext().StartPath = SavedStart;
    ShellContext().DesktopFileName.clear();
  }
  void Open(const std::string& desktop) {
    ShellContext().DesktopFileName = desktop;
    Form->OpenDesktop(true);
  }
  StartFolder Folder;
  std::unique_ptr<TMainForm> Form;
  std::string SavedExe, SavedStart;
};

}  // namespace shelltest
