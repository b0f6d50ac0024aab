/*
 * The tests load small desktops through ManagerFixture and check what the devices manager then
 * holds and what it told its surroundings. A test usually puts answers or stored lines into F.App,
 * Props or ExtraProps first, because F.Load consumes them while it creates the instances. Results
 * are read from the manager's lists and from the doubles, which record shown errors, message lines
 * and calls handed to the main thread. gtest builds a new fixture for each test, so those records
 * start afresh, while the library load count belongs to the process and is compared as a
 * difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/filescan.h"
#include "devicehost/library.h"
#include "devicehost/resourcetext.h"
#include "host_doubles.h"

using core::AddFileStamp;
using core::CFindData;
using core::CIniList;
using core::CSectionsList;
using core::CStringList;
using core::GetFindData;

namespace {

struct Manager : ::testing::Test {
  ManagerFixture F;
  CDevicesManager& M() { return *F.Manager; }
  // Walks the device's linked parameter list and compares names exactly, case included. An unknown
  // name gives null, and the tests dereference the result at once, so the name must be one the
  // plug-in declares.
  dev::CParameterData* Param(CDevice& d, const std::string& name) {
    for (dev::CParameterData* p = d.GetData()->Params; p; p = p->Next)
      if (name == p->Name) return p;
    return nullptr;
  }
};

TEST_F(Manager, ProcessorsAndDevicesToldApart) {
  // The counter is static and earlier tests in the same process have raised it, so only the growth
  // during this test is meaningful.
  const int loads = CPluginLibrary::LoadCount();
  const std::string cwd = fs::current_path().string();
  // The four lines cover a processor, two instances of one type and a type no library offers, so
  // sharing and failure show up in a single pass.
  F.Load({{"cpu", "TestCpu"}, {"port", "TestPort"}, {"port2", "TestPort"}, {"ghost", "NoSuchType"}});
  EXPECT_EQ(fs::current_path().string(), cwd);  // loading never moves the process's folder
  EXPECT_EQ(F.App.ProgressShown, 0);            // a short pass shows no progress window
  ASSERT_NE(M().GetProcessor("cpu"), nullptr);
  EXPECT_TRUE(M().GetProcessor("cpu")->IsProcessor());
  EXPECT_EQ(M().GetProcessor("port"), nullptr);
  ASSERT_NE(M().GetDevice("port"), nullptr);
  EXPECT_FALSE(M().GetDevice("port")->IsProcessor());
  // A processor is a device too: both lookups must return the same object, while GetProcessor
  // refuses a plain device.
  EXPECT_EQ(M().GetDevice("cpu"), M().GetProcessor("cpu"));
  // One library for all instances: the scan's probe and one load.
  EXPECT_EQ(CPluginLibrary::LoadCount() - loads, 2);
  EXPECT_EQ(M().GetLoadedLibrariesCount(), 1);
  // The unknown type drops out of the lists and is reported once, after the pass.
  EXPECT_EQ(M().Names.ToVector(), (std::vector<std::string>{"cpu", "port", "port2"}));
  EXPECT_EQ(M().Types.ToVector(), (std::vector<std::string>{"TestCpu", "TestPort", "TestPort"}));
  EXPECT_EQ(F.App.NotCreatedShown, 1);
  ASSERT_EQ(F.App.NotCreated.size(), 1u);
  EXPECT_EQ(F.App.NotCreated[0].First, "Not found");
  EXPECT_EQ(F.App.NotCreated[0].Second, "ghost");
  EXPECT_EQ(F.App.NotCreated[0].Third, "NoSuchType");
  // A type line comes before the nodes of its instances, so port and port2 stand under one
  // TestPort line instead of two.
  EXPECT_EQ(M().Processors.ToVector(), (std::vector<std::string>{"1<0>TestCpu", "32<1>cpu | cpu", "1<0>TestPort",
                                                                 "32<1>port | port", "32<1>port2 | port2"}));
  // The processor loaded becomes current.
  EXPECT_EQ(M().CurrentProcessor, "cpu");
  // A name that is taken by a processor creates nothing.
  EXPECT_FALSE(M().LoadDevice("cpu", "TestPort", "again", true));
  // A size of 1 also shows that the ghost entry left the list once it had been reported. The first
  // field now holds the library's path, because here the type was found and only the instance
  // failed.
  ASSERT_EQ(M().GetNotCreated().size(), 1u);
  EXPECT_EQ(M().GetNotCreated()[0].First, F.Folder.File("Devices/FixtureDevices.so"));
  EXPECT_EQ(M().GetNotCreated()[0].Second, "again");
  // Destroying one instance removes its node, and the type folder with its last instance.
  M().DestroyDevice("port");
  EXPECT_EQ(M().Processors.ToVector(),
            (std::vector<std::string>{"1<0>TestCpu", "32<1>cpu | cpu", "1<0>TestPort", "32<1>port2 | port2"}));
  M().DestroyDevice("port2");
  EXPECT_EQ(M().Processors.ToVector(), (std::vector<std::string>{"1<0>TestCpu", "32<1>cpu | cpu"}));
  M().DestroyAllDevices();
  // Counts cannot be negative, so a zero sum means that each of the three lists is empty.
  EXPECT_EQ(M().Names.Count() + M().Types.Count() + M().Nicks.Count(), 0);
}

TEST_F(Manager, ParametersRoundTrip) {
  // The lines must be in place before Load, which applies them to the new instance. The word
  // before the colon gives the value's type, and a dec value may be written in hex: 0x10 is read
  // as 16.
  F.App.EditedLines = {"Frequency | Processor frequency (mHz) flt: 0",
                       "Title | Title str: abcdefghijklmnopqrstuvwxyz",
                       "Count | Count dec: 0x10",
                       "Gain | Gain flt: 2.71828182845905",
                       "Enabled | Enabled bool: false",
                       "Image | Image str: pics/a.bmp"};
  F.Load({{"port", "TestPort"}});
  CDevice& d = *M().GetDevice("port");
  // A frequency of 0 is raised to 1e-300, so the period, its reciprocal, stays finite at 1e300
  // instead of becoming a division by zero.
  EXPECT_EQ(d.GetFrequency(), 1e-300);
  EXPECT_DOUBLE_EQ(d.GetPeriod(), 1e300);
  // Of the 26 letters given 15 remain, and the text is still terminated, as the string comparison
  // needs.
  EXPECT_STREQ(Param(d, "Title")->Buffer, "abcdefghijklmno");  // cut to the buffer
  EXPECT_EQ(Param(d, "Count")->Value, 16);
  EXPECT_DOUBLE_EQ(Param(d, "Gain")->Real.ToDouble(), 2.71828182845905);
  // Just the low byte carries the truth value here, so the other bits of Value are masked off
  // before the comparison.
  EXPECT_EQ(Param(d, "Enabled")->Value & 0xFF, 0);
  EXPECT_EQ(std::string(Param(d, "Image")->Buffer), F.Folder.Path + "/pics/a.bmp");
  // The stored lines read back what the plug-in holds, paths relative again.
  CIniList& props = M().GetProps();
  CStringList section;
  props.CopySectionData(props.GetSectionIndex("port"), section);
  // The lines are written from the values now held, not copied from the input: 0x10 comes back as
  // 16, the zero frequency as 1e-300 and the title in its cut form. UpdateAfterExecute appears
  // although no edited line named it.
  EXPECT_EQ(section.ToVector(),
            (std::vector<std::string>{"Frequency | Processor frequency (mHz) flt: 1e-300",
                                      "UpdateAfterExecute | Update windows of device after command execute bool: false",
                                      "Title | Title str: abcdefghijklmno", "Count | Count dec: 16",
                                      "Gain | Gain flt: 2.71828182845905", "Enabled | Enabled bool: false",
                                      "Image | Image str: pics/a.bmp"}));
  // A desktop with those lines gives a new instance the same values, extended real included.
  Extended80 gain = Param(d, "Gain")->Real;
  // A second fixture has its own manager, so nothing but the assigned Props can carry the values
  // over. They are assigned before Load for the same reason as the edited lines above.
  ManagerFixture again;
  again.Manager->Props.Assign(props);
  again.Load({{"port", "TestPort"}});
  CDevice& d2 = *again.Manager->GetDevice("port");
  // All ten bytes are compared because a comparison as double would hide a difference in the extra
  // low bits of the extended value.
  EXPECT_EQ(std::memcmp(Param(d2, "Gain")->Real.Bytes, gain.Bytes, 10), 0);
  EXPECT_EQ(Param(d2, "Count")->Value, 16);
  EXPECT_EQ(again.App.NotCreatedShown, 0);
}

TEST_F(Manager, SettingsTextsAndPowerOn) {
  // The section is named after the instance and is added before Load, so it is there when port is
  // created. Its two lines must come through the load unchanged and in order.
  F.Manager->ExtraProps.AddSection("port", new CStringList{"Mode=1", "Speed=2"}, true);
  F.Load({{"port", "TestPort"}, {"cpu", "TestCpu"}});
  CSectionsList& extra = M().GetExtraProps();
  const int s = extra.GetSectionIndex("port");
  ASSERT_GE(s, 0);
  EXPECT_EQ(extra.GetSectionData(s)->ToVector(), (std::vector<std::string>{"Mode=1", "Speed=2"}));
  CDevice& port = *M().GetDevice("port");
  EXPECT_TRUE(port.PowerOn());
  // Power-on leaves the clock four ticks in, whatever the frequency: at f ticks per unit of time
  // that is 4 / f.
  EXPECT_DOUBLE_EQ(port.Time, 4 / port.GetFrequency());
  int index = 0;
  CStringList failing{"fail"};
  // SetProps takes index by reference and moves it past the lines it has consumed, here from 0 to
  // 1. The consumed line makes the plug-in refuse the next power-on, which PowerOn must pass on as
  // false.
  port.SetProps(&failing, index);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(port.PowerOn());
}

TEST_F(Manager, TextsGoToTheMessagesPane) {
  F.Load({{"port", "TestPort"}});
  dev::ISendText* send = M().GetDevice("port")->GetData()->SendText;
  ASSERT_NE(send, nullptr);
  // The first argument selects the kind of line: 0 becomes a message, 1 a warning and 2 an error.
  send->SendText(0, "plain");
  send->SendText(1, "warning");
  send->SendText(2, "error");
  ASSERT_EQ(F.Messages.Lines.size(), 3u);
  EXPECT_EQ(F.Messages.Lines[0].Kind, mtMessage);
  EXPECT_EQ(F.Messages.Lines[1].Kind, mtWarning);
  EXPECT_EQ(F.Messages.Lines[2].Kind, mtError);
  EXPECT_EQ(F.Messages.Lines[2].Source, "port");
  // While the batch tester runs only errors pass, and they raise the device-error flag.
  F.App.Testing = true;
  send->SendText(0, "dropped");
  EXPECT_FALSE(F.App.DeviceError);
  send->SendText(2, "kept");
  EXPECT_TRUE(F.App.DeviceError);
  // Three lines were there before and the kept error makes four; the dropped text would have made
  // five.
  EXPECT_EQ(F.Messages.Lines.size(), 4u);
  // From the simulation worker the text is handed to the main thread.
  F.App.Testing = false;
  // Testing had to be switched off first, since a warning would be dropped while it is on. The
  // single Execute also shows that the earlier sends, made while nothing was running, went to the
  // pane directly.
  F.Debugger.Tree.Running = true;
  send->SendText(1, "from the worker");
  EXPECT_EQ(F.Debugger.Tree.Executes, 1);
  EXPECT_EQ(F.Messages.Lines.back().Text, "from the worker");
}

TEST_F(Manager, ResourcesMemoriesAndDefaultRanges) {
  F.Load({{"cpu", "TestCpu"}, {"port", "TestPort"}});
  CDevice& cpu = *M().GetDevice("cpu");
  CDevice& port = *M().GetDevice("port");
  int width = 0;
  // The text returned is the default range and width receives the bits per word. The lower-case
  // name finds RAM, so the lookup ignores case.
  EXPECT_EQ(port.GetResDefWordSize("ram", width), "0 .. 15");
  EXPECT_EQ(width, 8);
  EXPECT_EQ(port.GetResDefWordSize("B", width), ".0");
  EXPECT_EQ(port.GetResDefWordSize("R", width), "0");
  EXPECT_EQ(width, 16);
  // The manager's version takes the device as a link writes it, with a leading dollar sign. An
  // unknown device is no error and yields the plain default 0.
  EXPECT_EQ(M().GetDefWordSize("$port", "RAM", width), "0 .. 15");
  EXPECT_EQ(M().GetDefWordSize("nobody", "x", width), "0");
  // The start value 5 is no expected answer, so the -1 below proves that a failed lookup writes
  // the index as well.
  int index = 5;
  EXPECT_EQ(port.GetMemory("%DefaultCodeMemory", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(cpu.GetMemory("%DefaultCodeMemory", &index), cpu.GetResource("RAM"));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(cpu.GetMemory("%DefaultStackMemory", &index), cpu.GetResource("STACK"));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(cpu.GetIPRegister(), cpu.GetResource("PC"));
  EXPECT_EQ(cpu.GetSPRegister(), cpu.GetResource("SP"));
  cpu.SetIP(0, 0x12345);
  // Segment starts at 9 so that the 0 expected below can come only from GetIP writing it.
  std::uint32_t segment = 9, value = 0;
  cpu.GetIP(segment, value);
  EXPECT_EQ(segment, 0u);
  EXPECT_EQ(value, 0x2345u);  // masked to the register's 16 bits
  // Both calls give the same record, yet each successful call is matched by its own Release below.
  cpu::CMemoryData* a = cpu.GetMemoryWithOfs("RAM");
  cpu::CMemoryData* b = cpu.GetMemoryWithOfs("RAM");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Destroy, static_cast<cpu::IMemoryDestroy*>(&cpu));
  a->Memory->Release();
  b->Memory->Release();
  EXPECT_EQ(cpu.GetMemoryWithOfs("NOSUCH"), nullptr);
  CStringList list;
  port.GetResourcesList(0xFFFFFFFF, dev::ResourcePin, list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"RAM", "R", "F", "B"}));
  // The list still holds the four names from the call before. Expecting R alone shows that filling
  // a list replaces its contents instead of appending.
  port.GetRegistersList(0xFFFFFFFF, 0, list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"R"}));
  EXPECT_EQ(port.GetResourceCount(0), 2);
  // Resource texts of link ends with the defaults of the named resource.
  std::string name, w1, b1, w2, b2;
  EXPECT_EQ(StringToResource("$port.RAM[2 .. 5]", name, w1, b1, w2, b2, &M()), "$port");
  // The outputs are first word, first bit, last word and last bit. No bits were named, so they
  // span the whole 8-bit word: word 2 bit 0 to word 5 bit 7.
  EXPECT_EQ(name + " " + w1 + " " + b1 + " " + w2 + " " + b2, "RAM 2 0 5 7");
  EXPECT_EQ(StringToResource("$port.P0.3", name, w1, b1, w2, b2, &M()), "$port");
  // A single bit is a range whose ends coincide: word 0 bit 3 to word 0 bit 3.
  EXPECT_EQ(name + " " + w1 + " " + b1 + " " + w2 + " " + b2, "P0 0 3 0 3");
  // The way back drops a range that equals the resource's default, here words 0 to 15 with bits 0
  // to 7, and writes out a narrower one.
  EXPECT_EQ(ResourceToString("$port", "RAM", "0", "0", "15", "7", &M()), "$port.RAM");
  EXPECT_EQ(ResourceToString("$port", "RAM", "2", "0", "5", "7", &M()), "$port.RAM[2 .. 5]");
}

TEST_F(Manager, BeforeExecuteInstalledOnce) {
  F.Load({{"cpu", "TestCpu"}});
  CDevice& cpu = *M().GetDevice("cpu");
  // Switching on twice and off once must end with no handler. If the second call saved the handler
  // already installed as the previous one, switching off would restore it instead of null.
  cpu.SetUpdateAfterExecute(true);
  cpu.SetUpdateAfterExecute(true);
  EXPECT_NE(cpu.GetProcessorData()->BeforeExecute, nullptr);
  cpu.SetUpdateAfterExecute(false);
  EXPECT_EQ(cpu.GetProcessorData()->BeforeExecute, nullptr);
  EXPECT_FALSE(cpu.GetProcessorData()->BeforeExecute != nullptr);
  F.Debugger.Loaded = true;
  cpu.SetUpdateAfterExecute(true);
  // One build is expected over all four switches, so those made before Loaded was set do not
  // count.
  EXPECT_EQ(F.Debugger.Tree.Builds, 1);
}

TEST_F(Manager, LoadNotificationsAndViewsNotLoaded) {
  F.Load({{"port", "TestPort"}});
  int calls = 0;
  // The value 1 is neither null nor a device and is never dereferenced; it only shows whether the
  // callback has written to seen.
  CDevice* seen = reinterpret_cast<CDevice*>(1);
  // The device already exists, so the callback runs inside AddLoadNotify itself. The processor
  // argument is null because port is not a processor.
  M().AddLoadNotify("port", [&](CDevice* d, CProcessorBase* p) {
    ++calls;
    seen = d;
    EXPECT_EQ(p, nullptr);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, M().GetDevice("port"));
  // Nothing is called yet: the callback waits until LoadDevice creates an instance of that name.
  // The three texts describe the view for the report, should the device never come.
  M().AddLoadNotify("later", [&](CDevice* d, CProcessorBase*) { seen = d; }, {"Later view", "CMemoryView", "later"});
  EXPECT_TRUE(M().LoadDevice("later", "TestPlain", "later", true));
  EXPECT_EQ(seen, M().GetDevice("later"));
  M().AddLoadNotify("never", [&](CDevice* d, CProcessorBase*) { seen = d; }, {"Lost view", "CPinView", "never"});
  // Clean ends the waiting: the callback left over is called with a null device and its view goes
  // into the not-loaded list. Later view is absent there because its device arrived.
  M().Clean();
  EXPECT_EQ(seen, nullptr);
  ASSERT_EQ(M().GetNotLoaded().size(), 1u);
  EXPECT_EQ(M().GetNotLoaded()[0].First, "Lost view");
  M().ShowInitErrorsIfNeed();
  EXPECT_EQ(F.App.NotLoadedShown, 1);
  EXPECT_TRUE(M().GetNotLoaded().empty());
}

TEST_F(Manager, LibraryThatFailsToLoadIsReportedWithItsPath) {
  // A cached library whose file is no library at all.
  F.Folder.Write("Devices/Bad.so", "not an ELF file");
  CFindData data;
  ASSERT_TRUE(GetFindData(F.Folder.File("Devices/Bad.so"), data));
  CSectionsList cache;
  auto* lines = new CStringList;
  // The stamp lines come before the type names. The stamp is taken from the file just written, so
  // the cached entry matches it and BadType is known although the library cannot be opened.
  AddFileStamp(*lines, data);
  lines->Add("BadType");
  cache.AddSection("Bad.so", lines, true);
  cache.SaveToFile(F.Folder.File("Devices/Devices.lst"));
  F.App.RetryAnswers = 1;
  F.Load({{"bad", "BadType"}, {"bad2", "BadType"}});
  ASSERT_EQ(F.App.RetryTexts.size(), 2u);  // the first try and one retry; the second instance fails at once
  EXPECT_NE(F.App.RetryTexts[0].find(F.Folder.File("Devices/Bad.so")), std::string::npos);
  EXPECT_NE(F.App.RetryTexts[0].find(": "), std::string::npos);
  // Both instances are reported, although the user was asked about the library only for the first.
  ASSERT_EQ(F.App.NotCreated.size(), 2u);
  EXPECT_EQ(F.App.NotCreated[1].Second, "bad2");
}

TEST_F(Manager, CurrentProcessorAndDevice) {
  F.Load({{"cpu1", "TestCpu"}, {"cpu2", "TestCpu"}, {"port", "TestPort"}});
  int changes = 0;
  // The handler is attached after loading, so changes made by the load itself are not counted.
  M().OnCurrentChanged = [&] { ++changes; };
  const std::string first = M().CurrentProcessor;
  M().SetCurrentDevice("port");
  EXPECT_EQ(M().CurrentDevice, "port");
  EXPECT_EQ(M().CurrentProcessor, first);
  EXPECT_EQ(changes, 1);
  // Choosing a device that is a processor moves the current processor too, unlike the choice of
  // port above.
  M().SetCurrentDevice("cpu1");
  EXPECT_EQ(M().CurrentProcessor, "cpu1");
  EXPECT_EQ(M().GetActiveProcessor(), M().GetProcessor("cpu1"));
  // Deleting the current processor makes the other one current.
  M().DeleteDevice("cpu1");
  EXPECT_EQ(M().CurrentProcessor, "cpu2");
  // Deleting the last one leaves none and makes the newest device current.
  M().CurrentDevice.clear();
  // CurrentDevice is empty at this point, so the deletion has to pick a device itself, and port is
  // the only instance left.
  M().DeleteDevice("cpu2");
  EXPECT_EQ(M().CurrentProcessor, "");
  EXPECT_EQ(M().CurrentDevice, "port");
  // A current processor naming nothing falls back to the active one (none now).
  M().CurrentProcessor = "gone";
  M().ActivateProcessor();
  EXPECT_EQ(M().CurrentProcessor, "");
  // The same root does nothing; a new one unloads everything.
  M().SetRoot("Devices");
  EXPECT_NE(M().GetDevice("port"), nullptr);
  M().SetRoot("Elsewhere");
  EXPECT_EQ(M().GetDevice("port"), nullptr);
  EXPECT_EQ(M().Names.Count(), 0);
}

TEST_F(Manager, AddDeviceAsksForTheName) {
  F.Load({});
  F.App.EnteredName = "kbd";
  EXPECT_EQ(M().AddDevice("TestPlain"), "kbd");
  EXPECT_EQ(M().CurrentDevice, "kbd");
  F.App.EnteredName.clear();
  // An empty answer to the name question creates nothing, and the empty result tells the caller
  // so.
  EXPECT_EQ(M().AddDevice("TestPlain"), "");
  CStringList help;
  M().GetHelpIndexes(help);
  ASSERT_EQ(help.Count(), 1);
  EXPECT_EQ(help.Get(0), F.Folder.File("Devices/Help/Test.idx"));
  // The menu's device commands reach the dialogs of the named device only.
  EXPECT_TRUE(M().DeviceProperties("kbd"));
  EXPECT_FALSE(M().DeviceProperties("nobody"));
  EXPECT_EQ(F.App.PropertiesShown, 1);
  EXPECT_TRUE(M().DeviceParameters("kbd"));
  EXPECT_TRUE(M().GetDevice("kbd")->GetHasProperties() == false);
}

}  // namespace

namespace {

struct Commands : ::testing::Test {
  ManagerFixture F;
};

TEST_F(Commands, SingleProcessorSetUpAndPowerOn) {
  F.Load({{"port", "TestPort"}});
  int changed = 0;
  F.Manager->OnProcessorsChanged = [&] { ++changed; };
  // Choosing a single processor clears the desktop first, so port goes, and the type name serves
  // as both name and nick. Listeners hear of the whole exchange once.
  F.Manager->SetProcessor("TestCpu");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(F.Manager->GetDevice("port"), nullptr);
  ASSERT_NE(F.Manager->GetProcessor("TestCpu"), nullptr);
  EXPECT_EQ(F.Manager->Nicks.ToVector(), (std::vector<std::string>{"TestCpu"}));
  EXPECT_TRUE(F.Manager->LoadDevice("plain", "TestPlain", "plain", true));
  CDevice& plain = *F.Manager->GetDevice("plain");
  // The 99 is a value power-on must overwrite; afterwards the count is 4, the same four ticks that
  // PowerOn leaves in Time.
  plain.SetTackts(99);
  F.Manager->DevicesPowerOn();
  EXPECT_EQ(plain.GetTackts(), 4u);
}

TEST_F(Commands, PrepareFollowsWhetherTheDestinationSteps) {
  F.Load({{"port", "TestPort"}, {"plain", "TestPlain"}});
  F.Manager->Links.Add("$port.R -?> $plain.R");
  CDevice& plain = *F.Manager->GetDevice("plain");
  // The link is found at its destination, plain, not at the source. The reference is kept across
  // the Prepare calls below, which change the link in place.
  CLinks::CLink& link = plain.GetPolledLinks().Items().at(0);
  EXPECT_NE(link.State & CLinks::StateImmediate, 0u);
  // A destination that steps copies on its steps, not at the source's write.
  plain.SetUpdateAfterExecute(true);
  EXPECT_TRUE(plain.GetExecutable());
  // Switching the update mode changes whether the device steps, and Prepare then carries that over
  // to its links. StateAfterCopy is checked along with State, so that both agree on the mode.
  plain.Prepare();
  EXPECT_EQ(link.State & CLinks::StateImmediate, 0u);
  EXPECT_EQ(link.StateAfterCopy & CLinks::StateImmediate, 0u);
  plain.SetUpdateAfterExecute(false);
  plain.Prepare();
  EXPECT_NE(link.StateAfterCopy & CLinks::StateImmediate, 0u);
}

}  // namespace
