// The device host's dialogs: the links list and ".bnd" files, the link editor's model with a
// processor and an outside library, device state files, and each form offscreen with OK and
// Cancel (Cancel changes nothing).
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "controls/flatstartup.h"
#include "controls/forms.h"
#include "controls/toolwindows.h"
#include "core/keywords.h"
#include "core/sectionslist.h"
#include "debugger/hostdialogs/devicewindow.h"
#include "debugger/hostdialogs/hostdialogs.h"
#include "engine_doubles.h"
#include "gui/messageboxes.h"
#include "outside_doubles.h"

using controls::CApplication;
using controls::CFlatToolWindow;
using controls::CForm;
using controls::CQtFileDialog;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using core::CLinkType;
using core::CSectionsList;
using core::CStringList;
using core::CStrings;
using core::LinkToString;

using gui::CWidget;
using gui::SetJobMode;

namespace {

// Holds the one application object that the widgets of all these tests need. gtest calls SetUp
// before the first test and TearDown after the last, so the application outlives each test's
// windows.
class CWidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The last argument 0 leaves a platform already set in the environment alone, so a run can be
    // watched on a real screen. It must come before the application is made, because Qt picks its
    // platform then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static, because a Qt application goes on referring to argc and argv for as long as it lives,
    // which is well past the end of this function.
    static int argc = 1;
    static char name[] = "hostdialogs_tests";
    static char* argv[] = {name, nullptr};
    FApp = new CApplication(argc, argv);
    // Job mode is on between tests: Host turns it off as the last step of its SetUp and on again
    // in TearDown.
    SetJobMode(true);
    FlatStartup();
  }
  void TearDown() override {
    // The reverse of the start: the flat controls are shut down while the application still
    // exists.
    FlatShutdown();
    delete FApp;
  }
  CApplication* FApp = nullptr;
};
// The initialiser registers the environment before main starts the tests, which is the latest
// moment gtest allows. gtest owns the object and deletes it; the variable exists just to make the
// call happen.
const auto* Environment = ::testing::AddGlobalTestEnvironment(new CWidgetEnvironment);

// Builds the expected text of a link. The type is a mask over the link editor's boxes, with box n
// worth 1 << n: 9 is 1 + 8, left-to-right and right-to-left together.
std::string Line(int type, const std::string& left, const std::string& right) {
  return LinkToString(static_cast<CLinkType>(type), left, right);
}

// Gives a path and creates nothing. The names are fixed, so a test must use one that no other test
// writes to.
std::string Temp(const std::string& name) { return (fs::temp_directory_path() / name).string(); }

// A desktop with the toy processor "A", the probe library and a window "w" on its "Probe".
struct Host : ::testing::Test {
  // The order of the members matters: M is given pointers to D's manager and to Ui, and members
  // are destroyed from last to first, so M has to stand after both.
  EngineDesktop D;
  FakeOutsideUi Ui;
  std::unique_ptr<CDeviceManager> M;
  CDevices* Lib = nullptr;
  CDeviceWindow* W = nullptr;

  // Connects the manager and the device manager before the library is loaded. The window gets its
  // names and its library first and Loaded() last; the tests below make their own windows in the
  // same order.
  void SetUp() override {
    D.Load({{"A", "Toy"}}, "A");
    M = std::make_unique<CDeviceManager>(D.Manager->App(), D.Manager.get(), &Ui);
    D.Manager->SetDeviceManager(M.get());
    Lib = M->LoadDevices(ProbePath("ProbeModel"), "probe");
    // A fatal failure in SetUp makes gtest skip the test's body but still run TearDown, so the
    // tests can use Lib without checking it again.
    ASSERT_NE(Lib, nullptr);
    W = new CDeviceWindow;
    W->DeviceName = "Probe";
    W->DeviceNick = "w";
    W->SetDevices(Lib);
    W->Loaded();
    SetJobMode(false);
  }
  // The driver and the file picker are global and may hold references to locals of the test that
  // has just ended, so both are dropped here. M goes while the manager it points to is still
  // alive.
  void TearDown() override {
    SetDialogDriver(nullptr);
    SetFilePicker(nullptr);
    SetJobMode(true);
    M.reset();
  }
  // Sets what happens to each dialog shown from now on, until the next Drive or TearDown. The
  // action has to close the form itself. Use T = QDialog when one dialog opens another, and tell
  // them apart inside the action.
  template <class T, class F>
  void Drive(F action) {
    SetDialogDriver([action](QDialog* d) {
      // The cast gives null for a dialog of another class; the assertion then leaves this lambda,
      // and the action never sees a form it does not expect.
      auto* form = qobject_cast<T*>(d);
      ASSERT_NE(form, nullptr);
      action(form);
    });
  }
};

TEST(LinksList, EditsAndBndFilesAppend) {
  CLinksListModel m;
  m.Append("a");
  m.Append("b");
  m.Append("c");
  m.Current = 0;
  m.Down();
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"b", "a", "c"}));
  // The last line has no successor, so after c is deleted the index falls back from 2 to 1.
  m.Current = 2;
  m.Delete();
  EXPECT_EQ(m.Current, 1) << "the new last";
  const std::string file = Temp("hostdialogs_links.bnd");
  m.Save(file);
  // Binary mode, so that the CR LF ends are compared byte for byte as they were written.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "b\r\na\r\n");
  CLinksListModel n;
  n.Load(file);
  n.Load(file);
  EXPECT_EQ(n.Lines, (std::vector<std::string>{"b", "a", "b", "a"})) << "loading twice appends twice";
  EXPECT_THROW(n.Load(Temp("no_such_file.bnd")), std::runtime_error);
  fs::remove(file);
}

