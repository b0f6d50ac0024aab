/*
 * Runs CDevicesManager's search for device libraries and platforms over a temporary program folder
 * and checks the resulting tree lines and cache files. Build configures a new manager and calls
 * BuildDevicesList, which fills Tree and leaves Devices.lst and Platforms.lst on disk. These files
 * outlive the manager, so a second Build within a test starts from the earlier cache, while the
 * next test gets a fresh folder.
 */
#include <gtest/gtest.h>

#include "core/filescan.h"
#include "devicehost/library.h"
#include "host_doubles.h"

using core::AddFileStamp;
using core::CFindData;
using core::CSectionsList;
using core::CStringList;
using core::GetFindData;

namespace {

// Reads the file as it is now, so call it after Touch, not before. A missing file fails the test
// but does not stop it.
std::string Stamp(const std::string& file) {
  CFindData data;
  EXPECT_TRUE(GetFindData(file, data));
  CStringList lines;
  AddFileStamp(lines, data);
  return lines.GetText();
}

struct Discovery : ::testing::Test {
  // Folder comes first so that the program path points at the temporary folder before a manager
  // exists, and the folder is removed after the manager is gone (members end in reverse order).
  TempProgramFolder Folder;
  FakeApplication App;
  std::unique_ptr<CDevicesManager> Manager;

  void Build(const std::string& language = "English") {
    Manager = std::make_unique<CDevicesManager>(core::AppContext(), &App);
    Manager->Loading = true;
    Manager->SetRoot("Devices");
    Manager->SetLanguage(language);
    Manager->SetPlatformsDir("Platforms");
    Manager->Loading = false;
    Manager->BuildDevicesList();
  }
  std::vector<std::string> TreeLines() { return Manager->Tree.ToVector(); }
};

TEST_F(Discovery, CacheTextOfOneLibrary) {
  Folder.CopyFixture("FixtureDevices.so", "Devices/FixtureDevices.so");
  Build();
  const std::string expected = "1\r\nFixtureDevices.so\r\n4\r\n10\r\n" +
                               Stamp(Folder.File("Devices/FixtureDevices.so")) + "TestCpu\r\nTestPort\r\nTestPlain\r\n";
  EXPECT_EQ(Folder.Read("Devices/Devices.lst"), expected);
  // A library in the root itself: type nodes at level 0, no folder node.
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"32<0>TestCpu | TestCpu", "32<0>TestPlain | TestPlain",
                                                   "32<0>TestPort | TestPort"}));
  ASSERT_NE(Manager->GetTypeLibrary("TestPort"), nullptr);
  EXPECT_EQ(*Manager->GetTypeLibrary("TestPort"), "Devices/FixtureDevices.so");
}

TEST_F(Discovery, FoldersByPriorityAndLanguage) {
  Folder.DeviceFolder("Devices/Zeta", 0, "Zeta parts");
  Folder.CopyFixture("FixtureDevices.so", "Devices/Zeta/A.so");
  Folder.DeviceFolder("Devices/Alpha", 1, "Alpha parts");
  Folder.CopyFixture("FixtureEmpty.so", "Devices/Alpha/E.so");
  // Priority but no English caption: left out with its libraries.
  Folder.Write("Devices/Hidden/Priority.dsc", "2\r\n");
  Folder.Write("Devices/Hidden/Russian.dsc", "Скрытые\r\n");
  Folder.CopyFixture("FixtureDis.so", "Devices/Hidden/H.so");
  // A priority that is not a number does not stop the scan.
  Folder.Write("Devices/Odd/Priority.dsc", "high\r\n");
  Folder.Write("Devices/Odd/English.dsc", "Odd parts\r\n");
  Build();
  const auto lines = TreeLines();
  ASSERT_EQ(lines.size(), 6u);
  // The top byte is the priority plus one. "high" counts as priority 0 and gives 1 << 24, so Odd
  // stands with Zeta and ahead of Alpha, whose priority 1 gives 2 << 24.
  EXPECT_EQ(lines[0], std::to_string((1u << 24) | 2049) + "<0>Odd parts | Devices/Odd/");
  EXPECT_EQ(lines[1], std::to_string((1u << 24) | 2049) + "<0>Zeta parts | Devices/Zeta/");
  EXPECT_EQ(lines[2], "32<1>TestCpu | TestCpu");
  EXPECT_EQ(lines[5], std::to_string((2u << 24) | 2049) + "<0>Alpha parts | Devices/Alpha/");
  // The library without the factory export is cached with its stamp and no types.
  CSectionsList cache;
  cache.LoadFromFile(Folder.File("Devices/Devices.lst"));
  const int e = cache.GetSectionIndexIC("Alpha/E.so");
  ASSERT_GE(e, 0);
  EXPECT_EQ(cache.GetSectionData(e)->Count(), 4);
  EXPECT_LT(cache.GetSectionIndexIC("Hidden/H.so"), 0);

  // After switching to Russian the hidden folder's caption exists; the next build takes it in.
  Manager->SetLanguage("Russian");
  Manager->BuildDevicesList();
  const auto russian = TreeLines();
  ASSERT_EQ(russian.size(), 1u);  // only Hidden has a Russian caption
  // Priority 2 gives 3 << 24. H.so is a disassembler library and adds no type nodes below the
  // folder.
  EXPECT_EQ(russian[0], std::to_string((3u << 24) | 2049) + "<0>Скрытые | Devices/Hidden/");
}

