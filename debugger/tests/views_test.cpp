// What the views see of the engine: instruction-pointer handlers and their redraw flags,
// active controls, the refresh at a stop (not after a reset), the batch tester's timed wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/stringlist.h"
#include "engine_doubles.h"

using core::CStringList;
using core::CStrings;

namespace {

class FakeView final : public IHostedView {
 public:
  explicit FakeView(std::string className) : Class(std::move(className)) {}
  std::string Class;
  bool Redraw = true;
  std::string GetWindowCaption() override { return Class; }
  std::string GetClassName() override { return Class; }
  bool GetCustom() override { return false; }
  bool GetRedraw() override { return Redraw; }
  void SetRedraw(bool value) override { Redraw = value; }
  void GetProps(CStrings&) override {}
  void RefreshProperties() override {}
  void Draw() override {}
  void Done() override {}
  void DoDone() override {}
  void Init() override {}
  void SetManager(CDevicesManager*) override {}
};

struct Views : ::testing::Test {
  EngineDesktop D;
  void SetUp() override {
    D.Load({{"A", "Toy"}}, "A");
    D.Poke("A", "Code", 0, {0x00, 0x00, 0x03, 0x00});  // NOP; JMP 0
  }
  CProcessor& A() { return D.Cpu("A"); }
};

TEST_F(Views, IPHandlersSeeEveryNewPositionAndAndTheirRedrawFlags) {
  FakeView source("CSrcView"), other("CMemView");
  std::vector<unsigned> shown;
  bool answer = true;
  EXPECT_TRUE(A().AddIPHandler(&source, nullptr, [&](dev::CResourceData* code, unsigned, unsigned address) {
    EXPECT_EQ(code, A().GetCodeMemory());
    shown.push_back(address);
    return answer;
  }));
  EXPECT_EQ(shown, (std::vector<unsigned>{0}));
  int hidden = 0;
  A().AddIPHandler(
      &other, [&](dev::CResourceData*, unsigned, unsigned) { ++hidden; },
      [](dev::CResourceData*, unsigned, unsigned) { return true; });
  A().UpdateIPHandlersIfNeed();  // nothing moved
  EXPECT_EQ(shown.size(), 1u);
  D.Tree().Trace();
  D.Tree().WaitForStop();  // the stop notice refreshes all views
  EXPECT_EQ(shown.back(), 2u);
  answer = false;
  A().SetIP(0, 0);
  A().UpdateIPHandlersIfNeed();
  EXPECT_EQ(shown.back(), 0u);
  EXPECT_FALSE(source.Redraw);  // ANDed with the handler's answer
  EXPECT_TRUE(other.Redraw);
  A().HideIPSelections();
  EXPECT_EQ(hidden, 1);
  A().RemoveIPHandler(&source);
  A().SetIP(0, 2);
  const std::size_t n = shown.size();
  A().UpdateIPHandlersIfNeed();
  EXPECT_EQ(shown.size(), n);
  EXPECT_GE(D.Companion("A").IPChanges, 3);
}

TEST_F(Views, ActiveControlsAndTheDisassemblyView) {
  FakeView src("CSrcView"), dis("CDisAsmView");
  auto at = [](unsigned where) {
    return [where](dev::CResourceData**, unsigned* segment, unsigned* address) {
      *segment = 0;
      *address = where;
      return true;
    };
  };
  unsigned segment = 9, address = 9;
  EXPECT_FALSE(A().GetCurrentIP(&segment, &address));
  A().SetActiveControl(&src, at(4), true);
  A().SetActiveControl(&dis, at(6), false);
  EXPECT_FALSE(A().GetActiveIsSource());
  EXPECT_EQ(A().GetActiveView(), &dis);
  ASSERT_TRUE(A().GetCurrentIP(&segment, &address));
  EXPECT_EQ(address, 6u);
  A().SetActiveControl(&src, at(8), true);  // back to the front; its first callback stays
  ASSERT_TRUE(A().GetCurrentIP(&segment, &address));
  EXPECT_EQ(address, 4u);
  EXPECT_TRUE(A().GetActiveIsSource());
  A().SetSource(&dis, true);  // not the front one
  A().SetSource(&src, false);
  EXPECT_FALSE(A().GetActiveIsSource());
  EXPECT_FALSE(A().GetSourceMode());
  A().SetSource(&src, true);
  EXPECT_TRUE(A().GetSourceMode());  // the tracer's line information is on

  EXPECT_EQ(A().GetDisAsmView(), nullptr);
  A().AddView(&src);
  A().AddView(&dis);
  EXPECT_EQ(A().GetDisAsmView(), &dis);
  A().DelView(&dis);
  A().DelView(&src);
  unsigned length = 3;
  EXPECT_EQ(A().GetEmptyText(&length), "");
  EXPECT_EQ(length, 4u);
}

TEST_F(Views, ResetDoesNotRefreshTheViewsAtItsStop) {
  int refreshes = 0;
  A().AddIPHandler(nullptr, nullptr, [&](dev::CResourceData*, unsigned, unsigned) {
    ++refreshes;
    return true;
  });
  refreshes = 0;
  D.Tree().Run();
  D.Tree().Stop();
  D.Tree().WaitForStop();
  EXPECT_EQ(refreshes, 1);
  D.Tree().Run();
  EXPECT_TRUE(D.Tree().Reset());
  EXPECT_FALSE(D.Tree().GetRunning());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(D.Debugger.ReadyStatus, 2);
}

TEST_F(Views, TimedWaitStopsARunThatTakesTooLong) {
  D.Tree().Run();
  EXPECT_FALSE(D.Tree().WaitForStop(30));
  EXPECT_FALSE(D.Tree().GetRunning());
  D.Tree().RunTo(0, 2);
  EXPECT_TRUE(D.Tree().WaitForStop(5000));
  EXPECT_TRUE(D.Tree().WaitForStop(5000));  // nothing runs: at once
}

TEST_F(Views, ResourceAndVariableLists) {
  CStringList list;
  A().GetResourcesList(0xFFFFFFFFu, 0, list);
  EXPECT_NE(list.GetText().find("Register.PC"), std::string::npos);
  EXPECT_NE(list.GetText().find("Pin.P0"), std::string::npos);
  dbg::CValueInfo counter;
  A().CreateValueInfo(&counter, "Data", "Memory", 4, 0, 4, 7);
  D.Companion("A").Globals["counter"] = &counter;
  A().GetVariablesList(list);
  EXPECT_EQ(list.GetText(), "counter\r\n");
  int width = 0;
  EXPECT_EQ(A().GetVarDefWordSize("counter", width), "0");
  EXPECT_EQ(width, 8);
  const CVariableInfo* v = A().GetVariable("counter");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->FirstElement, 4u);
  EXPECT_EQ(v->Resource, A().GetResourceWithType("Data", dbg::rtMemory));
  CVariableInfo link;
  EXPECT_EQ(A().CreateLinkResource("Memory.Data", 2, 4, 3, 3, &link), v->Resource);
  EXPECT_EQ(link.TotalBits, 8u);
  EXPECT_EQ(A().CreateLinkResource("nothing", &link), nullptr);
}

}  // namespace