// Seven texts make two full rows and the seventh, "x", is dropped; an empty list makes no rows
// rather than one empty row.
TEST(InitErrors, RowsComeInGroupsOfThree) {
  EXPECT_EQ(GroupsOfThree({"f", "n", "t", "f2", "n2", "t2", "x"}),
            (std::vector<std::vector<std::string>>{{"f", "n", "t"}, {"f2", "n2", "t2"}}));
  EXPECT_TRUE(GroupsOfThree({}).empty());
}

TEST_F(Host, StateFilesRoundTrip) {
  W->SetDeviceState({"one", "two"});
  const std::string file = Temp("hostdialogs_state.dev");
  SaveDeviceState(*W, file);
  // A different state in between, so that the last check can hold only if loading really brings
  // the saved lines back.
  W->SetDeviceState({"other"});
  LoadDeviceState(*W, file);
  EXPECT_EQ(W->GetDeviceState(), (std::vector<std::string>{"one", "two"}));
  fs::remove(file);
}

TEST_F(Host, DeviceSettingsRoundTripAndOtherTypesChangeNothing) {
  CDevice& cpu = D.Dev("A");
  const double frequency = cpu.GetFrequency();
  const std::string file = Temp("hostdialogs_settings.dev");
  SaveDeviceSettings(cpu, file);
  // The file is read back as sections, because their order matters: the loader compares the first
  // section's name with the device's type before it applies anything.
  CSectionsList read;
  CStringList lines;
  lines.AddStrings(ReadLines(file));
  read.Assign(lines);
  ASSERT_GE(read.SectionsCount(), 2);
  EXPECT_EQ(read.GetSectionName(0), "Toy");
  EXPECT_EQ(read.GetSectionName(1), "Parameters");
  // The frequency is changed behind the dialog's back, directly in the device's data, so only the
  // file can bring the old value back.
  cpu.GetData()->Frequency = frequency * 4;
  EXPECT_TRUE(LoadDeviceSettings(cpu, file, D.Manager.get()));
  EXPECT_EQ(cpu.GetFrequency(), frequency);

  // Only the name of the first section changes and its data stays, so a refusal can come from
  // nothing but the type. CreateList runs after the change and before the lines are taken with
  // ToVector.
  read.ChgSection(0, "Other", read.GetSectionData(0), false);
  read.CreateList();
  WriteLines(file, read.ToVector());
  // Moved away from the saved value once more: if the refused file were applied even in part, the
  // frequency would return to the old one.
  cpu.GetData()->Frequency = frequency * 4;
  EXPECT_FALSE(LoadDeviceSettings(cpu, file, D.Manager.get()));
  EXPECT_EQ(cpu.GetFrequency(), frequency * 4) << "nothing applied, no message";
  fs::remove(file);
}

TEST_F(Host, DevicePropertiesSaveAndLoadThroughTheDialog) {
  CDevice& cpu = D.Dev("A");
  const double frequency = cpu.GetFrequency();
  const std::string file = Temp("hostdialogs_props.dev");
  // Stands in for the user's choice in the file dialog; true means a file was chosen. Save and
  // Load both get the same path, so the second dialog reads what the first one wrote.
  SetFilePicker([file](CQtFileDialog& d) {
    d.FileName = file;
    return true;
  });
  Drive<TDeviceProperties>([](TDeviceProperties* f) {
    EXPECT_EQ(f->windowTitle().toStdString(), "Свойства A");
    EXPECT_EQ(f->Change->isEnabled(), false) << "no properties interface";
    QTest::mouseClick(f->Save, Qt::LeftButton);
    QTest::mouseClick(f->Close, Qt::LeftButton);
  });
  EXPECT_FALSE(DevicePropertiesExecute(&cpu, D.Manager.get())) << "closing answers false";
  cpu.GetData()->Frequency = frequency * 2;
  Drive<TDeviceProperties>([](TDeviceProperties* f) {
    QTest::mouseClick(f->Load, Qt::LeftButton);
    // The form is rejected after the load and the frequency still ends up restored: Load works on
    // the device at once and closing does not undo it.
    f->reject();
  });
  DevicePropertiesExecute(&cpu, D.Manager.get());
  EXPECT_EQ(cpu.GetFrequency(), frequency);
  fs::remove(file);
}

// A view of a device as the properties dialog sees it: a caption, a class, its settings
// lines, its own settings dialog and the steps of being made from a settings file.
class FakeHostedView final : public IHostedView {
 public:
  FakeHostedView(std::string cls, std::string caption) : Class(std::move(cls)), Caption(std::move(caption)) {}
  std::string GetWindowCaption() override { return Caption; }
  std::string GetClassName() override { return Class; }
  bool GetCustom() override { return false; }
  bool GetRedraw() override { return true; }
  void SetRedraw(bool) override {}
  void GetProps(CStrings& list) override {
    list.Add(Caption);
    list.Add("Base = 16");
  }
  void RefreshProperties() override {}
  void Draw() override {}
  // Takes the view off its device and then forgets the device, so a second call does not remove it
  // twice. Ended lets a test see that the view was closed.
  void Done() override {
    if (Bound) Bound->DelView(this);
    Bound = nullptr;
    Ended = true;
  }
  void DoDone() override {}
  // Needs SetManager and SetSettings first, since it looks the device up by the name stored there.
  // With no manager, or when the lookup answers null, Bound stays null and IsBadView turns the
  // view down.
  void Init() override {
    if ((Bound = Manager ? Manager->GetDevice(Device) : nullptr)) Bound->AddView(this);
  }
  void SetManager(CDevicesManager* manager) override { Manager = manager; }
  // The answer says whether the settings changed. When they did, the caption grows, which is how a
  // test can tell that the dialog filled its list again.
  bool Properties() override {
    ++Opened;
    if (!Change) return false;
    Caption += " (hex)";
    return true;
  }
  // Refuses fewer than two lines before it touches a field, so a refused view keeps its old device
  // and caption. Lines keeps all of them, the caption included.
  void SetSettings(const std::string& device, const CStrings& lines) override {
    if (lines.Count() < 2) throw std::runtime_error("settings end early");
    Device = device;
    Caption = lines.Get(0);
    Lines = lines.ToVector();
  }
  // Not a plain question: a bad view closes itself through Done() before it answers true.
  bool IsBadView() override {
    if (Bound && !NotReady) return false;
    Done();
    return true;
  }
  void ShowWindow() override { Shown = true; }

