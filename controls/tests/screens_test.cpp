// Every grid and list draws something of its own size: a picture of each is taken offscreen
// and must hold more than one colour.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/flatvalues.h"
#include "controls/levelsview.h"
#include "controls/numsystems.h"

using controls::CFlatLevelsView;
using controls::CFlatScrollBar;
using controls::CFlatSeparator;
using controls::CFlatSimpleListBox;
using controls::CFlatText;
using controls::CFlatValues;
using controls::CNumSystems;
using core::CStringList;

namespace {

// Looks at every second pixel in both directions and counts the distinct values. A control that
// drew nothing over a plain background gives 1.
int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

}  // namespace

TEST(Screens, EveryControlPaintsItsArea) {
  // Each make function builds one control on the given owner, sets it up with enough data to draw,
  // and leaves the owner to free it.
  struct {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
  } cases[] = {
      {"grid",
       [](QWidget* o) {
         auto* t = new CFlatText(o);
         // The bounds come first because the row count read below goes into both the template and
         // the number of lines.
         t->SetBounds(0, 0, 200, 60);
         // Describes a row as a four-column cell, a gap and four two-column cells with a gap after
         // each, repeated for the grid's row count.
         t->Grid().SetTemplate("{{4c:1}1{2r:1}4n}" + std::to_string(t->Grid().CountRows()));
         for (int r = 0; r < t->Grid().CountRows(); ++r) t->Grid().Lines().Add("0000 11 22 33 44");
         return t;
       }},
      {"scroll bar",
       [](QWidget* o) {
         auto* b = new CFlatScrollBar(o);
         b->SetHeightLinePage(120, 1, 10);
         b->SetMaxOfs(99);
         return b;
       }},
      {"simple list box",
       [](QWidget* o) {
         auto* l = new CFlatSimpleListBox(o);
         l->SetBounds(0, 0, 200, 80);
         for (int i = 0; i < 20; ++i) l->GetItems()->Add("line " + std::to_string(i));
         l->SetItemIndex(2);
         return l;
       }},
      {"levels view",
       [](QWidget* o) {
         auto* v = new CFlatLevelsView(o);
         // Set before the names arrive. It returns the name itself as the text and attaches no
         // data.
         v->Tree().OnGetLevelData = [](void*, const std::string& n, int, void*& d) {
           d = nullptr;
           return n;
         };
         v->SetBounds(0, 0, 200, 80);
         CStringList names{"alpha", "beta"};
         v->SetLevel0(&names);
         return v;
       }},
      {"value grid",
       [](QWidget* o) {
         auto* v = new CFlatValues(o);
         // Labels, values, lengths and the column count change as one update, so the grid need not
         // lay itself out from half of them.
         v->BeginUpdate();
         v->GetLabels()->Add("A");
         v->GetValues()->Add("3F");
         v->SetLabelLengths("1");
         v->SetValueLengths("2");
         v->SetCountCols(1);
         v->EndUpdate();
         return v;
       }},
      {"number systems",
       [](QWidget* o) {
         auto* n = new CNumSystems(o);
         n->SetSystems("2+;16+");
         n->SetBits(8);
         // 5A is hexadecimal for 90, or 01011010 in binary, which fits the eight bits set above.
         n->SetNumber("5A");
         return n;
       }},
      {"separator",
       [](QWidget* o) {
         auto* s = new CFlatSeparator(o);
         s->resize(6, 22);
         return s;
       }},
  };
  for (auto& c : cases) {
    // A fresh owner for each case, so a control is gone before the next one is made.
    QWidget owner;
    owner.resize(400, 300);
    QWidget* w = c.make(&owner);
    owner.show();
    // Waiting for exposure and then handling pending events lets layout and first paint finish
    // before the picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QApplication::processEvents();
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << c.name;
    // Equal sizes assume a device pixel ratio of 1, since grab() scales its picture by that ratio.
    EXPECT_EQ(image.size(), w->size()) << c.name;
    EXPECT_GT(w->width(), 0) << c.name;
    EXPECT_GT(w->height(), 0) << c.name;
    EXPECT_GT(Colours(image), 1) << c.name;
  }
}