TEST_F(Discovery, RescanLoadsOnlyChangedLibraries) {
  Folder.CopyFixture("FixtureDevices.so", "Devices/A.so");
  Folder.CopyFixture("FixtureDevices.so", "Devices/B.so");
  Build();
  const std::string first = Folder.Read("Devices/Devices.lst");
  int loads = CPluginLibrary::LoadCount();
  Manager->BuildDevicesList();
  EXPECT_EQ(CPluginLibrary::LoadCount(), loads);
  EXPECT_EQ(Folder.Read("Devices/Devices.lst"), first);
  // A new manager reads the cache from disk: still nothing to load.
  Build();
  EXPECT_EQ(CPluginLibrary::LoadCount(), loads);
  // Moves the write time only; size and content stay, so the time alone must make the cached stamp
  // stale.
  Folder.Touch("Devices/B.so", 100);
  Manager->BuildDevicesList();
  EXPECT_EQ(CPluginLibrary::LoadCount(), loads + 1);
  CSectionsList cache;
  cache.LoadFromFile(Folder.File("Devices/Devices.lst"));
  EXPECT_EQ(cache.GetSectionData(cache.GetSectionIndexIC("B.so"))->Get(0) + "\r\n" +
                cache.GetSectionData(cache.GetSectionIndexIC("B.so"))->Get(1) + "\r\n" +
                cache.GetSectionData(cache.GetSectionIndexIC("B.so"))->Get(2) + "\r\n" +
                cache.GetSectionData(cache.GetSectionIndexIC("B.so"))->Get(3) + "\r\n",
            Stamp(Folder.File("Devices/B.so")));
}

TEST_F(Discovery, CacheTextOfOnePlatform) {
  Folder.CopyFixture("FixtureDevices.so", "Devices/FixtureDevices.so");
  Folder.Write("Platforms/English/Kit/platform.ini",
               "[Describe]\r\nName = Starter kit\r\nTypes = TestCpu, NoSuchCpu\r\n");
  Build();
  EXPECT_EQ(Folder.Read("Platforms/English/Platforms.lst"),
            "1\r\nKit\r\n4\r\n10\r\n" + Stamp(Folder.File("Platforms/English/Kit/platform.ini")) +
                "Starter kit\r\nTestCpu\r\nNoSuchCpu\r\n");
}

TEST_F(Discovery, PlatformsServeKnownTypes) {
  Folder.CopyFixture("FixtureDevices.so", "Devices/FixtureDevices.so");
  Folder.Write("Platforms/English/Kit/platform.ini",
               "[Describe]\r\nName = Starter kit\r\nTypes = TestCpu, NoSuchCpu\r\n[Tools]\r\nx = y\r\n");
  Folder.Write("Platforms/English/Bare/platform.ini", "[Other]\r\nName = ignored\r\n");
  // Without a Name entry the platform goes by its folder name, Two.
  Folder.Write("Platforms/English/Two/platform.ini", "[Describe]\r\nTypes = TestCpu, TestPort\r\n");
  Build();
  CStringList platforms;
  Manager->GetPlatforms(platforms, "TestCpu");
  std::vector<std::string> names = platforms.ToVector();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Starter kit", "Two"}));
  // The same list is passed again and only Two may remain, so the call has to replace the earlier
  // content.
  Manager->GetPlatforms(platforms, "TestPort");
  EXPECT_EQ(platforms.ToVector(), (std::vector<std::string>{"Two"}));
  EXPECT_EQ(Manager->GetPlatformPath("TestCpu", "Starter kit"), "Platforms/English/Kit");
  EXPECT_EQ(Manager->GetPlatformPath("TestCpu", "Bare"), "");
  CSectionsList cache;
  cache.LoadFromFile(Folder.File("Platforms/English/Platforms.lst"));
  const int bare = cache.GetSectionIndexIC("Bare");
  ASSERT_GE(bare, 0);
  // Without a [Describe] section the platform is still cached: four stamp lines plus the folder
  // name, but no types. That is why GetPlatformPath finds nothing for it above.
  EXPECT_EQ(cache.GetSectionData(bare)->Count(), 5);
  EXPECT_EQ(cache.GetSectionData(bare)->Get(4), "Bare");
  const int kit = cache.GetSectionIndexIC("Kit");
  EXPECT_EQ(cache.GetSectionData(kit)->Get(4), "Starter kit");
  EXPECT_EQ(cache.GetSectionData(kit)->Get(6), "NoSuchCpu");
}

}  // namespace
