// The views of the display devices and their settings dialog, offscreen.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/components/language.h"
#include "devices/display/displays.h"
#include "devices/display/displayviews.h"
#include "devices/display/tests/scripts.h"
#include "devices/standard/systemobject.h"
#include "tools/dev/testsupport/offscreen.h"
#include "tools/dev/testsupport/screenshown.h"

using controls::SetDialogDriver;

using namespace disptest;

namespace {

// The dialog driver a test installs goes before the application.
const auto* Environment =
    testsupport::AddOffscreenEnvironment<QApplication>("display_view_tests", {}, [] { SetDialogDriver(nullptr); });

template <class I>
struct CCallback : I {
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
};
struct CSizeSink final : CCallback<win::ISizeChanging> {
  std::vector<QSize> Calls;
  HRESULT SizeChanging(SIZE* size) override {
    Calls.emplace_back(size->cx, size->cy);
    size->cx += 10;  // the view keeps its picture's size whatever the host answers
    return S_OK;
  }
};

// Records the regions painted in a widget.
struct CPaintSpy final : QObject {
  std::vector<QRegion> Regions;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) Regions.push_back(static_cast<QPaintEvent*>(e)->region());
    return false;
  }
};

struct CViewFixture {
  QWidget Host;
  CSizeSink Sizes;
  disp::CDisplayBase* Device;
  win::CDeviceViewData* View = nullptr;

  explicit CViewFixture(disp::CDisplayBase* device) : Device(device) {
    Host.resize(400, 300);
    Host.show();
  }
  ~CViewFixture() {
    if (View) View->View->Release();
    Device->Release();
  }
  bool Open() {
    if (Device->CreateView("Standart", &Host, &View) != S_OK) return false;
    View->SizeChanging = &Sizes;
    return true;
  }
  disp::CDisplayWindow* Window() const {
    return static_cast<disp::CDisplayWindow*>(static_cast<disp::CDisplayView*>(View->View)->Window());
  }
};

TEST(DisplayView, FirstUpdateFitsThePicture) {
  struct CCase {
    bool Graphic;
    QSize Size;
  } cases[] = {{true, {128, 64}}, {false, {240, 96}}};
  for (const CCase& c : cases) {
    CViewFixture f(c.Graphic ? static_cast<disp::CDisplayBase*>(new disp::CGraphicDisplay("D"))
                             : new disp::CControllerDisplay("D"));
    EXPECT_EQ(f.Device->CreateView("standart", &f.Host, &f.View), E_FAIL);
    ASSERT_TRUE(f.Open());
    EXPECT_STREQ(f.View->Type, "Standart");
    EXPECT_EQ(f.View->View->Update(0), S_OK);
    EXPECT_FALSE(f.Window()->FirstUpdate());
    EXPECT_EQ(f.Window()->size(), c.Size);
    EXPECT_EQ(f.Window()->pos(), QPoint(0, 0));
    ASSERT_FALSE(f.Sizes.Calls.empty());
    EXPECT_EQ(f.Sizes.Calls.front(), c.Size);
    // The host's size is ignored: the view answers its own.
    SIZE s{500, 500};
    EXPECT_EQ(f.View->View->SetSize(&s), S_OK);
    EXPECT_EQ(QSize(s.cx, s.cy), c.Size);
    // No settings of its own.
    EXPECT_EQ(f.View->View->GetConfig(), S_OK);
    EXPECT_STREQ(f.View->ConfigText, "");
    EXPECT_EQ(f.View->View->SetConfig("Width=3"), S_OK);
  }
}

TEST(DisplayView, UpdatesRepaintOnlyWhatChanged) {
  CViewFixture f(new disp::CGraphicDisplay("D"));
  ASSERT_TRUE(f.Open());
  f.View->View->Update(0);
  CPaintSpy spy;
  f.Window()->installEventFilter(&spy);
  QTRY_VERIFY_WITH_TIMEOUT(f.Window()->isVisible(), 5000);
  QCoreApplication::processEvents();
  spy.Regions.clear();

  CScript s;
  SetPointer(s, 3 * 16 + 2);
  s.push_back({rData, 0xFF});
  s.push_back({rInstr, 0xC4});
  RunScript(*f.Device, s);
  ASSERT_EQ(f.Device->UpdateState(), 1);
  f.View->View->Update(1);
  QTRY_VERIFY_WITH_TIMEOUT(!spy.Regions.empty(), 5000);
  EXPECT_EQ(spy.Regions.back().boundingRect(), QRect(16, 3, 8, 1));
  // What the window shows is the model's picture.
  const QImage shown = f.Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.pixel(16, 3), 0xFF000000u);
  EXPECT_EQ(shown.pixel(24, 3), f.Device->Model().Background());

  // A full redraw (graphic home) repaints the whole window.
  spy.Regions.clear();
  RunScript(*f.Device, {{rData, 16}, {rData, 0}, {rInstr, 0x42}});
  f.View->View->Update(1);
  QTRY_VERIFY_WITH_TIMEOUT(!spy.Regions.empty(), 5000);
  EXPECT_EQ(spy.Regions.back().boundingRect(), QRect(0, 0, 128, 64));
}