  std::string Class, Caption, Device;
  std::vector<std::string> Lines;
  // Borrowed pointers. Bound is set from a successful Init() until Done(); a view that a test adds
  // to the device by hand never has it set.
  CDevicesManager* Manager = nullptr;
  CDevice* Bound = nullptr;
  // Change and NotReady are set by the tests to choose how the view behaves; Shown and Ended are
  // set by the view to record what was done to it.
  bool Change = false, NotReady = false, Shown = false, Ended = false;
  int Opened = 0;
};

TEST_F(Host, ViewListOpensTheClickedViewsOwnSettings) {
  CDevice& cpu = D.Dev("A");
  FakeHostedView regs("CRegView", "Registers"), memory("CMemView", "Memory");
  regs.Change = true;
  // Added in the order Registers, Memory, while the dialog sorts by caption. Row 0 is therefore
  // the second view added, and a dialog that took the row as the device's own index would open the
  // wrong one.
  cpu.AddView(&regs);
  cpu.AddView(&memory);
  Drive<TDeviceProperties>([&](TDeviceProperties* f) {
    ASSERT_EQ(f->Views->count(), 2);
    EXPECT_EQ(f->Views->item(0)->text(), "Memory") << "sorted";
    // Sends the click to the viewport, where a Qt list receives its mouse events, at the middle of
    // the row. The item is looked up anew for each click, because filling the list again may
    // replace it.
    auto click = [f](int row) {
      QTest::mouseClick(f->Views->viewport(), Qt::LeftButton, {},
                        f->Views->visualItemRect(f->Views->item(row)).center());
    };
    click(0);
    EXPECT_EQ(memory.Opened, 1);
    EXPECT_EQ(regs.Opened, 0);
    EXPECT_EQ(f->Views->item(0)->text(), "Memory") << "unchanged: not filled again";
    // This view has Change set, so its Properties() answers true and its caption gets the suffix
    // the next checks look for.
    click(1);
    EXPECT_EQ(regs.Opened, 1);
    EXPECT_EQ(f->Views->item(1)->text(), "Registers (hex)") << "changed: the list is filled again";
    EXPECT_EQ(f->Views->currentRow(), 1) << "at the same position";
    f->reject();
  });
  DevicePropertiesExecute(&cpu, D.Manager.get());
  // The views are locals while the device belongs to the fixture, so they are removed before they
  // go out of scope.
  cpu.DelView(&regs);
  cpu.DelView(&memory);
}

TEST_F(Host, LoadingSettingsRecreatesTheViewsTheFileLists) {
  CDevice& cpu = D.Dev("A");
  FakeHostedView regs("CRegView", "Registers"), memory("CMemView", "Memory");
  cpu.AddView(&regs);
  cpu.AddView(&memory);
  const std::string file = Temp("hostdialogs_views.dev");
  SaveDeviceSettings(cpu, file);
  // Sections the loader must get past: no such class, lines the view refuses, a view that
  // never becomes ready.
  CSectionsList list;
  CStringList lines;
  lines.AddStrings(ReadLines(file));
  list.Assign(lines);
  // The type's section, "Parameters" and one section for each of the two views.
  ASSERT_EQ(list.SectionsCount(), 4);
  // Each added section fails at a different step. CNoSuchView gets null from OnCreateView,
  // CRefusingView has one line where SetSettings wants two, and CNotReadyView has enough lines but
  // is marked not ready when it is made.
  for (const char* cls : {"CNoSuchView", "CRefusingView", "CNotReadyView"}) {
    auto* data = new CStringList;
    data->Add("Other");
    if (std::string(cls) != "CRefusingView") data->Add("Base = 10");
    list.AddSection(cls, data, true);
  }
  list.CreateList();
  WriteLines(file, list.ToVector());

  std::vector<std::unique_ptr<FakeHostedView>> made;
  // The test keeps ownership in made and hands out plain pointers, which stay valid while the
  // vector grows, because the views themselves do not move.
  D.Manager->OnCreateView = [&](const std::string& cls) -> IHostedView* {
    if (cls == "CNoSuchView") return nullptr;
    made.push_back(std::make_unique<FakeHostedView>(cls, ""));
    made.back()->NotReady = cls == "CNotReadyView";
    return made.back().get();
  };
  SetFilePicker([file](CQtFileDialog& d) {
    d.FileName = file;
    return true;
  });
  std::vector<std::string> shown;
  Drive<TDeviceProperties>([&](TDeviceProperties* f) {
    QTest::mouseClick(f->Load, Qt::LeftButton);
    // The texts are copied out here because the form is gone once the dialog has returned.
    for (int i = 0; i < f->Views->count(); ++i) shown.push_back(f->Views->item(i)->text().toStdString());
    EXPECT_EQ(f->Views->currentRow(), 0);
    f->reject();
  });
  DevicePropertiesExecute(&cpu, D.Manager.get());
  // The callback refers to the local vector, and the manager outlives this test's body.
  D.Manager->OnCreateView = nullptr;
  EXPECT_TRUE(regs.Ended && memory.Ended) << "the old views were closed";
  EXPECT_EQ(shown, (std::vector<std::string>{"Memory", "Registers"}));
  // Five view sections, four views: CNoSuchView produced none. They stand in the file's order, so
  // 0 and 1 are the saved views, 2 is the refusing one and 3 the one that is not ready.
  ASSERT_EQ(made.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(made[i]->Class);
    EXPECT_EQ(made[i]->Device, "A");
    EXPECT_EQ(made[i]->Lines, (std::vector<std::string>{made[i]->Caption, "Base = 16"}));
    EXPECT_TRUE(made[i]->Shown);
    EXPECT_EQ(made[i]->Bound, &cpu);
  }
  // Ended is set only in Done(), so both were properly closed, including the one whose SetSettings
  // threw an exception.
  for (int i = 2; i < 4; ++i) {
    SCOPED_TRACE(made[i]->Class);
    EXPECT_TRUE(made[i]->Ended);
    EXPECT_FALSE(made[i]->Shown);
  }
  // The device still lists the views it took, so they are removed before made destroys them.
  for (auto& v : made) cpu.DelView(v.get());
  fs::remove(file);
}

