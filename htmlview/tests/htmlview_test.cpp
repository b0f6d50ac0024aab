/*
 * Drives the viewer control together with the viewer library it loads at run time, mostly on pages
 * written into a temporary folder. The fixture points the shared context at the built library and
 * makes that folder the start folder, then puts the old start folder back. The tests reach into
 * the inner text browser to send link clicks and keys, and read the outcome from the control, so
 * the events between both sides are covered as well.
 */
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/controlscontext.h"
#include "controls/forms.h"
#include "controls/htmlviewer.h"
#include "core/paths.h"
#include "htmlview/htmlviewapi.h"

using controls::CForm;
using controls::CHTMLViewer;
using controls::ControlsContext;
using core::AppContext;
using core::CBaseDir;
using core::SetStartPath;

namespace {

namespace fs = std::filesystem;

// Pages in a folder made the start folder for one test.
class HtmlViewer : public ::testing::Test {
 protected:
  // The context is shared by the tests of the process, so the library path is set anew here and
  // the start folder is saved for TearDown.
  void SetUp() override {
    ControlsContext().HTMLViewerLibrary = std::string(TARLIN_DIST_DIR) + "/HTMLView.so";
    char name[] = "/tmp/htmlviewXXXXXX";
    FDir = mkdtemp(name);
    FSaved = AppContext().StartPath;
    SetStartPath(FDir.string());
    // "intro" lies at the top of the page and "usage" behind 80 paragraphs, so a jump to "usage"
    // has to scroll.
    Write("help.htm",
          "<html><head><title>Help</title></head><body><h1><a name=\"intro\"></a>Intro</h1>"
          "<p><a href=\"other.htm#part\">other</a> <a href=\"http://example.org/\">outside</a></p>" +
              std::string(200, '\n') + "<p>x</p>" + Filler() + "<h2><a name=\"usage\"></a>Usage</h2>" + Filler() +
              "</body></html>");
    Write("other.htm", "<html><head><title>Other</title></head><body>" + Filler() +
                           "<a name=\"part\"></a><p>Part</p></body></html>");
  }
  void TearDown() override {
    // The start folder is put back before the temporary one is deleted, so it does not name a
    // missing folder in between.
    SetStartPath(FSaved);
    fs::remove_all(FDir);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(FDir / name) << text; }
  static std::string Filler() {
    std::string s;
    // 80 paragraphs are far higher than the 200 pixels the tests give the viewer, and the numbered
    // texts serve as search words.
    for (int i = 0; i < 80; ++i) s += "<p>line " + std::to_string(i) + "</p>";
    return s;
  }
  // The browser is created inside the library, but as a descendant widget of the control it can be
  // found from here.
  static QTextBrowser* Browser(CHTMLViewer& v) { return v.findChild<QTextBrowser*>(); }

  fs::path FDir;
  std::string FSaved;
};

}  // namespace

TEST(HtmlViewerHost, WithoutTheLibraryTheControlIsEmpty) {
  // The failed load must leave a usable control without a viewer: SetFileName and Loaded may be
  // called and File stays empty.
  ControlsContext().HTMLViewerLibrary = "/nonexistent/HTMLView.so";
  {
    CHTMLViewer viewer;
    viewer.setGeometry(0, 0, 100, 100);
    viewer.SetFileName("help.htm#intro");
    viewer.Loaded();
    EXPECT_FALSE(viewer.HasViewer());
    EXPECT_EQ(viewer.File(), "");
  }
  // A later control tries again and finds it.
  ControlsContext().HTMLViewerLibrary = std::string(TARLIN_DIST_DIR) + "/HTMLView.so";
  CHTMLViewer viewer;
  EXPECT_TRUE(viewer.HasViewer());
}

TEST_F(HtmlViewer, FileNameWithTargets) {
  CHTMLViewer viewer;
  viewer.BaseDir = CBaseDir::bdStartPath;
  viewer.resize(300, 200);
  viewer.show();
  std::vector<std::string> changes;
  viewer.OnHTMLChanged = [&](const std::string& name) { changes.push_back(name); };
  viewer.SetFileName("help.htm#intro");
  EXPECT_EQ(viewer.File(), "");  // nothing before the control is loaded
  EXPECT_TRUE(changes.empty());
  viewer.Loaded();
  EXPECT_EQ(viewer.File(), "help.htm");
  EXPECT_EQ(viewer.FileName(), "help.htm#intro");
  QTextBrowser* browser = Browser(viewer);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->documentTitle(), "Help");
  viewer.SetFileName("help.htm#usage");
  // The name set before Loaded is reported once, at loading; the one set afterwards is reported
  // right away.
  EXPECT_EQ(changes, (std::vector<std::string>{"help.htm#intro", "help.htm#usage"}));
  EXPECT_GT(browser->verticalScrollBar()->value(), 0);
  // One page, two places: back returns to the first place.
  EXPECT_EQ(viewer.Viewer()->GoHistory(-1), htmlview::S_Ok);
  EXPECT_EQ(viewer.FileName(), "help.htm#intro");
  // File and first place count as one entry, so a single step back has already reached the start.
  EXPECT_EQ(viewer.Viewer()->GoHistory(-1), htmlview::E_Fail);
}

