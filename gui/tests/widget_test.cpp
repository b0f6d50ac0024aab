#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/logsupport.h"
#include "gui/canvas.h"
#include "gui/clipboard.h"
#include "gui/messageboxes.h"
#include "gui/mousehook.h"
#include "gui/widget.h"
#include "gui/windowinfo.h"

using core::GetLogFileName;
using core::SetLogFileName;
using gui::AddMouseHook;
using gui::CAlign;
using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::CBufferedPaint;
using gui::CCanvas;
using gui::CEdgeKind;
using gui::CMouseMessage;
using gui::CopyToClipboard;
using gui::CSysColor;
using gui::CWidget;
using gui::GetWindowClassName;
using gui::GetWindowText;
using gui::MouseHookCount;
using gui::MouseHookInstalled;
using gui::RemoveMouseHook;
using gui::ShowMessageBox;
using gui::SysColor;

namespace {

std::vector<int> Calls;
bool Refuse(CMouseMessage& m) {
  if (m.Type == QEvent::MouseButtonPress) Calls.push_back(1);
  return m.Type != QEvent::MouseButtonPress;
}
bool Watch(CMouseMessage& m) {
  if (m.Type == QEvent::MouseButtonPress) Calls.push_back(2);
  return true;
}

class CPressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++Presses;
    e->accept();
  }
};

}  // namespace

TEST(MouseHook, SwallowedClickStillReachesEveryCallback) {
  CPressCounter parent;
  parent.resize(100, 100);
  auto* child = new CPressCounter(&parent);
  child->setGeometry(10, 10, 50, 50);
  parent.show();

  AddMouseHook(&Watch);
  AddMouseHook(&Refuse);
  EXPECT_EQ(MouseHookCount(), 2);
  EXPECT_TRUE(MouseHookInstalled());
  Calls.clear();
  QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 5));
  // The newest callback runs first; the one after the refusal still sees the click.
  EXPECT_EQ(Calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(child->Presses, 0);
  EXPECT_EQ(parent.Presses, 0);

  RemoveMouseHook(&Refuse);
  RemoveMouseHook(&Refuse);  // not registered any more: nothing changes
  EXPECT_EQ(MouseHookCount(), 1);
  Calls.clear();
  QTest::mousePress(child, Qt::LeftButton, {}, QPoint(6, 6), 50);
  EXPECT_EQ(Calls, (std::vector<int>{2}));
  EXPECT_EQ(child->Presses, 1);
  RemoveMouseHook(&Watch);
  EXPECT_FALSE(MouseHookInstalled());
}

TEST(MouseHook, PropagatedMessageIsSeenOnce) {
  QWidget parent;
  parent.resize(100, 100);
  auto* child = new QWidget(&parent);  // ignores presses: Qt hands them to the parent
  child->setGeometry(10, 10, 50, 50);
  parent.show();
  AddMouseHook(&Watch);
  Calls.clear();
  QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 5), 100);
  EXPECT_EQ(Calls.size(), 1u);
  RemoveMouseHook(&Watch);
}

TEST(Widget, AlignedChildrenFillTheClientArea) {
  CWidget parent;
  parent.resize(200, 100);
  parent.SetNonClient(QMargins(2, 2, 2, 2));
  auto* top = new CWidget(&parent);
  top->resize(10, 20);
  top->SetAlign(CAlign::alTop);
  auto* left = new CWidget(&parent);
  left->resize(30, 10);
  left->SetAlign(CAlign::alLeft);
  auto* client = new CWidget(&parent);
  client->SetAlign(CAlign::alClient);
  parent.show();
  parent.AlignChildren();
  EXPECT_EQ(top->geometry(), QRect(2, 2, 196, 20));
  EXPECT_EQ(left->geometry(), QRect(2, 22, 30, 76));
  EXPECT_EQ(client->geometry(), QRect(32, 22, 166, 76));
  parent.resize(300, 100);
  EXPECT_EQ(client->geometry(), QRect(32, 22, 266, 76));
}