// A window on the probe library's first device, in a container of 300 x 200.
CDeviceWindowWidget* ProbeWindow(QWidget& container, CDevices* library) {
  container.resize(300, 200);
  auto* w = new CDeviceWindowWidget(&container);
  w->DeviceName = "Probe";
  w->DeviceNick = "shown";
  w->SetDevices(library);
  w->Loaded();
  return w;
}

TEST_F(Host, DeviceWindowWidgetTakesTheLibrarySizeAndCaption) {
  QWidget container;
  CDeviceWindowWidget* w = ProbeWindow(container, Lib);
  EXPECT_EQ(w->GetDeviceID(), 1000) << "the first description was taken by the fixture's window";
  // Not the container's 300 x 200: the size comes from the library.
  EXPECT_EQ(w->size(), QSize(120, 40)) << "the library sized it";
  EXPECT_EQ(container.windowTitle(), "shown");
  // Opens the library by the path M loaded it from and so reaches the same instance; the size
  // change asked for here arrives at w.
  Probe p(ProbePath("ProbeModel"));
  EXPECT_TRUE(p.ChangeSize(1000, 200, 60));
  EXPECT_EQ(w->size(), QSize(200, 60));
  delete w;
  EXPECT_EQ(Lib->GetDeviceCount(), 3) << "the instance went back";
}

// The sample library draws its devices itself: the bar its LEDs, lit for the bits that are
// set (bit 7 on the left), the panel its keys, dark while pressed. A new state redraws.
TEST_F(Host, SampleLibraryDrawsItsDevices) {
  CDevices* panel = M->LoadDevices(LEDPANEL, "panel");
  ASSERT_NE(panel, nullptr);
  // One run for each device of the library. The two tests exclude each other, so a pixel that
  // passes neither shows as '?' in the result and points to the cell that was drawn wrong.
  struct Case {
    const char* device;
    // The colour of a cell, pressed or lit, and not.
    std::function<bool(QRgb)> on, off;
    QPoint at;  // the point of cell 0 that tells
  };
  // Ranges rather than exact colours, with a gap between the two of a pair: lit means red above
  // 200, dark means red below 120. Keys are told apart by brightness with the same limits.
  const auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; };
  const auto darkRed = [](QRgb c) { return qRed(c) < 120 && qRed(c) > qGreen(c) + 20; };
  const auto grey = [](QRgb c) { return qGray(c) < 120 && qRed(c) == qGreen(c); };
  const auto light = [](QRgb c) { return qGray(c) > 200; };
  const Case cases[] = {{"LED bar", red, darkRed, QPoint(12, 16)}, {"Key panel", grey, light, QPoint(4, 26)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    QWidget container;
    container.resize(300, 200);
    auto* w = new CDeviceWindowWidget(&container);
    w->DeviceName = c.device;
    w->DeviceNick = c.device;
    w->SetDevices(panel);
    w->Loaded();
    ASSERT_TRUE(w->CheckDevice());
    EXPECT_TRUE(w->LibraryDraws());
    EXPECT_EQ(w->size(), QSize(8 * 24, 32));
    // Sets the state, renders the window into an image and reads one pixel of each cell, from left
    // to right. grab() paints by itself, so the container need not be shown.
    const auto cells = [&](const std::string& state) {
      w->SetDeviceState({state});
      const QImage image = w->grab().toImage();
      std::string seen;
      for (int i = 0; i < 8; ++i) {
        // Cells are 24 pixels wide, so cell 3 of the LED bar is read at x = 12 + 3 * 24 = 84.
        const QRgb px = image.pixel(c.at + QPoint(i * 24, 0));
        seen += c.on(px) ? '1' : c.off(px) ? '0' : '?';
      }
      return seen;
    };
    const std::string name = std::string(c.device) == "LED bar" ? "Leds=" : "Keys=";
    // 5 is 4 + 1, bits 2 and 0; 160 is 128 + 32, bits 7 and 5. With bit 7 on the left the two
    // pictures mirror each other, so bits drawn in the wrong order would swap them.
    EXPECT_EQ(cells(name + "5"), "00000101");
    EXPECT_EQ(cells(name + "160"), "10100000");
    delete w;
  }
}

