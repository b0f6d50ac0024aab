/*
 * The tests attach counting fake views to devices and check when a device draws, skips, lists and
 * closes them. AddView draws a view at once; after that, update calls, the plug-in's NeedUpdate
 * and stack pointer changes decide who is redrawn. The fakes are locals while the devices belong
 * to the fixture, so a test that adds views closes them before it ends; otherwise a device would
 * keep pointers to destroyed objects.
 */
#include <gtest/gtest.h>

#include "host_doubles.h"

using core::CSectionsList;
using core::CStringList;
using core::CStrings;

namespace {

// Stands in for a window: it counts Draw and Done calls and leaves Redraw for the device to set
// and read. The device pointer is optional; without one, Init and Done touch no view list.
class FakeView final : public IHostedView {
 public:
  FakeView(std::string caption, bool custom, CDevice* device = nullptr)
      : Caption(std::move(caption)), Custom(custom), Device(device) {}
  std::string GetWindowCaption() override { return Caption; }
  std::string GetClassName() override { return Custom ? "CCustomView" : "CRegisterView"; }
  bool GetCustom() override { return Custom; }
  bool GetRedraw() override { return Redraw; }
  void SetRedraw(bool value) override { Redraw = value; }
  void GetProps(CStrings& list) override { list.Add("Caption = " + Caption); }
  void RefreshProperties() override {}
  void Draw() override { ++Draws; }
  // CloseViews reaches this method, and the view then takes itself off the device's list, so the
  // list shrinks while the views are being closed.
  void Done() override {
    ++Dones;
    if (Device) Device->DelView(this);
  }
  void DoDone() override {}
  void Init() override {
    if (Device) Device->AddView(this);
  }
  void SetManager(CDevicesManager* manager) override { Manager = manager; }
  CDevicesManager* Manager = nullptr;
  std::string Caption;
  bool Custom, Redraw = false;
  CDevice* Device;
  int Draws = 0, Dones = 0;
};

struct Views : ::testing::Test {
  ManagerFixture F;
  CDevice* Port = nullptr;   // has a views record
  CDevice* Plain = nullptr;  // has none
  void SetUp() override {
    F.Load({{"port", "TestPort"}, {"plain", "TestPlain"}});
    Port = F.Manager->GetDevice("port");
    Plain = F.Manager->GetDevice("plain");
  }
};

TEST_F(Views, ForcedAndConditionalUpdates) {
  FakeView regs("Registers", false, Port), custom("Panel", true, Port);
  Port->AddView(&regs);
  Port->AddView(&custom);
  // Adding a view draws it once and sets its Redraw flag, so the counts below start from 1, not 0.
  EXPECT_EQ(regs.Draws, 1);
  EXPECT_TRUE(regs.Redraw);
  // Without a request of the plug-in only the ordinary views are drawn.
  Port->UpdateViews();
  EXPECT_EQ(regs.Draws, 2);
  EXPECT_EQ(custom.Draws, 1);
  // NeedUpdate (1) inside an update bracket only raises the counter; the end redraws all.
  Port->BeginUpdate();
  Port->GetViewsData()->NeedUpdate->NeedUpdate(1);
  EXPECT_EQ(Port->GetViewsData()->UpdateFlags, 1);
  EXPECT_EQ(custom.Draws, 1);
  Port->EndUpdate();
  EXPECT_EQ(custom.Draws, 2);
  EXPECT_EQ(regs.Draws, 3);
  EXPECT_EQ(Port->GetViewsData()->UpdateFlags, 0);
  // A view whose flag is clear is skipped once by the conditional update.
  regs.Redraw = false;
  Port->UpdateViewsIfNeed();
  EXPECT_EQ(regs.Draws, 3);
  EXPECT_TRUE(regs.Redraw);
  Port->UpdateViewsIfNeed();
  EXPECT_EQ(regs.Draws, 4);
  // From the worker the redraw goes through the main thread.
  F.Debugger.Tree.Running = true;
  Port->GetViewsData()->NeedUpdate->NeedUpdate(0);
  EXPECT_EQ(F.Debugger.Tree.Executes, 1);
  // The flag is cleared so that the calls below act as if made from the main thread again.
  F.Debugger.Tree.Running = false;

  CStringList captions;
  Port->GetViewsList(captions);
  // Panel comes first although Registers was added before it, so the list does not follow the
  // order of adding.
  EXPECT_EQ(captions.ToVector(), (std::vector<std::string>{"Panel", "Registers"}));
  EXPECT_EQ(Port->GetView("Registers"), &regs);
  CSectionsList props;
  Port->GetViewsProps(props);
  EXPECT_EQ(props.SectionsCount(), 2);
  Port->CloseViews();
  EXPECT_FALSE(Port->GetHasViews());
  EXPECT_EQ(regs.Dones, 1);
}

TEST_F(Views, DeviceWithoutViewsRecordDrawsEverything) {
  FakeView a("A", false, Plain), b("B", true, Plain);
  Plain->AddView(&a);
  Plain->AddView(&b);
  Plain->UpdateViews();
  // One draw comes from AddView and one from UpdateViews. With no views record there is no plug-in
  // request to wait for, so the custom view is drawn as well.
  EXPECT_EQ(a.Draws, 2);
  EXPECT_EQ(b.Draws, 2);
  EXPECT_FALSE(Plain->GetHasDeviceViews());
  // The list starts with an entry so that a count of 0 proves it is cleared even when the device
  // offers no view types.
  CStringList types{"x"};
  Plain->GetDeviceViewsList(types);
  EXPECT_EQ(types.Count(), 0);
  Plain->CloseViews();
}

TEST_F(Views, DesktopCreatesViewsByName) {
  EXPECT_EQ(F.Manager->CreateView("CMemoryView"), nullptr);  // no handler
  FakeView made("Memory", false);
  F.Manager->OnCreateView = [&](const std::string& name) { return name == "CMemoryView" ? &made : nullptr; };
  EXPECT_EQ(F.Manager->CreateView("CMemoryView"), &made);
  // The handler only returns the view; CreateView itself then tells the view its manager.
  EXPECT_EQ(made.Manager, F.Manager.get());
  EXPECT_EQ(F.Manager->CreateView("Other"), nullptr);
}

TEST_F(Views, PluginViewsAndBadViews) {
  EXPECT_TRUE(Port->GetHasDeviceViews());
  CStringList types;
  Port->GetDeviceViewsList(types);
  EXPECT_EQ(types.ToVector(), (std::vector<std::string>{"Panel", "Scope"}));
  win::CDeviceViewData* view = Port->CreateView("Scope", nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->Type, "Scope");
  // The caller holds the created plug-in view and gives it back with Release.
  view->View->Release();
  EXPECT_EQ(Port->CreateView("Nothing", nullptr), nullptr);
  EXPECT_EQ(Plain->CreateView("Panel", nullptr), nullptr);
  FakeView bad("Broken", false);
  Port->AddBad(&bad);
  // Bad views are closed with Done and recorded in the manager's not-loaded list, with the caption
  // first and the device's name third.
  Port->DestroyBads();
  EXPECT_EQ(bad.Dones, 1);
  ASSERT_EQ(F.Manager->GetNotLoaded().size(), 1u);
  EXPECT_EQ(F.Manager->GetNotLoaded()[0].First, "Broken");
  EXPECT_EQ(F.Manager->GetNotLoaded()[0].Third, "port");
}

TEST_F(Views, StackPointerHandlers) {
  F.Manager->LoadDevice("cpu", "TestCpu", "cpu", true);
  CDevice& cpu = *F.Manager->GetDevice("cpu");
  FakeView stack("Stack", false, &cpu);
  cpu.AddView(&stack);
  int calls = 0;
  bool answer = false;
  std::uint32_t seen = 0;
  // This reference aliases the 16-bit storage behind the register, so assigning to sp changes what
  // the device reads at its next update.
  auto& sp = *static_cast<std::uint16_t*>(cpu.GetSPRegister()->ReadValue);
  sp = 7;
  // Adding a handler calls it at once with the present value, 7, and returns the handler's answer.
  // The lambda captures locals by reference, so it has to be removed before they go out of scope.
  EXPECT_FALSE(cpu.AddSPHandler(&stack, [&](dev::CResourceData* memory, std::uint32_t, std::uint32_t value) {
    EXPECT_EQ(memory, cpu.GetStackMemory());
    ++calls;
    seen = value;
    return answer;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 7u);
  // Unchanged stack pointer: no handler call.
  cpu.FullUpdateViews();
  cpu.FullUpdateViews();
  EXPECT_EQ(calls, 1);
  // A changed one calls it; its false answer skips the view's next conditional redraw.
  sp = 5;
  // The count is taken here because the earlier updates have already drawn the view. The update
  // with the changed pointer adds nothing and the one after it adds one.
  const int draws = stack.Draws;
  cpu.FullUpdateViews();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, 5u);
  EXPECT_EQ(stack.Draws, draws);
  cpu.FullUpdateViews();
  EXPECT_EQ(stack.Draws, draws + 1);
  // A forced update calls the handler even though the stack pointer is still 5, which takes calls
  // from 2 to 3.
  cpu.ForceUpdateViews();
  EXPECT_EQ(calls, 3);
  cpu.RemoveSPHandler(&stack);
  cpu.CloseViews();
}

}  // namespace
