/*
 * Runs property paths, assignment lines and call lines against a small tree of test components and
 * checks what they changed. Text is resolved from a root form to a value or an object, and the
 * value is then read or written as a string. The fixture builds a new form for each test, so tests
 * do not see each other's changes. Within one test the lines share the same objects, so later
 * expectations depend on what earlier lines left behind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/components/propertypath.h"
#include "core/components/tests/testcomponents.h"
#include "core/strconv.h"

using core::CAssigns;
using core::CPropertyValue;
using core::CTextList;
using core::EConvertError;
using core::FindValue;
using core::GetPersistent;
using core::GetPropertyString;
using core::ProcessAssign;
using core::ProcessFunction;
using core::SetPropertyString;

namespace {

// The form owns the label, the memo and the panel, and the panel owns the button, so the plain
// pointers need no cleanup. The creation order fixes the indexes used in paths: font 0, label 1,
// memo 2, panel 3.
struct CPathFixture : ::testing::Test {
  CPathFixture() {
    form.setObjectName("Form1");
    label = new CTestItem(&form);
    label->setObjectName("Label1");
    memo = new CTestItem(&form);
    memo->setObjectName("Memo1");
    auto* panel = new CTestItem(&form);
    panel->setObjectName("Panel1");
    button = new CTestButton(panel);
    button->setObjectName("Button1");
  }
  CTestForm form;
  CTestItem* label;
  CTestItem* memo;
  CTestButton* button;
};

TEST_F(CPathFixture, AssignmentLines) {
  struct CCase {
    const char* Line;
    bool Result;
  };
  // The order counts: the button's Align becomes alBottom only because the line before it gave
  // that value to Label1.
  const CCase cases[] = {
      {"Caption = 'It''s a form'", true},
      {"Label1.Tag = 42", true},
      {"Label1.Align = alBottom", true},
      {"Panel1.Button1.Align = Label1.Align", true},
      {"Memo1.Lines.Strings = ('one', 'two, three')", true},
      {"Label1.Visible = False", true},
      {"Label1.Caption = Memo1.Tag", true},
      {"Button1.OnClick = ItemClick", true},
      {"Memo1.Buddy = Panel1.Button1", true},
      {"Label1.Font.Name = 'Serif'", true},
      {"Caption='no blanks'", false},
      {"Label1.Nothing = 1", false},
      {"Label1.Caption.More = 'x'", false},
      {"Missing.Caption = 'x'", false},
      {"Label1.Ratio = 2", false},
      {"Button1.OnClick = NoSuchHandler", false},
      {"Button1.OnClick = deleteLater", false},
      {"", false},
  };
  // The table runs to its end before anything is checked, so the refused lines must also leave
  // values alone: Caption='no blanks' may not disturb the caption set by the first case.
  for (const CCase& c : cases) EXPECT_EQ(ProcessAssign(&form, c.Line), c.Result) << c.Line;
  EXPECT_EQ(form.Caption, "It's a form");
  EXPECT_EQ(label->Tag, 42);
  EXPECT_EQ(label->Align, CTestItem::alBottom);
  EXPECT_EQ(button->Align, CTestItem::alBottom);
  EXPECT_EQ(memo->Lines.ToVector(), (CTextList{"one", "two, three"}));
  EXPECT_FALSE(label->Visible);
  // Memo1.Tag was never set, so its integer 0 arrives in the string property as "0".
  EXPECT_EQ(label->Caption, "0");
  // The handler name has no path and is found on the form, the root of the call, not on the
  // button.
  EXPECT_EQ(button->OnClick.Object, &form);
  EXPECT_EQ(memo->Buddy, button);
  EXPECT_EQ(label->GetFont()->Name, "Serif");
  // An unknown enumeration name or a value the enumeration lacks changes nothing; a text
  // that is no number raises.
  EXPECT_FALSE(ProcessAssign(&form, "Label1.Align = alNowhere"));
  // Label1.Tag is still 42 from the table, while CAlign runs from 0 to 3.
  EXPECT_FALSE(ProcessAssign(&form, "Label1.Align = Label1.Tag"));
  EXPECT_EQ(label->Align, CTestItem::alBottom);
  EXPECT_THROW(ProcessAssign(&form, "Label1.Tag = many"), EConvertError);
}

TEST_F(CPathFixture, PathsAndPropertyStrings) {
  CPropertyValue v;
  ASSERT_TRUE(FindValue(&form, "Memo1.Lines.Strings", v));
  // The comma inside the quotes does not split the item, and the empty pair of quotes counts as a
  // third, empty item.
  SetPropertyString(v, "(\"a\", \"b, c\", \"\")");
  EXPECT_EQ(memo->Lines.ToVector(), (CTextList{"a", "b, c", ""}));
  EXPECT_EQ(GetPropertyString(v), "(\"a\", \"b, c\", \"\")");
  // An empty text clears the list instead of storing one empty item.
  SetPropertyString(v, "");
  EXPECT_EQ(memo->Lines.Count(), 0);
  EXPECT_EQ(GetPropertyString(v), "");

  ASSERT_TRUE(FindValue(&form, "Label1.Align", v));
  SetPropertyString(v, "alTop");
  EXPECT_EQ(GetPropertyString(v), "alTop");
  ASSERT_TRUE(FindValue(&form, "Label1.Tag", v));
  SetPropertyString(v, "-5");
  EXPECT_EQ(GetPropertyString(v), "-5");
  EXPECT_THROW(SetPropertyString(v, "x"), EConvertError);

  // [n] is the n-th owned object (the font comes first); (n) a child widget, which plain
  // components lack.
  EXPECT_EQ(GetPersistent(&form, "[0]"), form.GetFont());
  EXPECT_EQ(GetPersistent(&form, "[1]"), label);
  // Each object counts from its own font, so the button is [1] of the panel although it is the
  // panel's only named child.
  EXPECT_EQ(GetPersistent(&form, "[3].[1]"), button);
  EXPECT_EQ(GetPersistent(&form, "[99]"), nullptr);
  EXPECT_FALSE(FindValue(&form, "(0)", v));
  // Components are found through panels; object properties lead on.
  EXPECT_EQ(GetPersistent(&form, "Button1"), button);
  EXPECT_EQ(GetPersistent(&form, "Label1.Font"), label->GetFont());
  // A leading "." starts at the application object.
  ASSERT_TRUE(FindValue(&form, ".", v));
  EXPECT_EQ(v.Object, QCoreApplication::instance());
  // A string property ends the path.
  EXPECT_TRUE(FindValue(&form, "Label1.Caption", v));
  EXPECT_FALSE(FindValue(&form, "Label1.Caption.Length", v));
  // Literals.
  ASSERT_TRUE(FindValue(&form, "'a.b''c'", v));
  EXPECT_EQ(v.Text, "a.b'c");
  ASSERT_TRUE(FindValue(&form, "(x, y.z)", v));
  ASSERT_TRUE(v.List);
  EXPECT_EQ(*v.List, (CTextList{"x", "y.z"}));
}

TEST_F(CPathFixture, CallsReachOnlyScriptableMethods) {
  EXPECT_TRUE(ProcessFunction(&form, "Label1.Reset()"));
  EXPECT_EQ(label->Resets, 1);
  EXPECT_TRUE(ProcessFunction(&form, "Reset()"));
  EXPECT_EQ(form.Resets, 1);
  EXPECT_FALSE(ProcessFunction(&form, "Label1.Hidden()"));        // not marked for scripts
  EXPECT_FALSE(ProcessFunction(&form, "Label1.WithArgument()"));  // takes an argument
  EXPECT_FALSE(ProcessFunction(&form, "Label1.deleteLater()"));
  EXPECT_FALSE(ProcessFunction(&form, "Label1.Nothing()"));
  EXPECT_FALSE(ProcessFunction(&form, "Label1.Tag()"));
  // Hidden and WithArgument both raise this counter, so zero proves that neither ran.
  EXPECT_EQ(label->Hiddens, 0);
}

TEST_F(CPathFixture, AssignsRunEveryLine) {
  CAssigns assigns;
  assigns.List()->Add("Label1.Caption = 'set'");
  assigns.List()->Add("Label1.Tag=9");       // "=" without blanks changes nothing
  assigns.List()->Add("Label1.Tag = nine");  // a bad number does not stop the rest
  assigns.List()->Add("Label1.Reset()");
  assigns.List()->Add("Memo1.Caption = 'after'");
  // The result is 5 although two of the lines changed nothing, so it does not tell how many
  // succeeded.
  EXPECT_EQ(assigns.Process(&form), 5);
  EXPECT_EQ(label->Caption, "set");
  EXPECT_EQ(label->Tag, 0);
  EXPECT_EQ(label->Resets, 1);
  EXPECT_EQ(memo->Caption, "after");
}

}  // namespace
