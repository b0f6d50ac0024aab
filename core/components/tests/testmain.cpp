// The component model needs an application object (no display).
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/components/componentfile.h"
#include "core/components/tests/testcomponents.h"

using core::RegisterComponentClass;
using core::RegisterComponentFileClasses;

void RegisterTestClasses() {
  RegisterComponentClass<CTestItem>();
  RegisterComponentClass<CTestForm>();
  RegisterComponentClass<CTestButton>();
  RegisterComponentClass<testns::CTestPanel>();
  RegisterComponentFileClasses();
}

namespace {

class CQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv, so they must outlive it; locals of this
    // function would not.
    static int argc = 1;
    static char name[] = "components_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QCoreApplication(argc, argv);
    RegisterTestClasses();
  }
  void TearDown() override {
    delete FApp;
    FApp = nullptr;
  }

 private:
  QCoreApplication* FApp = nullptr;
};

// The initializer registers the environment before main runs, and SetUp follows before the first
// test. GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* Environment = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

}  // namespace