namespace {

class FakeMessages final : public IMessagesManager {
 public:
  std::vector<std::pair<std::string, CMessageTemplate>> Lines;
  void AddMain(const std::string&, const std::string&, const std::string& text, CMessageTemplate kind) override {
    Lines.emplace_back(text, kind);
  }
};

TEST(Resources, ProcessorWithoutInstructionPointerIsReported) {
  EngineDesktop d;
  FakeMessages messages;
  d.Manager->SetMessagesManager(&messages);
  d.Load({{"N", "NoIpCpu"}, {"V", "ValueCpu"}}, "V");
  d.Cpu("N").CheckResources();
  d.Cpu("V").CheckResources();
  ASSERT_EQ(messages.Lines.size(), 1u);
  EXPECT_EQ(messages.Lines[0].first, "debugger 14 N M");
  EXPECT_EQ(messages.Lines[0].second, mtError);
  // Without an instruction pointer the handlers are never called and nothing breaks.
  int calls = 0;
  d.Cpu("N").AddIPHandler(nullptr, nullptr, [&](dev::CResourceData*, unsigned, unsigned) { return ++calls > 0; });
  d.Cpu("N").UpdateIPHandlersIfNeed();
  d.Cpu("N").UpdateIPHandlers();
  EXPECT_EQ(calls, 1);  // only the call of AddIPHandler itself
}

class FakeLibrary final : public IOutsideLibrary {
 public:
  CProcessor* Owner = nullptr;
  int Updates = 0, Resets = 0, Begins = 0, Ends = 0;
  std::string Window;
  void AddLinkLine(const std::string&) override {}
  void DisConnect() override {
    if (Owner) Owner->RemoveFromDevicesList(this);
    Owner = nullptr;
  }
  void UpdateViews() override { ++Updates; }
  void ResetViews() override { ++Resets; }
  void MakeDeviceWindowsList(CStrings& list) override { list.Add(Window); }
  int GetDeviceWindowIndex(const std::string& nick) override { return nick == Window ? 3 : -1; }
  void BeginLinkLines() override { ++Begins; }
  void EndLinkLines() override { ++Ends; }
};

TEST_F(Views, OutsideLibrariesAttachedToTheProcessor) {
  FakeLibrary one, two;
  one.Window = "LCD";
  two.Window = "Keys";
  one.Owner = two.Owner = &A();
  A().AddToDevicesList(&one);
  A().AddToDevicesList(&two);
  CStringList list;
  A().GetDeviceWindowsList(list);
  EXPECT_EQ(list.GetText(), "Keys\r\nLCD\r\n");
  int index = -1;
  EXPECT_EQ(A().GetDeviceWindow("LCD", index), &one);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(A().GetDeviceWindow("None", index), nullptr);
  A().BeginChangeLinks();
  A().EndChangeLinks();
  EXPECT_EQ(one.Begins + one.Ends + two.Begins + two.Ends, 4);

  // A library updated before every instruction installs the hook while it is listed.
  A().AddToUpdateList(&one);
  EXPECT_NE(A().GetProcessorData()->BeforeExecute, nullptr);
  D.Tree().RunTo(0, 2);
  D.Tree().WaitForStop();
  // At the run's entry (the target stops the run before this stage), and once more at the
  // stop, so the library's windows show the state the run left.
  EXPECT_EQ(one.Updates, 2);
  A().RemoveFromUpdateList(&one);
  EXPECT_EQ(A().GetProcessorData()->BeforeExecute, nullptr);
  EXPECT_TRUE(A().PowerOn());
  EXPECT_EQ(one.Resets, 1);
  EXPECT_EQ(two.Resets, 1);
  two.DisConnect();  // the libraries go before the processor
  one.DisConnect();
  A().GetDeviceWindowsList(list);
  EXPECT_EQ(list.Count(), 0);
}

// Calls that the notification records of outside libraries made: (tag, resource id, element,
// elements, bit, bits).
std::vector<std::array<int, 6>> NotifyCalls;
int RecordNotify(std::int32_t tag, std::int32_t id, std::int32_t element, std::int32_t units, std::int32_t bit,
                 std::int32_t bits) {
  NotifyCalls.push_back({tag, id, element, units, bit, bits});
  return 1;
}

TEST_F(Views, NotificationRecordsOfOutsideLibrariesComeAndGoByLibraryAndTag) {
  FakeLibrary one, two;
  one.Owner = two.Owner = &A();
  A().AddToDevicesList(&one);
  A().AddToDevicesList(&two);
  dev::CResourceData* code = A().GetCodeMemory();
  ASSERT_NE(code, nullptr);
  ASSERT_EQ(code->Width, 8u);
  dev::CDeviceData* data = A().GetData();
  EXPECT_EQ(data->WriteNotify, nullptr);
  // Outside the resource: refused, nothing installed.
  EXPECT_FALSE(A().AddToAfterWriteList(code, code->BaseIndex + code->Count, 1, &one, 7, 1, 0, 8, RecordNotify));
  EXPECT_EQ(data->WriteNotify, nullptr);
  // Bytes 4..7 of the code memory for library one (tag 7), bytes 6..9 for two (tag 9).
  ASSERT_TRUE(A().AddToAfterWriteList(code, 4, 4, &one, 7, 1, 100, 8, RecordNotify));
  ASSERT_TRUE(A().AddToAfterWriteList(code, 6, 4, &two, 9, 2, 0, 16, RecordNotify));
  ASSERT_TRUE(A().AddToBeforeReadList(code, 0, 2, &one, 7, 3, 0, 8, RecordNotify));
  ASSERT_NE(data->WriteNotify, nullptr);
  ASSERT_NE(data->ReadNotify, nullptr);
  auto* bytes = static_cast<std::uint8_t*>(code->WriteValue);
  NotifyCalls.clear();
  data->WriteNotify->Notify(bytes + 6, 1);  // both ranges
  ASSERT_EQ(NotifyCalls.size(), 2u);
  std::sort(NotifyCalls.begin(), NotifyCalls.end());
  EXPECT_EQ(NotifyCalls[0], (std::array<int, 6>{7, 1, 102, 1, 0, 8}));  // element 6 is the device's 102
  EXPECT_EQ(NotifyCalls[1], (std::array<int, 6>{9, 2, 0, 1, 0, 8}));    // first half of a 16-bit unit
  NotifyCalls.clear();
  data->WriteNotify->Notify(bytes + 2, 2);  // watched by nobody
  EXPECT_TRUE(NotifyCalls.empty());

  A().RemoveFromNotifyList(&one, 8);  // another tag: nothing goes
  EXPECT_EQ(A().GetNotifyRecords(true), 2);
  A().RemoveFromNotifyList(&one, 7);  // both sinks lose one's records
  EXPECT_EQ(A().GetNotifyRecords(true), 1);
  EXPECT_EQ(A().GetNotifyRecords(false), 0);
  EXPECT_EQ(data->ReadNotify, nullptr);
  NotifyCalls.clear();
  data->WriteNotify->Notify(bytes + 6, 1);
  ASSERT_EQ(NotifyCalls.size(), 1u);
  EXPECT_EQ(NotifyCalls[0][0], 9);
  // A library that goes takes its records along; the emptied sink is uninstalled.
  two.DisConnect();
  EXPECT_EQ(data->WriteNotify, nullptr);
  EXPECT_EQ(A().GetNotifyRecords(true), 0);
  one.DisConnect();
}

}  // namespace