// Resizing the window around a device window asks the library (which keeps 120 x 40 here),
// and the window around follows its answer. A tool window that the user may not resize is
// left alone. The tool window shows the dock caption the device's description asks for.
TEST_F(Host, ResizingTheContainerReachesTheLibrary) {
  // The container is made by a function so that each case starts with a fresh one; asked says
  // whether the resize should reach the library.
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    bool asked;
  };
  const Case cases[] = {
      {"resizable tool window",
       [] {
         auto* t = new CFlatToolWindow;
         t->ReSizable = true;
         return t;
       },
       true},
      {"fixed tool window", [] { return new CFlatToolWindow; }, false},
      {"form", [] { return new CForm; }, true},
  };
  Probe p(ProbePath("ProbeModel"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> container(c.make());
    container->resize(300, 200);
    container->show();  // a hidden window hears of its size only when shown
    auto* w = new CDeviceWindowWidget(container.get());
    w->DeviceName = "Probe";
    w->DeviceNick = "sized";
    w->SetDevices(Lib);
    w->Loaded();
    ASSERT_TRUE(w->CheckDevice());
    if (auto* tool = qobject_cast<CFlatToolWindow*>(container.get())) {
      EXPECT_EQ(tool->GetCaption(), "sized");
      EXPECT_TRUE(tool->GetDockCaption()) << "the description's flag";
    }
    // Loading and showing may already have been logged; from here on the log can hold only what
    // the resize causes.
    p.ClearLog();
    container->resize(400, 300);
    // The client area is compared, since that is the part the device window fills; the outer size
    // may include a frame and a caption.
    const auto* widget = static_cast<CWidget*>(container.get());
    const QSize client(widget->ClientWidth(), widget->ClientHeight());
    if (c.asked) {
      // The space after the number keeps a device id from matching a longer one that starts with
      // the same digits.
      EXPECT_NE(p.Log().find("SetSize " + std::to_string(w->GetDeviceID()) + " "), std::string::npos) << p.Log();
      EXPECT_EQ(client, QSize(120, 40)) << "the window follows the library";
    } else {
      EXPECT_EQ(p.Log(), "");
      EXPECT_NE(client, QSize(120, 40));
    }
    // Deleted before its container, which stays alive so that it can be resized once more.
    delete w;
    p.ClearLog();
    container->resize(500, 300);
    EXPECT_EQ(p.Log(), "") << "a window that went leaves no handler behind";
  }
}

// During a run the library is driven on the simulation's thread: the window's repaint draws
// the lines that thread read at its last update and does not call the library itself;
// between runs it reads them. Its keys go to its key handler first.
TEST_F(Host, DeviceWindowLeavesTheLibraryToTheSimulationThreadDuringARun) {
  QWidget container;
  CDeviceWindowWidget* w = ProbeWindow(container, Lib);
  container.show();
  Probe p(ProbePath("ProbeModel"));
  // Asks the probe how often the state was read, on the marked thread for true and on any other
  // for false.
  const auto reads = [&](bool onMain) { return p.Lib.Proc<std::int32_t (*)(std::int32_t)>("ProbeStateReads")(onMain); };
  w->SetDeviceState({"Leds=5"});
  // Called from the main thread, which makes this the marked one.
  p.Lib.Proc<void (*)()>("ProbeMarkThread")();

  D.Tree().Run();
  // An upper limit shared by both waits; each loop ends as soon as the count moves. Events are
  // processed meanwhile, so the main thread goes on serving the run and the window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (reads(false) == 0 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_GT(reads(false), 0) << "the simulation's thread read the lines at an update";
  // repaint() paints before it returns, unlike update(), so the count taken next includes this
  // paint. It needs the container to be visible.
  w->repaint();
  // Taken now and checked after the run, because the GetDeviceState call below reads on this
  // thread and would change the count.
  const int onMainDuringTheRun = reads(true);
  // Reading the state on the main thread pauses the run, which then goes on.
  EXPECT_EQ(w->GetDeviceState(), std::vector<std::string>{"Leds=5"});
  const int before = reads(false);
  while (reads(false) == before && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GT(reads(false), before) << "the run went on after the pause";
  D.Tree().Stop();
  // Stop alone does not mean the thread has finished; only after this wait does the next repaint
  // fall between runs.
  D.Tree().WaitForStop();
  EXPECT_EQ(onMainDuringTheRun, 0);
  w->repaint();
  EXPECT_GT(reads(true), 0) << "between runs the window reads the lines itself";

  int seen = 0;
  // The handler gets the key by reference, and setting it to 0 marks it as used. F9 is therefore
  // accepted, while Key_A is left as it is and the event stays unaccepted.
  w->OnKeyDown = [&](CDeviceWindow* sender, int& key, int) {
    EXPECT_EQ(sender, w);
    seen = key;
    if (key == Qt::Key_F9) key = 0;
  };
  QKeyEvent used(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier), passed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &used);
  EXPECT_EQ(seen, Qt::Key_F9);
  EXPECT_TRUE(used.isAccepted());
  QCoreApplication::sendEvent(w, &passed);
  EXPECT_EQ(seen, Qt::Key_A);
  EXPECT_FALSE(passed.isAccepted()) << "a key the handler leaves goes on to the windows around";
  delete w;
}

