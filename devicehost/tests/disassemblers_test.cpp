/*
 * Checks how CDisAssemblers finds disassembler plug-ins and hands out their objects, using real
 * shared libraries copied into a temporary program folder. SetRoot scans and records each
 * library's stamp and the names it offers in DisAssemblers.lst; GetDisAssembler then looks a name
 * up and creates or shares an object. Differences of CPluginLibrary::LoadCount show whether the
 * list or the library itself was used, so the base count is taken right before the step under
 * test.
 */
#include <gtest/gtest.h>

#include "core/filescan.h"
#include "devicehost/disassemblers.h"
#include "devicehost/library.h"
#include "host_doubles.h"

using core::AddFileStamp;
using core::CFindData;
using core::CSectionsList;
using core::CStringList;
using core::GetFindData;

namespace {

TEST(DisAssemblers, CachesScansAndCreatesOnce) {
  TempProgramFolder folder;
  folder.CopyFixture("FixtureDis.so", "Dis/One/Same.so");
  folder.CopyFixture("FixtureDis.so", "Dis/Two/Same.so");
  folder.CopyFixture("FixtureEmpty.so", "Dis/Empty.so");
  folder.Touch("Dis/Two/Same.so", 10);  // the two copies differ in their stamps
  CDisAssemblers host{core::AppContext()};
  int loads = CPluginLibrary::LoadCount();
  host.SetRoot("Dis");
  EXPECT_EQ(CPluginLibrary::LoadCount() - loads, 3);
  // Two libraries of one file name share a section; the empty one has its stamp only.
  CSectionsList cache;
  cache.LoadFromFile(folder.File("Dis/DisAssemblers.lst"));
  ASSERT_EQ(cache.SectionsCount(), 2);
  // Six lines are the four stamp lines plus TestCpu and OtherCpu, so the shared section holds the
  // data of one copy, not of both. The lookup ignores case: "same.so" finds "Same.so".
  EXPECT_EQ(cache.GetSectionData(cache.GetSectionIndexIC("same.so"))->Count(), 6);
  EXPECT_EQ(cache.GetSectionData(cache.GetSectionIndexIC("Empty.so"))->Count(), 4);

  loads = CPluginLibrary::LoadCount();
  dis::CDisAssemblerData* a = host.GetDisAssembler("TestCpu");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CPluginLibrary::LoadCount() - loads, 1);
  EXPECT_EQ(a->Destroy, &host);
  dis::CDisAssemblerData* b = host.GetDisAssembler("TestCpu");
  EXPECT_EQ(a, b);  // one more reference, no new object
  const unsigned char code[] = {0x3C};
  unsigned address = 10;
  EXPECT_STREQ(a->DisAssembler->Disassemble(0, &address, code), "db 3C");
  EXPECT_EQ(address, 11u);
  EXPECT_EQ(host.GetDisAssembler("testcpu"), nullptr);  // names differ in case
  EXPECT_EQ(host.GetDisAssembler("Unknown"), nullptr);
  // The plug-in reports the end of the object; the next request makes a new one.
  b->DisAssembler->Release();
  // Two requests gave two references to one object, so it takes both releases to end it.
  a->DisAssembler->Release();
  dis::CDisAssemblerData* c = host.GetDisAssembler("TestCpu");
  ASSERT_NE(c, nullptr);
  c->DisAssembler->Release();

  // The same root scans once.
  loads = CPluginLibrary::LoadCount();
  host.SetRoot("Dis");
  EXPECT_EQ(CPluginLibrary::LoadCount(), loads);
}

TEST(DisAssemblers, RescanLoadsOnlyTouchedLibraries) {
  TempProgramFolder folder;
  folder.CopyFixture("FixtureDis.so", "Dis/A.so");
  folder.CopyFixture("FixtureEmpty.so", "Dis/Empty.so");
  CDisAssemblers first{core::AppContext()};
  first.SetRoot("Dis");
  CFindData a, e;
  ASSERT_TRUE(GetFindData(folder.File("Dis/A.so"), a));
  ASSERT_TRUE(GetFindData(folder.File("Dis/Empty.so"), e));
  CStringList stampA, stampE;
  AddFileStamp(stampA, a);
  AddFileStamp(stampE, e);
  EXPECT_EQ(folder.Read("Dis/DisAssemblers.lst"), "2\r\nA.so\r\n7\r\n12\r\nEmpty.so\r\n13\r\n16\r\n" +
                                                      stampA.GetText() + "TestCpu\r\nOtherCpu\r\n" + stampE.GetText());
  int loads = CPluginLibrary::LoadCount();
  CDisAssemblers second{core::AppContext()};
  second.SetRoot("Dis");
  EXPECT_EQ(CPluginLibrary::LoadCount(), loads);
  EXPECT_NE(second.GetDisAssembler("OtherCpu"), nullptr);
  // Counted anew, because the request for OtherCpu may itself load the plug-in.
  loads = CPluginLibrary::LoadCount();
  folder.Touch("Dis/Empty.so", 50);
  CDisAssemblers third{core::AppContext()};
  third.SetRoot("Dis");
  EXPECT_EQ(CPluginLibrary::LoadCount() - loads, 1);
}

// Two contexts side by side: each host scans and caches the plug-ins beside its own program.
TEST(DisAssemblers, TwoContextsScanTheirOwnFolders) {
  TempProgramFolder a, b;
  a.CopyFixture("FixtureDis.so", "Dis/A.so");
  b.CopyFixture("FixtureEmpty.so", "Dis/Empty.so");
  core::CAppContext one, two;
  one.ExePath = a.Path;
  two.ExePath = b.Path;
  CDisAssemblers first{one}, second{two};
  first.SetRoot("Dis");
  second.SetRoot("Dis");
  dis::CDisAssemblerData* found = first.GetDisAssembler("TestCpu");
  ASSERT_NE(found, nullptr);
  found->DisAssembler->Release();
  // The folder of b holds only the empty library, so finding TestCpu here would mean that the
  // hosts share their lists.
  EXPECT_EQ(second.GetDisAssembler("TestCpu"), nullptr);
  EXPECT_NE(a.Read("Dis/DisAssemblers.lst").find("A.so"), std::string::npos);
  EXPECT_EQ(a.Read("Dis/DisAssemblers.lst").find("Empty.so"), std::string::npos);
  EXPECT_NE(b.Read("Dis/DisAssemblers.lst").find("Empty.so"), std::string::npos);
  EXPECT_EQ(b.Read("Dis/DisAssemblers.lst").find("A.so"), std::string::npos);
}

}  // namespace
