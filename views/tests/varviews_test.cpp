// Variables and the value view over the real processors: user variables as ranges of
// words and bits of a resource, their texts, values, marks and edits through the
// processor's value layer.
#include <QApplication>

#include <gtest/gtest.h>

#include "core/stringlist.h"
#include "desktop.h"
#include "views/varviews.h"
#include "views/viewclasses.h"

using core::CStringList;

using namespace views;

namespace {

TEST(UserVariables, TextsRoundTripAndGiveTheRightWidths) {
  ViewsDesktop d;
  d.Load({{"avr", "Cpu2313"}});
  CProcessor* p = d.Cpu("avr");
  ASSERT_NE(p, nullptr);
  CUserVariable v{"Pair", "avr", "Code Memory", "Memory", "2", "0", "3", "15"};
  const std::string text = VarToString(*p, v);
  CUserVariable back;
  ASSERT_TRUE(StringToVar(*p, text, back)) << text;
  EXPECT_EQ(back.Caption, "Pair");
  EXPECT_EQ(back.Resource, "Code Memory");
  EXPECT_EQ(back.Type, "Memory");
  EXPECT_EQ(back.FirstWord, "2");
  EXPECT_EQ(back.LastWord, "3");
  // Words 2 to 3 of the 16-bit code memory: 32 bits, 8 hexadecimal digits.
  dbg::CValueInfo words;
  ASSERT_NE(p->CreateValueInfo(&words, "Code Memory", "Memory", 2, 0, 3, 15), nullptr);
  const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(p->WriteValue(&words, bytes));
  CVarModel model;
  CStringList none, vars{text, "avr.Register.Nothing \"Gone\"", "avr.Memory.[Code Memory][x..]"};
  model.Build(p, nullptr, none, vars);
  ASSERT_EQ(model.Count(), 3);
  EXPECT_EQ(model.ValueLengths, "8;1;1");  // a damaged text names nothing either
  model.Update(false);
  EXPECT_EQ(model.Cells[0].Value, "44332211");
  EXPECT_EQ(model.Cells[0].Label, "Pair");
  EXPECT_EQ(model.Cells[1].Value, "0");  // a resource the processor lacks: a grey 0
  EXPECT_EQ(model.Cells[1].Mark, CMark::Gray);
  EXPECT_FALSE(model.Click(1));
  EXPECT_TRUE(model.Click(0));
  std::string typed = "ABCD";
  model.Commit(0, typed);
  EXPECT_EQ(typed, "0000ABCD");
  model.Update(true);
  EXPECT_EQ(model.Cells[0].Value, "0000ABCD");
  EXPECT_EQ(model.Cells[0].Mark, CMark::Changed);
  model.Update(true);
  EXPECT_EQ(model.Cells[0].Mark, CMark::Normal);
}

TEST(UserVariables, AOneBitVariableTogglesWithAClick) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}});
  CProcessor* p = d.Cpu("cpu");
  ASSERT_NE(p, nullptr);
  CStringList none, vars{"cpu.Flag.CY \"Carry\""};
  CVarModel model;
  model.Build(p, nullptr, none, vars);
  model.Update(false);
  ASSERT_EQ(model.Cells[0].Value, "0");
  EXPECT_FALSE(model.Click(0));  // written at once, no editing
  dbg::CValueInfo* cy = p->GetValueInfo("CY");
  ASSERT_NE(cy, nullptr);
  std::uint8_t bit = 0;
  ASSERT_TRUE(p->ReadValue(cy, &bit));
  EXPECT_EQ(bit & 1, 1);
}

TEST(ValueView, AUserVariableInSeveralRadices) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}});
  QWidget host;
  host.show();
  auto* view = new CValView(&host);
  view->Variable = "$cpu.Register.B \"B\"";
  view->SetLoaded(true);
  view->SetManager(d.Manager.get());
  view->SetDeviceName("cpu");
  view->show();
  view->Init();
  ASSERT_TRUE(view->GetReady());
  ASSERT_NE(view->Value(), nullptr);
  EXPECT_EQ(view->Control()->GetBits(), 8);
  dbg::CValueInfo* b = d.Cpu("cpu")->GetValueInfo("B");
  const std::uint8_t x = 0x5A;
  d.Cpu("cpu")->WriteValue(b, &x);
  d.Cpu("cpu")->FullUpdateViews();
  EXPECT_EQ(view->Control()->GetNumber(), "5A");
  // A variable the processor lacks shows no bits and reads nothing.
  view->Variable = "$cpu.Register.Nothing";
  view->ReCreate();
  EXPECT_EQ(view->Value(), nullptr);
  EXPECT_EQ(view->Control()->GetBits(), 0);
}

}  // namespace
