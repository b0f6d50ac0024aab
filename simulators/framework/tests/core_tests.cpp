// The framework's event lists, interrupt-context stack and interrupt selection, on a core
// built in the test.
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

// A callback that notes its name, then schedules another node of the list.
template <char Name, sim::CoreEvent Mini::*Next, std::int32_t Delay>
void NoteThenSchedule(sim::CProcessorImp& core) {
  auto& mini = static_cast<Mini&>(core);
  mini.Fired += Name;
  mini.Schedule(mini.CycleEvents, mini.*Next, Delay);
}

// A callback that notes its name, then advances the list it fires from by one.
template <char Name>
void NoteThenAdvance(sim::CProcessorImp& core) {
  auto& mini = static_cast<Mini&>(core);
  mini.Fired += Name;
  mini.Advance(mini.CycleEvents, 1);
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
  m->A.Callback = NoteThenSchedule<'A', &Mini::D, 1>;
  m->C.Callback = Note<'C'>;
  m->D.Callback = Note<'D'>;
  m->Schedule(m->CycleEvents, m->C, 3);
  m->Schedule(m->CycleEvents, m->A, 1);
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "A");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{1, 2}));
  // B advances the list itself from its callback: D fires inside, C still counts once.
  m->B.Callback = NoteThenAdvance<'B'>;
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

TEST(CoreEvents, ANodeRescheduledByACallbackCountsFromTheNextAdvance) {
  auto* m = new Mini;
  // A fires and reschedules B, which followed it and had not been counted yet.
  m->A.Callback = NoteThenSchedule<'A', &Mini::B, 2>;
  m->B.Callback = Note<'B'>;
  m->C.Callback = Note<'C'>;
  m->Schedule(m->CycleEvents, m->C, 3);
  m->Schedule(m->CycleEvents, m->B, 5);
  m->Schedule(m->CycleEvents, m->A, 1);  // list: A(1) B(5) C(3)
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "A");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{2, 2}));  // B as scheduled, C once
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "A");
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "ABC");
  // D advances the list from its callback without firing the node after it: that node
  // counts once for the nested advance, not again for the outer one.
  m->D.Callback = NoteThenAdvance<'D'>;
  m->Schedule(m->CycleEvents, m->C, 4);
  m->Schedule(m->CycleEvents, m->D, 1);  // list: D(1) C(4)
  m->Advance(m->CycleEvents, 1);
  EXPECT_EQ(m->Fired, "ABCD");
  EXPECT_EQ(Countdowns(m->CycleEvents), (std::vector<std::int32_t>{3}));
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

struct Flags {};

// Sources requesting on bit n of byte 1, enabled by bit n of byte 0 and bit 7 (a master
// enable), at level 1 while bit n of byte 2 is set.
constexpr sim::InterruptSource<Flags> kSources[] = {
    {0, 0x81, 1, 0x01, 10, 0, nullptr, nullptr, 2, 0x01},
    {0, 0x82, 1, 0x02, 20, 1, nullptr, nullptr, 2, 0x02},
    {0, 0x84, 1, 0x04, 30, 2, nullptr, nullptr, 2, 0x04},
};
static_assert(sim::InPriorityOrder(kSources));

TEST(CoreInterrupts, SelectionTakesTheHighestLevelThenTheTableOrder) {
  struct Case {
    const char* Name;
    std::uint8_t Enable, Flag, Level;
    std::int32_t Above;               // level in service (-2: none)
    std::int32_t Vector, LevelTaken;  // -1: none taken
  };
  const Case cases[] = {
      {"first requesting source wins", 0x87, 0x06, 0x00, -2, 20, 0},
      {"a higher level goes first", 0x87, 0x07, 0x04, -2, 30, 1},
      {"without the master enable nothing", 0x07, 0x07, 0x00, -2, -1, -1},
      {"a disabled source is passed over", 0x86, 0x03, 0x00, -2, 20, 0},
      {"only above the level in service", 0x87, 0x07, 0x00, 0, -1, -1},
      {"a high source interrupts a low one", 0x87, 0x03, 0x02, 0, 20, 1},
      {"nothing requested", 0x87, 0x00, 0x07, -2, -1, -1},
  };
  for (const Case& c : cases) {
    const std::uint8_t data[3] = {c.Enable, c.Flag, c.Level};
    std::int32_t level = 99;
    const sim::InterruptSource<Flags>* s = sim::SelectInterrupt(kSources, data, c.Above, &level);
    EXPECT_EQ(s != nullptr ? s->Vector : -1, c.Vector) << c.Name;
    if (s != nullptr) {
      EXPECT_EQ(level, c.LevelTaken) << c.Name;
    }
  }
}

}  // namespace