// A run refreshes at the host's pace, so one update may follow several changes: the screen
// (not a fresh repaint) shows all of them, on both models.
TEST(DisplayView, OneUpdateAfterSeveralChangesShowsThemAll) {
  const struct {
    bool Graphic;
    CScript Changes;
  } cases[] = {
      // Two bytes in auto-write mode at the top left, then one far from them.
      {true, [] {
         CScript s;
         SetPointer(s, 0);
         s.insert(s.end(), {{rInstr, 0xB0}, {rData, 0xFF}, {rData, 0x81}, {rInstr, 0xB2}});
         SetPointer(s, 40 * 16 + 9);
         s.insert(s.end(), {{rData, 0xF0}, {rInstr, 0xC4}});
         return s;
       }()},
      // Three columns of page 0, then one of page 3.
      {false,
       {{rInstr, 0xB8}, {rInstr, 0}, {rData, 0xFF}, {rData, 0x0F}, {rData, 0x81}, {rInstr, 0xBB}, {rInstr, 70},
        {rData, 0xFF}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Graphic ? "graphic" : "controller");
    CViewFixture f(c.Graphic ? static_cast<disp::CDisplayBase*>(new disp::CGraphicDisplay("D"))
                             : new disp::CControllerDisplay("D"));
    ASSERT_TRUE(f.Open());
    f.View->View->Update(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Host));
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ScreenShown(f.Window()), testsupport::FullyPainted(f.Window()), 5000);
    const QImage blank = testsupport::ScreenShown(f.Window());
    RunScript(*f.Device, c.Changes);
    f.View->View->Update(1);
    // The one repaint that follows shows every change at once (nothing else repaints the
    // window here, so the first picture that differs is that repaint's).
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::ScreenShown(f.Window()) != blank, 5000);
    EXPECT_EQ(testsupport::ScreenShown(f.Window()), testsupport::FullyPainted(f.Window()));
    // A single change after that still copies just its byte.
    CPaintSpy spy;
    f.Window()->installEventFilter(&spy);
    RunScript(*f.Device, c.Graphic ? CScript{{rData, 0x0F}, {rInstr, 0xC4}} : CScript{{rData, 0x3C}});
    f.View->View->Update(1);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.Regions.empty(), 5000);
    EXPECT_EQ(spy.Regions.back().boundingRect(), f.Device->Model().LastRects().front());
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ScreenShown(f.Window()), testsupport::FullyPainted(f.Window()), 5000);
  }
}

TEST(DisplayView, PropertiesChangeTheGeometry) {
  CViewFixture f(new disp::CGraphicDisplay("D"));
  ASSERT_TRUE(f.Open());
  f.View->View->Update(0);
  std::string caption;
  SetDialogDriver([&caption](QDialog* dialog) {
    auto* d = static_cast<disp::TDisplayProperties*>(dialog);
    caption = d->windowTitle().toStdString();
    EXPECT_EQ(d->EdWidth->text(), "128");
    EXPECT_EQ(d->EdGrain->text(), "1");
    EXPECT_FALSE(d->BtnTurn->isChecked());
    d->EdWidth->setText("100");
    emit d->EdWidth->editingFinished();
    EXPECT_EQ(d->EdWidth->text(), "96");
    d->EdGrain->setText("0");
    emit d->EdGrain->editingFinished();
    EXPECT_EQ(d->EdGrain->text(), "1");
    d->EdHeight->setText("40");  // taken over by Ok without leaving the field
    d->BtnTurn->click();
    d->BtnOK->click();
  });
  EXPECT_EQ(f.Device->Properties(), S_OK);
  EXPECT_EQ(caption, "Graphic LCD Options");
  EXPECT_EQ(f.Device->Model().Geometry(), (disp::CGeometry{96, 40, 1, false, true}));
  EXPECT_EQ(f.Device->UpdateState(), 2);
  f.View->View->Update(1);
  EXPECT_EQ(f.Window()->size(), QSize(40, 96));

  // Cancel leaves everything as it was.
  SetDialogDriver([](QDialog* dialog) {
    auto* d = static_cast<disp::TDisplayProperties*>(dialog);
    d->EdWidth->setText("8");
    emit d->EdWidth->editingFinished();
    d->BtnCancel->click();
  });
  EXPECT_EQ(f.Device->Properties(), S_OK);
  EXPECT_EQ(f.Device->Model().Geometry(), (disp::CGeometry{96, 40, 1, false, true}));
  SetDialogDriver(nullptr);
}

