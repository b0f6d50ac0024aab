// The host of one outside library without a processor: binding the exports, the tables,
// device instances for windows, default ranges, language, the size and resource-list
// callbacks, and the missing-functions list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "outside_doubles.h"

namespace {

// Runs one CDevices host against a probe library that logs the calls it receives, so the tests
// check the text of that log as well as the host's tables. SetUp clears the log before SetNameDLL
// loads the library, so a fixture test starts with just the calls of that load and clears the log
// again when it wants only later ones. Windows take a device in Loaded and give it back when
// deleted. Ui and P are declared before D and so outlive it: the host keeps a plain pointer to Ui,
// and the log stays readable after the host is gone.
struct Library : ::testing::Test {
  FakeOutsideUi Ui;
  Probe P{ProbePath("ProbeModel")};
  std::unique_ptr<CDevices> D = std::make_unique<CDevices>(core::AppContext(), nullptr, &Ui);

  void SetUp() override {
    P.ClearLog();
    D->SetNameDLL(ProbePath("ProbeModel"));
    // A fatal failure in SetUp skips the test body, so the tests can rely on a bound library.
    ASSERT_TRUE(D->GetReady()) << P.Log();
  }
  // A window bound to the library; restored windows name their description.
  CDeviceWindow* Window(const std::string& deviceName, const std::string& nick) {
    auto* w = new CDeviceWindow;
    // The names must be set before Loaded: with blank ones the host asks Ui for a description and
    // a nick.
    w->DeviceName = deviceName;
    w->DeviceNick = nick;
    w->SetDevices(D.get());
    w->Loaded();
    return w;
  }
};

TEST_F(Library, LoadsInOrderAndKeepsTheTables) {
  // The match is exact, so an extra call or a changed order fails. The resource tables are read
  // before the event handlers are set, and the start path and main window follow those.
  EXPECT_EQ(P.Log(),
            "InitModel;GetCountResourceDescribe 1;GetCountResourceDescribe 2;SetEventHandler 1;SetEventHandler 2;"
            "SetEventHandler 4;SetEventHandler 8;SetStartPath;SetMainWindowHWND;");
  ASSERT_EQ(D->GetDeviceCount(), 3);
  EXPECT_EQ(D->GetBaseDeviceCount(), 3);
  // Lookups answer table indexes, not ids: "Quiet" has id 2 but index 1, and id 3 sits at index 2.
  // Names are matched with regard to case, and an unknown one gives -1.
  EXPECT_EQ(D->GetDeviceIDX("Quiet"), 1);
  EXPECT_EQ(D->GetDeviceIDX("quiet"), -1);
  EXPECT_EQ(D->GetDeviceIDX(3), 2);
  ASSERT_EQ(D->Resources(0).size(), 3u);
  EXPECT_EQ(D->GetResourceIDX(0, "Bytes"), 2);
  // Arrived in use: never asked for resources.
  EXPECT_TRUE(D->Resources(2).empty());

  // "Nothing" is no resource of the device and falls back to width 8 and range "0". A single bit
  // gives ".0", and the 16 elements of "Bytes" give 0 to 16 - 1.
  struct {
    const char* Name;
    int Width;
    const char* Range;
  } cases[] = {{"Nothing", 8, "0"}, {"Bit", 1, ".0"}, {"Byte", 8, "0"}, {"Bytes", 8, "0 .. 15"}};
  for (const auto& c : cases) {
    std::string range;
    int width = 0;
    D->GetDefWordSize(0, c.Name, range, width);
    EXPECT_EQ(width, c.Width) << c.Name;
    EXPECT_EQ(range, c.Range) << c.Name;
  }
}

// A library finds a file beside itself by a relative name while it starts up; the
// program's own current folder stays where it was.
TEST(LibraryFolder, StartUpCallsFindFilesBesideTheLibrary) {
  namespace fs = std::filesystem;
  // mkdtemp writes the folder's final name over the six X characters, so this must be a writable
  // array and not a pointer to a literal.
  char name[] = "/tmp/probefolderXXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path folder = name;
  fs::copy_file(ProbePath("ProbeModel"), folder / "ProbeModel.so");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // library looks for it.
  std::ofstream(folder / "ProbeModel.txt") << "beside\n";
  const fs::path before = fs::current_path();
  FakeOutsideUi ui;
  {
    // The inner scope ends the host before the current folder is compared and before remove_all
    // deletes the file it loaded.
    CDevices d(core::AppContext(), nullptr, &ui);
    d.SetNameDLL((folder / "ProbeModel.so").string());
    ASSERT_TRUE(d.GetReady());
    Probe p((folder / "ProbeModel.so").string());
    // rfind from position 0 can match only at the start, so this demands that the file was found
    // before another call was logged.
    EXPECT_EQ(p.Log().rfind("InitModel;found beside;", 0), 0u) << p.Log();
  }
  EXPECT_EQ(fs::current_path(), before);
  fs::remove_all(folder);
}

TEST_F(Library, TheSameNameInOtherLettersReloadsNothing) {
  P.ClearLog();
  std::string upper = ProbePath("ProbeModel");
  // toupper is undefined for negative values, hence the cast to unsigned char for path characters
  // above 127.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  D->SetNameDLL(upper);
  // With neither DoneModel nor InitModel in the log, the host has taken both spellings for the
  // same file.
  EXPECT_EQ(P.Log(), "");
  EXPECT_TRUE(D->GetReady());
}

TEST_F(Library, ReleasingEndsTheModel) {
  P.ClearLog();
  D.reset();
  EXPECT_EQ(P.Log(), "DoneModel;");
}

TEST_F(Library, WindowsTakeInstancesAndGiveThemBack) {
  CDeviceWindow* first = Window("Probe", "one");
  CDeviceWindow* second = Window("Probe", "two");
  CDeviceWindow* third = Window("Probe", "three");
  EXPECT_EQ(Ui.Selects + Ui.Nicks, 0) << "restored windows ask nothing";
  // The first window takes the description itself, id 1. That one is then in use, so the next two
  // get created instances 1000 and 1001, appended at indexes 3 and 4 behind the three base
  // descriptions.
  EXPECT_EQ(first->GetDeviceID(), 1);
  EXPECT_EQ(second->GetDeviceID(), 1000);
  EXPECT_EQ(third->GetDeviceID(), 1001);
  EXPECT_EQ(D->GetDeviceCount(), 5);
  EXPECT_EQ(third->GetDeviceIndex(), 4);
  EXPECT_EQ(D->Resources(4).size(), 3u);
  EXPECT_TRUE(D->InUpdateList(first)) << "the description wants updates";

  P.ClearLog();
  // The second window's entry, index 3, leaves the table, so the third moves from 4 to 3 while its
  // id stays 1001. Ids are stable and indexes are not.
  delete second;
  EXPECT_NE(P.Log().find("DoneDevice 1000;DestroyDevice 1000;"), std::string::npos) << P.Log();
  EXPECT_EQ(D->GetDeviceCount(), 4);
  EXPECT_EQ(third->GetDeviceIndex(), 3) << "later windows move down";
  EXPECT_EQ(D->Describe(3).Id, 1001);

  P.ClearLog();
  // Id 1 came with the library and not from CreateDevice, so no DestroyDevice follows and its
  // entry stays at index 0 for the next window.
  delete first;
  EXPECT_EQ(P.Log(), "DoneDevice 1;") << "a description is only marked free";
  EXPECT_EQ(D->Describe(0).Flags & DeviceInUse, 0);
  delete third;
  EXPECT_TRUE(D->Windows().empty());
}

TEST_F(Library, NewWindowAsksForDescriptionAndNick) {
  Ui.SelectAnswer = -1;
  // Loaded does not delete a window that gets no device: it lands on the bad list, and the pointer
  // can still be examined.
  auto* refused = Window("", "");
  EXPECT_EQ(Ui.Selects, 1);
  EXPECT_EQ(refused->GetDevices(), nullptr);
  EXPECT_TRUE(D->IsBadView(refused));

  Ui.SelectAnswer = 1;
  Ui.NickAnswer = false;
  // The nick is asked for before an instance is taken, so cancelling has nothing to give back.
  auto* cancelled = Window("", "");
  EXPECT_EQ(Ui.Nicks, 1);
  EXPECT_TRUE(D->Windows().empty()) << "no entry in the windows list";
  EXPECT_EQ(D->Describe(1).Flags & DeviceInUse, 0) << "no instance taken";

  Ui.NickAnswer = true;
  Ui.NickTyped = "Mine";
  auto* w = Window("", "");
  EXPECT_EQ(w->DeviceName, "Quiet");
  EXPECT_EQ(w->DeviceNick, "Mine");
  EXPECT_EQ(w->GetDeviceID(), 2);
  EXPECT_EQ(D->GetDeviceWindow("Mine"), w);
  EXPECT_FALSE(D->InUpdateList(w)) << "the description wants no updates";

  // The two failed windows are left to DeleteBads. After it their pointers serve only as addresses
  // to look up.
  D->DeleteBads();
  EXPECT_FALSE(D->IsBadView(cancelled));
  delete w;
}

TEST_F(Library, StateGoesToTheDeviceAndComesBack) {
  CDeviceWindow* w = Window("Probe", "one");
  w->SetDeviceState({"A=1", "B=2"});
  // The window has a device, so the lines are read back from the library and not from the window's
  // stored copy.
  EXPECT_EQ(w->GetDeviceState(), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_THROW(w->SetDeviceState({"reject"}), std::runtime_error);
  delete w;
}

TEST_F(Library, LanguageReachesTheCreatedInstancesOnly) {
  CDeviceWindow* a = Window("Probe", "a");
  CDeviceWindow* b = Window("Probe", "b");
  P.ClearLog();
  D->SetLanguageName("Russian");
  // Window a uses description 1 and b the created instance 1000. The model is told first, then the
  // instance.
  EXPECT_EQ(P.Log(), "SetLanguage;SetDeviceLanguage 1000;");
  P.ClearLog();
  D->SetLanguageName("Russian");
  EXPECT_EQ(P.Log(), "");
  delete b;
  delete a;
}

TEST_F(Library, SizeChangesReachTheWindowOfThatDevice) {
  CDeviceWindow* a = Window("Probe", "a");
  CDeviceWindow* b = Window("Quiet", "b");
  EXPECT_EQ(a->Width, 120) << "the library sized the window";
  // The callback names a device id: 2 is "Quiet", shown by b.
  EXPECT_TRUE(P.ChangeSize(2, 300, 50));
  EXPECT_EQ(b->Width, 300);
  EXPECT_EQ(b->Height, 50);
  EXPECT_EQ(a->Width, 120) << "another device leaves the bounds alone";
  delete b;
  delete a;
}

TEST_F(Library, ResourceListChangeDescribesTheDeviceAgain) {
  CDeviceWindow* a = Window("Probe", "a");
  // The probe's new resource stays unknown to the host until ListChanged makes it read device 1's
  // table again, which then grows from 3 to 4.
  P.AddResource();
  EXPECT_TRUE(P.ListChanged(1));
  EXPECT_EQ(D->Resources(0).size(), 4u);
  EXPECT_FALSE(P.ListChanged(77)) << "unknown device";
  delete a;
}

TEST(OutsideLibrary, MissingExportsAreListedInTableOrderAndTheModelIsNeverEnded) {
  struct {
    const char* File;
    std::vector<std::string> Missing;
  } cases[] = {{"ProbeModelLacksOne", {"SetSize"}},
               {"ProbeModelLacksThree", {"DoneModel", "GetState", "SetDeviceLanguage"}}};
  for (const auto& c : cases) {
    FakeOutsideUi ui;
    Probe p(ProbePath(c.File));
    p.ClearLog();
    {
      // The inner scope runs the destructor before the log is read, so a DoneModel sent to a
      // library that was never started would show up.
      CDevices d(core::AppContext(), nullptr, &ui);
      d.SetNameDLL(ProbePath(c.File));
      EXPECT_FALSE(d.GetReady());
      EXPECT_EQ(ui.NeedPath, ProbePath(c.File));
      EXPECT_EQ(ui.NeedNames, c.Missing) << c.File;
    }
    EXPECT_EQ(p.Log(), "") << "neither started nor ended: " << c.File;
  }
}

TEST(OutsideLibrary, AFileThatDoesNotLoadIsReported) {
  FakeOutsideUi ui;
  CDevices d(core::AppContext(), nullptr, &ui);
  d.SetNameDLL(ProbePath("NoSuchModel"));
  EXPECT_FALSE(d.GetReady());
  ASSERT_EQ(ui.Fatals.size(), 1u);
  EXPECT_EQ(ui.Fatals[0], "Can't load \"" + ProbePath("NoSuchModel") + "\"");
}

TEST(OutsideLibrary, CallbacksWithAnUnknownHostHandleDoNothing) {
  FakeOutsideUi ui;
  Probe p(ProbePath("ProbeModel"));
  CDevices d(core::AppContext(), nullptr, &ui);
  d.SetNameDLL(ProbePath("ProbeModel"));
  std::uint8_t b = 0;
  // Handles are numbers looked up by FromHandle, not pointers, so an unissued, a negative and a
  // zero handle can all be refused without touching memory.
  EXPECT_FALSE(p.Read(d.GetHostHandle() + 500, 1, 10, 0, &b, 1));
  EXPECT_FALSE(p.Read(-3, 1, 10, 0, &b, 1));
  EXPECT_FALSE(p.Write(0, 1, 10, 0, &b, 1));
}

}  // namespace
