// The views through the library's export, as the host loads them: the library's own
// widgets, parented to the host's window through the contract's window handle.
#include <dlfcn.h>

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include "devices/standard/tests/testhost.h"
#include "devices/standard/tests/views/viewhost.h"
#include "plugin/exports.h"

namespace {

using namespace bptest;

struct LoadedLibrary : ::testing::Test {
  void* Handle = nullptr;
  dev::CDevicesData* Factory = nullptr;
  QWidget MainWindow;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenLibrary("Baseparts.so", Handle, Factory));
    Factory->Devices->SetMainWindowHWND(&MainWindow);
  }
  void TearDown() override {
    if (Factory) Factory->Devices->Release();
    if (Handle) dlclose(Handle);
  }
  win::CDeviceViewsData* Create(const char* type, const char* config) {
    dev::CDeviceData* d = nullptr;
    if (Factory->Devices->CreateDevice("dev", type, &d) != S_OK) return nullptr;
    d->Config->SetConfig(config);
    return static_cast<win::CDeviceViewsData*>(d);
  }
};

TEST_F(LoadedLibrary, SevenSegmentViewDrawsIntoTheHostWindow) {
  win::CDeviceViewsData* sd = Create("SDIndicators", "2\r\nSD");
  ASSERT_NE(sd, nullptr);
  CViewHost host;
  ASSERT_TRUE(host.Open(sd->Device, ""));
  // The view's window is a child of the host's window and took the digits' size.
  const auto children = host.Window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(children.size(), 1);
  EXPECT_EQ(children[0]->size(), QSize(37, 28));
  ASSERT_FALSE(host.Sizes.Calls.empty());
  EXPECT_EQ(host.Sizes.Calls.back().cx, 1 + 2 * 18);
  EXPECT_EQ(host.Sizes.Calls.back().cy, 28);
  static_cast<std::uint8_t*>(sd->Pins->WriteValue)[1] = 0x3F;
  host.View->View->Update(0);
  const QImage screen = host.Window.grab().toImage();
  // Segment a of digit 1 (left 4 + 18, top 1, 8 by 2) is lit, segment g is not.
  EXPECT_EQ(QColor(screen.pixel(22 + 3, 2)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(screen.pixel(22 + 3, 13)), QColor(0, 0, 0));
  host.Close();
  sd->Device->Release();
}

TEST_F(LoadedLibrary, LanguageSwitchRetextsTheViewMenu) {
  win::CDeviceViewsData* m = Create("Monitor", "A");
  ASSERT_NE(m, nullptr);
  CViewHost host;
  ASSERT_TRUE(host.Open(m->Device, ""));
  auto captions = [&] {
    std::vector<std::string> out;
    if (auto* menu = host.Window.findChild<QMenu*>())
      for (QAction* a : menu->actions()) out.push_back(a->text().toStdString());
    return out;
  };
  ASSERT_EQ(Factory->Devices->SetLanguage("English"), S_OK);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Align to grid...", "Properties..."}));
  ASSERT_EQ(Factory->Devices->SetLanguage("Russian"), S_OK);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Выровнять по сетке...", "Свойства..."}));
  host.Close();
  m->Device->Release();
}

}  // namespace