// The dialog takes its texts from the language file of the devices folder, the graphic
// module's caption and the controller's alike, and follows a switch.
TEST(DisplayDialog, TextsFollowTheLibrarysLanguage) {
  const std::string saved = bp::Library().Folder;
  bp::Library().Folder = TARLIN_DIST_DIR "/Devices";
  bp::StartLibraryLanguage();
  std::vector<QStringList> seen;
  SetDialogDriver([&seen](QDialog* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) texts << b->text();
    seen.push_back(texts);
    dialog->reject();
  });
  disp::CSettingsList list;
  for (const char* language : {"Russian", "English"}) {
    ASSERT_EQ(bp::SetLibraryLanguage(language), S_OK) << language;
    for (bool graphic : {true, false}) EXPECT_FALSE(disp::EditDisplaySettings(list, graphic, -8, -1));
  }
  SetDialogDriver(nullptr);
  bp::StopLibraryLanguage();
  bp::Library().Folder = saved;
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].front(), QString::fromUtf8("Параметры графического ЖКИ"));
  EXPECT_EQ(seen[1].front(), QString::fromUtf8("Параметры контроллера ЖКИ"));
  EXPECT_EQ(seen[2].front(), "Graphic LCD Options");
  EXPECT_EQ(seen[3].front(), "LCD Controller Options");
  EXPECT_TRUE(seen[0].contains(QString::fromUtf8("Ширина в точках (кратна 8):")));
  EXPECT_TRUE(seen[2].contains("Pixel width (divisible by 8):"));
  // Every text but "Ok" differs between the languages.
  ASSERT_EQ(seen[0].size(), seen[2].size());
  for (int i = 0; i < seen[0].size(); ++i) {
    if (seen[2][i] != "Ok") {
      EXPECT_NE(seen[0][i], seen[2][i]) << seen[2][i].toStdString();
    }
  }
}

// The fields' rules: rounded by the device's mask, never below one step of it (a width
// of 0 would show nothing), never past the largest picture; text that is no number
// keeps the value.
TEST(DisplayDialog, FieldRules) {
  struct CCase {
    int Mask;
    const char* Typed;
    const char* Shown;
  } sizes[] = {{-8, "100", "96"}, {-8, "-5", "8"},   {-8, "5", "8"},        {-8, "0", "8"},
               {-8, "abc", "64"}, {-8, "", "64"},    {-8, "+16", "16"},     {-1, "0", "1"},
               {-1, "61", "61"},  {-1, "1e3", "64"}, {-8, "99999", "2048"}, {-1, "2047", "2047"}};
  for (const CCase& c : sizes) {
    SCOPED_TRACE(c.Typed);
    disp::CDisplaySettingsForm form;
    form.Values = {64, 64, 2, false, false};
    form.WidthMask = form.HeightMask = c.Mask;
    EXPECT_EQ(form.LeaveWidth(c.Typed), c.Shown);
    EXPECT_EQ(form.LeaveHeight(c.Typed), c.Shown);
  }
  struct CGrainCase {
    const char* Typed;
    const char* Shown;
  } grains[] = {{"0", "1"}, {"-3", "1"}, {"4", "4"}, {"1000", "32"}, {"x", "2"}};
  for (const CGrainCase& c : grains) {
    disp::CDisplaySettingsForm form;
    form.Values.Grain = 2;
    EXPECT_EQ(form.LeaveGrain(c.Typed), c.Shown) << c.Typed;
  }
}

TEST(DisplayDialog, LayoutAndTexts) {
  disp::TDisplayProperties d;
  EXPECT_EQ(d.size(), QSize(167, 211));
  EXPECT_EQ(d.EdWidth->geometry(), QRect(4, 24, 157, 24));
  EXPECT_EQ(d.BtnCancel->geometry(), QRect(84, 180, 77, 25));
  EXPECT_TRUE(d.BtnOK->isDefault());
  EXPECT_EQ(d.BtnReverse->text(), "Reverse");
  EXPECT_TRUE(d.BtnReverse->isCheckable());
}

}  // namespace