// A library that draws is driven the same way: during a run its paint routine runs on the
// simulation's thread after an update, and the window shows that frame; between runs the
// window's own paint calls it.
TEST_F(Host, DrawingLibraryPaintsOnTheThreadThatDrivesIt) {
  QWidget container;
  CDeviceWindowWidget* w = ProbeWindow(container, Lib);
  container.show();
  Probe p(ProbePath("ProbeModel"));
  // Makes the probe draw this device itself. It comes before the run, and the next line makes sure
  // that the window has noticed.
  p.Lib.Proc<void (*)(std::int32_t)>("ProbeDraw")(w->GetDeviceID());
  ASSERT_TRUE(w->LibraryDraws());
  const auto paints = [&](bool onMain) { return p.Lib.Proc<std::int32_t (*)(std::int32_t)>("ProbePaints")(onMain); };
  // The probe's frame is recognised by one pure red pixel near the corner. Each call renders the
  // window, so it is also a paint.
  const auto red = [w] { return w->grab().toImage().pixel(2, 2) == qRgb(255, 0, 0); };
  p.Lib.Proc<void (*)()>("ProbeMarkThread")();

  D.Tree().Run();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (paints(false) == 0 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_GT(paints(false), 0) << "the simulation's thread drew at an update";
  // The library's paint routine has run, but the frame it drew reaches the window only when
  // that thread has finished it and handed it over: wait for it to show.
  while (!red() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(red()) << "the window shows the frame drawn there";
  // Kept before the run stops, because the grab after it paints through the library on this thread
  // and raises the count.
  const int onMainDuringTheRun = paints(true);
  D.Tree().Stop();
  D.Tree().WaitForStop();
  EXPECT_EQ(onMainDuringTheRun, 0);
  EXPECT_TRUE(red());
  EXPECT_GT(paints(true), 0) << "between runs the window draws through the library itself";
  delete w;
}

TEST_F(Host, LinkEditorModelOpensEditsAndWritesLines) {
  CLinkEditModel m(D.Manager.get());
  // An empty line opens a blank editor: both ends on their resources page and no type box ticked.
  m.Open("");
  EXPECT_TRUE(m.Left.Resources && m.Right.Resources);
  EXPECT_EQ(m.Type(), 0u);
  EXPECT_EQ(m.Left.DeviceName(), "A");
  // A processor on the left offers the library's windows on the right.
  EXPECT_NE(std::find(m.Right.Devices.begin(), m.Right.Devices.end(), "w"), m.Right.Devices.end());

  // 1 | 4 ticks boxes 0 and 2, left-to-right with its right request. The range is split into first
  // word 2 and last word 9, and putting it together again must give the very same text.
  const std::string line = Line(1 | 4, "$A.Memory.Data[16 .. 23]", "$w.Bytes[2 .. 9]");
  m.Open(line);
  EXPECT_EQ(m.Right.DeviceName(), "w");
  ASSERT_GE(m.Right.Resource, 0);
  EXPECT_EQ(m.Right.ResourceList[m.Right.Resource], "Bytes");
  EXPECT_EQ(m.Right.FirstWord, "2");
  EXPECT_EQ(m.Right.LastWord, "9");
  EXPECT_TRUE(m.Bits[0] && m.Bits[2]);
  EXPECT_TRUE(m.CanAccept());
  EXPECT_EQ(m.Result(), line);

  // The position is looked up by name, so the test does not depend on the order of the devices.
  // Choosing a device and then a resource replaces the range 2 to 9 with that resource's defaults.
  m.RightDeviceChosen(int(std::find(m.Right.Devices.begin(), m.Right.Devices.end(), "w") - m.Right.Devices.begin()));
  m.ResourceChosen(false, 2);
  EXPECT_EQ(m.Right.LastWord, "15") << "an outside resource's defaults";
  EXPECT_EQ(m.Right.LastBit, "7");

  m.SetBit(0, false);
  EXPECT_FALSE(m.Bits[2]) << "a dependent box goes with its direction";
  EXPECT_FALSE(m.Enabled[1]);
  // Box 3 has to come before box 5, which depends on it. The type is then 8 + 32 = 40, with
  // nothing left of the first direction.
  m.SetBit(3, true);
  m.SetBit(5, true);
  EXPECT_EQ(m.Type(), 8u | 32u);
  // On the variables page the text is what names the link's end, so an empty one cannot be
  // accepted.
  m.Left.Resources = false;
  m.Left.VariableText.clear();
  EXPECT_FALSE(m.CanAccept()) << "an empty variable keeps the dialog open";
}

TEST_F(Host, LinksDialogOkTakesTheLinesCancelChangesNothing) {
  const std::string line = Line(1, "$A.Register.A", "$w.Byte");
  D.Manager->Links.Add(line);
  // DeleteAll empties the dialog's own copy of the links; the manager's list would change only on
  // OK.
  Drive<TLinksEdit>([](TLinksEdit* f) {
    QTest::mouseClick(f->DeleteAll, Qt::LeftButton);
    f->reject();
  });
  LinksEditExecute(D.Manager.get());
  EXPECT_EQ(D.Manager->Links.ToVector(), std::vector<std::string>{line});

  // Add copies the selected line into the editor; accepting it appends the copy.
  Drive<QDialog>([](QDialog* d) {
    // The click on Add opens the link editor, so this driver is entered a second time, for the
    // editor, before links->accept() is reached.
    if (auto* links = qobject_cast<TLinksEdit*>(d)) {
      QTest::mouseClick(links->Add, Qt::LeftButton);
      links->accept();
    } else {
      auto* edit = qobject_cast<TLinkEdit*>(d);
      ASSERT_NE(edit, nullptr);
      // The right end already shows "w", so the editor was opened on the selected line and not
      // blank.
      ASSERT_EQ(edit->Right.Devices->currentItem()->text(), "w");
      QTest::mouseClick(edit->Ok, Qt::LeftButton);
    }
  });
  LinksEditExecute(D.Manager.get());
  EXPECT_EQ(D.Manager->Links.ToVector(), (std::vector<std::string>{line, line}));
}

TEST_F(Host, LinkEditorCancelLeavesTheLine) {
  std::string line = Line(1, "$A.Register.A", "$w.Byte");
  const std::string before = line;
  Drive<TLinkEdit>([](TLinkEdit* f) {
    // Box 3 is right-to-left and adds 8 to the line's type 1, hence the type 9 once OK is pressed.
    // After Cancel the string behind the pointer is untouched.
    f->Boxes[3]->setChecked(true);
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(LinkEditExecute(D.Manager.get(), &line));
  EXPECT_EQ(line, before);
  Drive<TLinkEdit>([](TLinkEdit* f) {
    f->Boxes[3]->setChecked(true);
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  EXPECT_TRUE(LinkEditExecute(D.Manager.get(), &line));
  EXPECT_EQ(line, Line(9, "$A.Register.A", "$w.Byte"));
}

// The range labels hold the English words whole ("From", "To"), each clear of the edit
// beside it.
TEST_F(Host, LinkEditorRangeLabelsShowTheirWordsWhole) {
  std::string line = Line(1, "$A.Register.A", "$w.Byte");
  Drive<TLinkEdit>([](TLinkEdit* f) {
    // Each label is measured with both words, whichever it holds in use, and in its own font.
    for (const char* name : {"Label1", "Label4", "Label7", "Label10"}) {
      auto* label = f->findChild<QLabel*>(name);
      ASSERT_NE(label, nullptr) << name;
      for (const char* word : {"From", "To"}) {
        label->setText(word);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width()) << name << " " << word;
      }
    }
    for (const QLineEdit* edit : {f->Left.Range[0], f->Left.Range[2], f->Right.Range[0], f->Right.Range[2]})
      for (const char* name : {"Label1", "Label4", "Label7", "Label10"}) {
        const QLabel* label = f->findChild<QLabel*>(name);
        EXPECT_FALSE(label->geometry().intersects(edit->geometry())) << name;
      }
    f->reject();
  });
  LinkEditExecute(D.Manager.get(), &line);
}

// A range typed into the form survives whatever refills the form before OK: a type box
// ticked, a variable typed on the other side.
TEST_F(Host, LinkEditorKeepsATypedRangeThroughLaterChanges) {
  struct Case {
    const char* what;
    std::function<void(TLinkEdit*)> then;
    int type;  // of the saved line
  };
  // The first case adds 8 to the type. The second types into the left variable box while that end
  // stays on its resources page, so the saved line still names the register.
  const Case cases[] = {
      {"tick right to left", [](TLinkEdit* f) { QTest::mouseClick(f->Boxes[3], Qt::LeftButton); }, 1 | 8},
      {"type a variable", [](TLinkEdit* f) { QTest::keyClicks(f->Left.VariableEdit, "x"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line = Line(1, "$A.Register.A", "$w.Bytes[2 .. 9]");
    QString shown;
    Drive<TLinkEdit>([&](TLinkEdit* f) {
      // Selected first, so that the "5" replaces the "2" instead of being added to it.
      f->Right.Range[0]->selectAll();
      QTest::keyClicks(f->Right.Range[0], "5");
      c.then(f);
      shown = f->Right.Range[0]->text();
      QTest::mouseClick(f->Ok, Qt::LeftButton);
    });
    ASSERT_TRUE(LinkEditExecute(D.Manager.get(), &line));
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(line, Line(c.type, "$A.Register.A", "$w.Bytes[5 .. 9]"));
  }
}

TEST_F(Host, SaveLoadDeviceWritesAndReadsTheStateAtOnce) {
  W->SetDeviceState({"kept"});
  const std::string file = Temp("hostdialogs_saveload.dev");
  SetFilePicker([file](CQtFileDialog& d) {
    d.FileName = file;
    return true;
  });
  // Both dialogs are dismissed rather than accepted, yet the file is written and the state read
  // back: the two buttons act at once.
  Drive<TSaveLoadDevice>([](TSaveLoadDevice* f) {
    ASSERT_EQ(f->Windows->count(), 1);
    QTest::mouseClick(f->Save, Qt::LeftButton);
    f->reject();
  });
  EXPECT_FALSE(SaveLoadDeviceExecute(M.get()));
  W->SetDeviceState({"changed"});
  Drive<TSaveLoadDevice>([](TSaveLoadDevice* f) {
    QTest::mouseClick(f->Load, Qt::LeftButton);
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  SaveLoadDeviceExecute(M.get());
  EXPECT_EQ(W->GetDeviceState(), std::vector<std::string>{"kept"}) << "loaded, then cancelled: kept";
  fs::remove(file);
}

TEST_F(Host, SelectionDialogs) {
  // Arrow keys move without closing; Enter closes on the current entry.
  Drive<TSelectDev>([](TSelectDev* f) {
    EXPECT_EQ(f->List->count(), 3);
    QTest::keyClick(f->List, Qt::Key_Down);
    EXPECT_TRUE(f->isVisible());
    QTest::keyClick(f->List, Qt::Key_Return);
  });
  EXPECT_EQ(SelectDevExecute(Lib), 1);
  Drive<TSelectDev>([](TSelectDev* f) { f->reject(); });
  EXPECT_EQ(SelectDevExecute(Lib), -1);

  // "Load..." answers OK with the file even though Ok was not pressed.
  SetFilePicker([](CQtFileDialog& d) {
    d.FileName = "/tmp/state.dev";
    return true;
  });
  // The form is not accepted by the action: the click on Load closes it, and both the typed name
  // and the chosen path are handed back.
  Drive<TEnterNick>([](TEnterNick* f) {
    f->Nick->setText("typed");
    QTest::mouseClick(f->Load, Qt::LeftButton);
  });
  std::string nick = "proposed", state;
  EXPECT_TRUE(EnterNickExecute(core::AppContext(), &nick, &state));
  EXPECT_EQ(nick, "typed");
  EXPECT_EQ(state, "/tmp/state.dev");

  // An existing device name keeps the dialog open; a new one closes it.
  Drive<TEnterDeviceName>([](TEnterDeviceName* f) {
    // With no function to show it, the warning is read from Warnings and no message box gets in
    // the way.
    f->ShowWarning = nullptr;
    f->Name->setText("A");
    QTest::mouseClick(f->Ok, Qt::LeftButton);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Warnings, std::vector<std::string>{"A device named A exists already"});
    f->Name->setText("B");
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  std::string name = "A";
  EXPECT_TRUE(EnterDeviceNameExecute(D.Manager.get(), &name));
  EXPECT_EQ(name, "B");
}

TEST_F(Host, LibrariesDialogCancelAndEdit) {
  // An entry is a library file, with an optional name in quotes after it.
  std::vector<std::string> entries = {"a.so \"one\"", "b.so"};
  const auto before = entries;
  // Double-clicking an entry opens the library editor inside the call, so this driver runs again
  // for it and returns before the outer form goes on.
  Drive<QDialog>([](QDialog* d) {
    if (auto* lib = qobject_cast<TEnterLibrary*>(d)) return lib->reject();
    auto* f = qobject_cast<TDeviceManager*>(d);
    ASSERT_NE(f, nullptr);
    emit f->List->itemDoubleClicked(f->List->item(0));  // edited, then cancelled
    QTest::mouseClick(f->Delete, Qt::LeftButton);
    f->reject();
  });
  EXPECT_FALSE(DeviceManagerExecute(core::AppContext(), entries));
  EXPECT_EQ(entries, before);
  Drive<QDialog>([](QDialog* d) {
    if (auto* lib = qobject_cast<TEnterLibrary*>(d)) {
      lib->Nick->setText("two");
      return lib->accept();
    }
    auto* f = qobject_cast<TDeviceManager*>(d);
    // The signal is emitted by hand and, unlike a real double click, does not move the selection,
    // so the row is made current first.
    f->List->setCurrentRow(1);
    emit f->List->itemDoubleClicked(f->List->item(1));
    f->accept();
  });
  EXPECT_TRUE(DeviceManagerExecute(core::AppContext(), entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"a.so \"one\"", "b.so \"two\""}));
}

TEST_F(Host, OptionsAndFailureLists) {
  std::string devices = "Devices", dis = "DisAssemblers", platforms = "Platforms";
  Drive<TDevicesOptions>([](TDevicesOptions* f) {
    // OK refuses an empty devices folder, and the Cancel after it leaves the caller's three
    // strings as they were.
    f->Devices->clear();
    QTest::mouseClick(f->Ok, Qt::LeftButton);
    EXPECT_TRUE(f->isVisible()) << "an empty devices folder keeps it open";
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(DevicesOptionsExecute(core::AppContext(), &devices, &dis, &platforms));
  EXPECT_EQ(devices, "Devices");
  Drive<TDevicesOptions>([](TDevicesOptions* f) {
    f->Platforms->setText("Other");
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  EXPECT_TRUE(DevicesOptionsExecute(core::AppContext(), &devices, &dis, &platforms));
  EXPECT_EQ(platforms, "Other");

  // The flat list gives file, name, type, while the rows show the name in column 0 and the file in
  // column 2.
  Drive<TNotCreatedDevices>([](TNotCreatedDevices* f) {
    ASSERT_EQ(f->Rows->topLevelItemCount(), 1);
    EXPECT_EQ(f->Rows->topLevelItem(0)->text(0), "name");
    EXPECT_EQ(f->Rows->topLevelItem(0)->text(2), "file");
    QTest::mouseClick(f->Close, Qt::LeftButton);
  });
  EXPECT_TRUE(NotCreatedDevicesExecute({"file", "name", "type"}));
  Drive<TNotLoadedViews>([](TNotLoadedViews* f) {
    EXPECT_EQ(f->Rows->topLevelItemCount(), 0) << "an empty list still shows";
    f->accept();
  });
  EXPECT_TRUE(NotLoadedViewsExecute({}));
  Drive<TNeedFunc>([](TNeedFunc* f) {
    EXPECT_EQ(f->windowTitle(), "lib.so");
    EXPECT_EQ(f->Names->count(), 2);
    f->accept();
  });
  NeedFuncExecute("lib.so", {"SetSize", "GetState"});
}

}  // namespace
