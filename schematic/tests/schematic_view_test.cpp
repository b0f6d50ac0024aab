/*
 * Checks the schematic viewer at two levels, using the counter document that the fixture builds.
 * The first test calls LayOut directly and reads the boxes, pins and ports it computes. The second
 * drives a real window with mouse and toolbar events and follows its path text and layout. Both
 * need the QApplication that main creates.
 */
#include "schematic/schemelayout.h"
#include "schematic/view/schemeview.h"
#include "schematic_fixture.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

namespace schematic {
namespace {

TEST(SchematicLayout, BoxesPinsPortsAndLabels) {
  CSchDocument doc;
  test::BuildCounter(&doc);
  IContact* c = nullptr;
  doc.Top().scheme->corpora[0]->FindContact("R", &c);
  // Set before LayOut runs, because the layout's inverted flag for R is checked below.
  c->SetSignalType(1);
  c->Release();
  CSchemeLayout l = LayOut(doc.Top());
  ASSERT_EQ(l.boxes.size(), 2u);
  EXPECT_EQ(l.ports.size(), 3u);
  const CLayoutBox &rg = l.boxes[0], &alu = l.boxes[1];
  EXPECT_TRUE(rg.element);
  EXPECT_EQ(rg.title, "RG");
  EXPECT_FALSE(alu.element);
  EXPECT_EQ(alu.title, "ALU");
  // Inputs down the left edge, the output on the right, each on its own row below the title.
  ASSERT_EQ(rg.pins.size(), 4u);
  EXPECT_EQ(rg.pins[0].name, "D");
  EXPECT_TRUE(rg.pins[0].leftSide);
  EXPECT_EQ(rg.pins[0].y, rg.rect.top + 1);
  EXPECT_EQ(rg.pins[2].name, "R");
  EXPECT_TRUE(rg.pins[2].inverted);
  EXPECT_EQ(rg.pins[3].name, "Q");
  EXPECT_FALSE(rg.pins[3].leftSide);
  EXPECT_EQ(rg.pins[3].x, rg.rect.right);
  EXPECT_EQ(rg.pins[3].net, "Q_A");
  EXPECT_GE(rg.rect.bottom - rg.rect.top, 4);
  // The limit counts the dots: nine characters plus "..." make 12.
  EXPECT_EQ(NetLabel("C$Y[0],C$Y[1],C$Y[2]", 12), "C$Y[0],C$...");
  EXPECT_EQ(NetLabel("Q_A", 12), "Q_A");
}

TEST(SchematicWindow, OpensCorporaGoesUpAndHostsTheEditorCommand) {
  CSchDocument doc;
  test::BuildCounter(&doc);
  CSchemeWindow w(doc);
  w.show();
  EXPECT_EQ(w.PathText(), "counter");
  const CLayoutBox& alu = w.Canvas()->Layout().boxes[1];
  // Worked out before the double click, since opening ALU gives the canvas a new layout and alu
  // refers into the old one.
  QPoint inside((alu.rect.left + 1 - w.Canvas()->Layout().extent.left + 6) * CSchemeCanvas::Grid,
                (alu.rect.top + 1 - w.Canvas()->Layout().extent.top + 2) * CSchemeCanvas::Grid);
  QTest::mouseDClick(w.Canvas(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(w.PathText(), "counter / ALU");
  EXPECT_EQ(w.Canvas()->Layout().boxes.size(), 3u);
  w.Up();
  EXPECT_EQ(w.PathText(), "counter");

  QAction* editor = nullptr;
  for (QAction* a : w.findChild<QToolBar*>()->actions())
    if (a->text() == "Seqtor Editor...") editor = a;
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isEnabled());
  IDesigner* given = nullptr;
  w.SetEditorCommand([&](IDesigner* d) {
    given = d;
    doc.Top().name = "renamed";
  });
  // A disabled QAction ignores trigger(), so a filled given also shows that SetEditorCommand
  // enabled it.
  editor->trigger();
  EXPECT_EQ(given, static_cast<IDesigner*>(&doc));
  EXPECT_EQ(w.PathText(), "renamed");
}

}  // namespace
}  // namespace schematic

int main(int argc, char** argv) {
  // Qt picks its platform plug-in while QApplication is constructed, so this must come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