TEST_F(HtmlViewer, LinksAreReportedThenFollowedAndHistoryGoesBack) {
  CForm form;
  form.resize(300, 200);
  auto* viewer = new CHTMLViewer(&form);
  viewer->BaseDir = CBaseDir::bdStartPath;
  viewer->resize(300, 200);
  form.show();
  std::vector<std::string> links;
  // Captured by reference below, so the test decides link by link whether the host claims it.
  bool take = false;
  viewer->OnHotSpotClick = [&](CHTMLViewer*, const std::string& link, bool& handled) {
    links.push_back(link);
    handled = take;
  };
  viewer->SetFileName("help.htm");
  viewer->Loaded();
  EXPECT_EQ(form.windowTitle(), "Help");  // the page's title names the window
  QTextBrowser* browser = Browser(*viewer);
  // A link the host takes is not followed; an outside address is only reported.
  take = true;
  // The signal is emitted as a click on the link would do it; with take set the page stays.
  emit browser->anchorClicked(QUrl("other.htm#part"));
  EXPECT_EQ(viewer->FileName(), "help.htm");
  take = false;
  emit browser->anchorClicked(QUrl("http://example.org/"));
  EXPECT_EQ(viewer->FileName(), "help.htm");
  emit browser->anchorClicked(QUrl("other.htm#part"));
  EXPECT_EQ(links, (std::vector<std::string>{"other.htm#part", "http://example.org/", "other.htm#part"}));
  EXPECT_EQ(viewer->FileName(), "other.htm#part");
  EXPECT_EQ(form.windowTitle(), "Other");
  QTest::keyClick(browser, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(viewer->FileName(), "help.htm");
  QTest::keyClick(browser, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(viewer->FileName(), "other.htm#part");
}

TEST_F(HtmlViewer, FindAndKeysForTheForm) {
  CForm form;
  form.setProperty("KeyPreview", true);
  auto* viewer = new CHTMLViewer(&form);
  viewer->BaseDir = CBaseDir::bdStartPath;
  viewer->resize(300, 200);
  form.show();
  viewer->SetFileName("help.htm");
  viewer->Loaded();
  QTextBrowser* browser = Browser(*viewer);
  EXPECT_EQ(viewer->Viewer()->Find("line 79", 0), htmlview::S_Ok);
  EXPECT_EQ(browser->textCursor().selectedText(), "line 79");
  EXPECT_EQ(viewer->Viewer()->Find("line 3", 0), htmlview::S_Ok);  // from the top again
  EXPECT_EQ(browser->textCursor().selectedText(), "line 3");
  EXPECT_EQ(viewer->Viewer()->Find("absent", 0), htmlview::E_Fail);

  struct CKeys : QObject {
    std::vector<int> Keys;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) Keys.push_back(static_cast<QKeyEvent*>(e)->key());
      return false;
    }
  } seen;
  form.installEventFilter(&seen);
  // The viewer has no use for F5, so the press must come out at the form.
  QTest::keyClick(browser, Qt::Key_F5);
  EXPECT_NE(std::find(seen.Keys.begin(), seen.Keys.end(), int(Qt::Key_F5)), seen.Keys.end());
}

TEST_F(HtmlViewer, ShippedHelpPages) {
  for (const char* language : {"English", "Russian"}) {
    const std::string folder = std::string(TARLIN_DIST_DIR) + "/Help/" + language;
    ASSERT_TRUE(fs::exists(folder + "/index.htm")) << folder;
    SetStartPath(folder);
    CHTMLViewer viewer;
    viewer.BaseDir = CBaseDir::bdStartPath;
    viewer.resize(300, 200);
    viewer.SetFileName("index.htm");
    viewer.Loaded();
    // A link is followed to an existing file only, so this checks that usage.htm is shipped beside
    // the index page in both languages.
    emit Browser(viewer)->anchorClicked(QUrl("usage.htm#keys"));
    EXPECT_EQ(viewer.FileName(), "usage.htm#keys") << language;
    viewer.Viewer()->GoHistory(-1);
    EXPECT_EQ(viewer.FileName(), "index.htm") << language;
  }
}
