// The example program examples/display8051.asm end to end: built with the shipped 8051
// platform, loaded by the debugger engine into the 8051 plug-in, its ports linked to the
// registers of the two displays of Displaypack.so, run to its last line; the displays'
// views are then drawn offscreen and written as PNG files into the build folder
// ("display_example/"), to be looked at.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include "debugger/tests/e2e_desktop.h"

namespace {

using namespace e2e;

class CWidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "display_example_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete FApp;
    FApp = nullptr;
  }

 private:
  QApplication* FApp = nullptr;
};
const auto* Environment = ::testing::AddGlobalTestEnvironment(new CWidgetEnvironment);

// Which pixels are black, row by row, as text: what the program drew, whatever the
// window system's colours.
std::string BlackPixels(const QImage& image) {
  std::string rows;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) rows += (image.pixel(x, y) & 0xFFFFFF) == 0 ? '#' : '.';
    rows += '\n';
  }
  return rows;
}

// The picture a device's view shows, after its first update.
QImage ViewPicture(CDevice& device, QWidget& host) {
  void* record = nullptr;
  if (device.GetData()->Device->QueryData(&IID_DeviceViewsData, &record) != S_OK) return {};
  auto* views = static_cast<win::CDeviceViewsData*>(record);
  win::CDeviceViewData* view = nullptr;
  QImage picture;
  if (views->DeviceViews->CreateView("Standart", &host, &view) == S_OK) {
    view->View->Update(0);
    SIZE size{0, 0};
    view->View->SetSize(&size);
    host.resize(size.cx, size.cy);
    QWidget* window = host.childAt(0, 0);
    if (window != nullptr) picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    view->View->Release();
  }
  device.GetData()->Device->Release();  // the reference QueryData added
  return picture;
}

TEST(DisplayExample, ProgramWritesTextAndPictureToBothDisplays) {
  const std::string missing =
      Missing({"asmcmd", "linkcmd", "Linkcore.so", "Eval/Eval.so", "Platforms/English/8051/platform.ini",
               "Devices/Cpu8051.so", "AsmCpu8051.so", "Devices/Displaypack.so"});
  if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;
  Desktop D;
  const std::pair<const char*, const char*> displays[] = {{"lcd1", "Graphic LCD"}, {"lcd2", "LCD controller"}};
  for (const auto& [name, type] : displays) {
    D.Manager->Names.Add(name);
    D.Manager->Types.Add(type);
    D.Manager->Nicks.Add(name);
  }
  const std::string src = "display8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  ASSERT_NE(D.Manager->GetDevice("lcd1"), nullptr);
  ASSERT_NE(D.Manager->GetDevice("lcd2"), nullptr);
  D.Manager->Links.BeginUpdate();
  for (const char* link :
       {"$cpu.P1 -?> $lcd1.DATA", "$cpu.P2 -?> $lcd1.INSTR", "$cpu.P0 -?> $lcd2.DATA", "$cpu.P3 -?> $lcd2.INSTR"})
    D.Manager->Links.Add(link);
  D.Manager->Links.EndUpdate();

  const int done = D.LineOf(src, "done:   sjmp  done");
  ASSERT_TRUE(D.BreakAt(src, done));
  D.FirstTrace({"IE"});
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  ASSERT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_EQ(D.CurrentLine(), done);

  QWidget host;
  host.show();
  const QImage graphic = ViewPicture(*D.Manager->GetDevice("lcd1"), host);
  const QImage controller = ViewPicture(*D.Manager->GetDevice("lcd2"), host);
  ASSERT_EQ(graphic.size(), QSize(128, 64));
  ASSERT_EQ(controller.size(), QSize(240, 96));
  const std::string folder = std::string(TARLIN_BINARY_DIR) + "/display_example";
  fs::create_directories(folder);
  EXPECT_TRUE(graphic.save(QString::fromStdString(folder + "/graphic_lcd.png")));
  EXPECT_TRUE(controller.save(QString::fromStdString(folder + "/lcd_controller.png")));

  // The graphic module: the top row of "T" (five pixels from x = 8) on row 4, the ring of
  // the picture (32 rows from row 20, x = 80..111) from its second row to its last but one.
  const std::string g = BlackPixels(graphic);
  const auto row = [](const std::string& rows, int width, int y) { return rows.substr(y * (width + 1), width); };
  EXPECT_EQ(row(g, 128, 4).substr(0, 16), "........#####...");
  EXPECT_EQ(row(g, 128, 0), std::string(128, '.'));
  EXPECT_EQ(row(g, 128, 20), std::string(128, '.'));
  EXPECT_NE(row(g, 128, 21).substr(80, 32).find('#'), std::string::npos);
  EXPECT_NE(row(g, 128, 50).substr(80, 32).find('#'), std::string::npos);
  EXPECT_EQ(row(g, 128, 51), std::string(128, '.'));
  // The controller at grain 3: page 1 from column 2 holds "T", whose top bar is display
  // row 8, then a blank column and the top of "A"; the picture's ring reaches display row 1
  // at columns 44..75; columns 0 and 1 stay clear.
  const std::string c = BlackPixels(controller);
  EXPECT_EQ(row(c, 240, 8 * 3).substr(0, 36),
            std::string(6, '.') + std::string(15, '#') + std::string(6, '.') + std::string(9, '#'));
  EXPECT_EQ(row(c, 240, 0).substr(44 * 3, 32 * 3).find('#'), std::string::npos);
  EXPECT_NE(row(c, 240, 3).substr(44 * 3, 32 * 3).find('#'), std::string::npos);
  for (int y = 0; y < 96; ++y) EXPECT_EQ(row(c, 240, y).substr(0, 6), "......") << y;
}

}  // namespace
