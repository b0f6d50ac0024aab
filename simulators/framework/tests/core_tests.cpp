// The framework's event lists and interrupt-context stack, on a core built in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulators/framework/framework.h"

namespace {

class Mini final : public sim::CProcessorImp {
 public:
  Mini() : CProcessorImp("Mini", "m", 1.0) {}
  void Step() {}
  using CProcessorImp::Advance;
  using CProcessorImp::CycleEvents;
  using CProcessorImp::Schedule;

  std::string Fired;
  sim::CoreEvent A, B, C, D;

 protected:
  void ResetCore() override { ResetCoreState(); }
  void RunCore() override { RunInstructions<Mini>(); }
};

template <char Name>
void Note(sim::CProcessorImp& core) {
  static_cast<Mini&>(core).Fired += Name;
}

std::vector<std::int32_t> Countdowns(const sim::EventList& list) {
  std::vector<std::int32_t> out;
  for (const sim::CoreEvent* e = list.Head; e != nullptr; e = e->Next) out.push_back(e->Countdown);
  return out;
}

TEST(CoreEvents, FiredNodesLeaveTheListAndOthersCountDown) {
  auto* m = new Mini;
  m->A.Callback = Note<'A'>;
  m->B.Callback = Note<'B'>;
  m->C.Callback = Note<'C'>;
  m->Schedule(m->CycleEvents, m->C, 1);
  m->Schedule(m->CycleEvents, m->B, 5);
  m->Schedule(m->CycleEvents, m->A, 2);  // list: A(2) B(5) C(1)
  m->Advance(m->CycleEvents, 2);
  EXPECT_EQ(m->Fired, "AC");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{3}));
  // Rescheduling a waiting node moves it to the head instead of linking it twice.
  m->Schedule(m->CycleEvents, m->A, 7);
  m->Schedule(m->CycleEvents, m->B, 4);
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{4, 7}));
  // An amount beyond the 32-bit countdown range fires everything.
  m->Advance(m->CycleEvents, 0xFFFFFFFFu);
  EXPECT_EQ(m->Fired, "ACBA");
  EXPECT_EQ(m->CycleEvents.Head, nullptr);
  m->Release();
}

TEST(CoreEvents, CallbacksMayScheduleAndAdvanceTheList) {
  auto* m = new Mini;
  // A schedules D at the head (not counted down by the advance running now); C follows.
  m->A.Callback = [](sim::CProcessorImp& core) {
    auto& mini = static_cast<Mini&>(core);
    mini.Fired += 'A';
    mini.Schedule(mini.CycleEvents, mini.D, 1);
  };
  m->C.Callback = Note<'C'>;
  m->D.Callback = Note<'D'>;
  m->Schedule(m->CycleEvents, m->C, 3);
  m->Schedule(m->CycleEvents, m->A, 1);
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "A");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{1, 2}));
  // B advances the list itself from its callback: D fires inside, C still counts once.
  m->B.Callback = [](sim::CProcessorImp& core) {
    auto& mini = static_cast<Mini&>(core);
    mini.Fired += 'B';
    mini.Advance(mini.CycleEvents, 1);
  };
  m->Schedule(m->CycleEvents, m->B, 1);  // list: B(1) D(1) C(2)
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "ABD");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{1}));
  // A power-on clears both lists.
  m->PowerOn();
  EXPECT_EQ(m->CycleEvents.Head, nullptr);
  EXPECT_FALSE(m->C.Linked);
  m->Release();
}

TEST(CoreEvents, InterruptStackKeepsItsSentinelAndItsRoom) {
  sim::InterruptStack<3> stack;
  EXPECT_FALSE(stack.InService());
  EXPECT_EQ(stack.Top().State, -2);
  EXPECT_EQ(stack.Top().Vector, -1);
  // Returning from an interrupt that was never entered stays on the sentinel.
  EXPECT_EQ(stack.Pop().State, -2);
  EXPECT_TRUE(stack.Push({-1, 3, nullptr}));
  EXPECT_TRUE(stack.Push({-1, 11, nullptr}));
  EXPECT_FALSE(stack.Push({-1, 19, nullptr}));
  EXPECT_EQ(stack.Top().Vector, 11);
  EXPECT_EQ(stack.Pop().Vector, 3);
  EXPECT_EQ(stack.Pop().Vector, -1);
  EXPECT_FALSE(stack.InService());
}

}  // namespace