TEST(Canvas, EdgeAdjustsAndBufferedPaintCopies) {
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    CCanvas canvas(p);
    QRect r(0, 0, 20, 20);
    canvas.DrawEdge(r, CEdgeKind::edSunkenOuter, true);
    EXPECT_EQ(r, QRect(1, 1, 18, 18));
    CBufferedPaint buffer(p, QRect(5, 5, 4, 4), true, Qt::red);
  }
  EXPECT_EQ(image.pixel(6, 6), QColor(Qt::red).rgb());
  EXPECT_EQ(image.pixel(10, 10), QColor(Qt::white).rgb());
  EXPECT_EQ(image.pixel(0, 0), SysColor(CSysColor::clBtnShadow).rgb());
}

TEST(MessageBoxes, JobModeAnswersTheDefaultAndLogs) {
  std::string log = std::string(TARLIN_BINARY_DIR) + "/tests/gui_boxes.log";
  std::remove(log.c_str());
  std::string previous = GetLogFileName();
  SetLogFileName(log);
  EXPECT_EQ(ShowMessageBox(nullptr, "Overwrite?", "Confirmation", CBoxIcon::biQuestion, CBoxButtons::bbYesNo),
            CBoxAnswer::bxNo);
  EXPECT_EQ(ShowMessageBox(nullptr, "Disk full", "Error", CBoxIcon::biError, CBoxButtons::bbRetryCancel),
            CBoxAnswer::bxCancel);
  EXPECT_EQ(ShowMessageBox(nullptr, "Done", "", CBoxIcon::biNone, CBoxButtons::bbOk), CBoxAnswer::bxOk);
  SetLogFileName(previous);
  FILE* f = std::fopen(log.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[1024] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string text(buffer, n);
  EXPECT_NE(text.find("Confirmation: Overwrite? (No)"), std::string::npos) << text;
  EXPECT_NE(text.find("Error: Disk full (Cancel)"), std::string::npos) << text;
  std::remove(log.c_str());
}

// A load error in job mode is logged with the answer it got: a damaged object aborts the
// reading, any other error is ignored; the object's name is quoted when it has one.
TEST(MessageBoxes, JobModeLogsLoadErrorsWithTheirAnswer) {
  const std::string log = std::string(TARLIN_BINARY_DIR) + "/tests/gui_loaderrors.log";
  std::remove(log.c_str());
  const std::string previous = GetLogFileName();
  SetLogFileName(log);
  gui::CWidgetComponentUI ui;
  EXPECT_EQ(ui.LoadError("TForm", "Main", "bad property", true), core::CLoadErrorAnswer::Ignore);
  EXPECT_EQ(ui.LoadError("TForm", "", "bad property", false), core::CLoadErrorAnswer::Ignore);
  EXPECT_EQ(ui.Damaged("TButton", "Ok", "stream ends", true), core::CLoadErrorAnswer::Abort);
  EXPECT_EQ(ui.Damaged("TButton", "", "stream ends", false), core::CLoadErrorAnswer::Abort);
  SetLogFileName(previous);
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Each line: "[date time] " and the text, ended by CR LF.
    const size_t text = line.find("] ");
    ASSERT_NE(text, std::string::npos) << line;
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << line;
    lines.push_back(line.substr(text + 2, line.size() - text - 3));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Error reading TForm \"Main\": bad property (ignored)",
                                             "Error reading TForm: bad property (ignored)",
                                             "Error reading TButton \"Ok\": stream ends (damaged)",
                                             "Error reading TButton: stream ends (damaged)"}));
  std::remove(log.c_str());
}

TEST(Clipboard, TextReplacesTheContents) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("old");
  ASSERT_TRUE(CopyToClipboard("first line\r\nzweite Zeile \xc3\xa4"));
  EXPECT_EQ(clipboard->text(), QString::fromUtf8("first line\r\nzweite Zeile \xc3\xa4"));
  ASSERT_TRUE(CopyToClipboard(""));
  EXPECT_EQ(clipboard->text(), "");
}

TEST(WindowInfo, ClassNameAndCaptionAreCut) {
  QWidget w;
  w.setWindowTitle(QString(300, QLatin1Char('x')));
  EXPECT_EQ(GetWindowClassName(&w), "QWidget");
  EXPECT_EQ(GetWindowText(&w), std::string(255, 'x'));
  w.setWindowTitle("Registers");
  EXPECT_EQ(GetWindowText(&w), "Registers");
  EXPECT_EQ(GetWindowText(nullptr), "");
}
