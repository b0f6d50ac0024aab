/*
 * Tests the picture list, page control, group and check boxes, button, track bar and flat button
 * strip, by themselves and after a form holding them has been saved to a component file and read
 * back. The pictures are squares of one colour, so a test tells which image arrived by reading a
 * single pixel in the middle. The round trip looks up the controls of the second form by object
 * name and compares them with the values set on the first.
 */
#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>

#include "controls/commonctrls.h"
#include "controls/drawsupport.h"
#include "controls/flatcontrols.h"
#include "controls/forms.h"
#include "controls/imagelist.h"
#include "core/components/componentfile.h"
#include "core/tests/test_util.h"

using controls::CButton;
using controls::CCheckBox;
using controls::CFlatButtons;
using controls::CForm;
using controls::CGroupBox;
using controls::CImageList;
using controls::CPageControl;
using controls::CTabSheet;
using controls::CTrackBar;
using controls::ShortenText;
using core::SafeReadComponentResFile;
using core::SaveToFile;

namespace {

QImage Filled(QColor color, int size = 16) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// The colour at the centre of a tab's icon.
QColor TabIconColor(const CPageControl* pages, int index) {
  const QIcon icon = pages->tabIcon(index);
  // A tab without an icon gives an invalid colour, so a comparison with a real colour fails
  // instead of reading a pixel of an empty image.
  if (icon.isNull()) return QColor();
  const QImage image = icon.pixmap(16, 16).toImage();
  // The middle is taken from the real image size, since QIcon may return a pixmap smaller than the
  // 16 by 16 asked for.
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

CTabSheet* NewSheet(CPageControl* pages, const char* name, const char* caption) {
  auto* sheet = new CTabSheet(pages);
  sheet->setObjectName(name);
  sheet->SetCaption(caption);
  pages->AddSheet(sheet);
  return sheet;
}

// Saves a form and reads it back into a new one.
std::unique_ptr<CForm> RoundTrip(CForm* form, const TempDir& dir) {
  const std::string file = dir.File("form.TKD");
  SaveToFile(file, form, 4, 0, nullptr);
  QObject* read = nullptr;
  SafeReadComponentResFile(file, read, 4, 0, nullptr);
  // A read that leaves the pointer null ends as a null result, so the caller has to check it
  // before use.
  return std::unique_ptr<CForm>(qobject_cast<CForm*>(read));
}

}  // namespace

TEST(ImageList, ImagesSurviveTheirPicture) {
  CImageList list;
  list.SetWidth(8);
  list.SetHeight(8);
  EXPECT_TRUE(list.GetBitmap().isEmpty());
  list.Add(Filled(Qt::red, 8));
  list.Add(Filled(Qt::blue, 20));  // scaled to the list's size
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Image(1).size(), QSize(8, 8));
  // Indexes outside 0 to Count() - 1 give a null image or icon, just past the end (2 of 2) as well
  // as below zero.
  EXPECT_TRUE(list.Image(2).isNull());
  EXPECT_TRUE(list.Icon(-1).isNull());

  CImageList copy;
  // Width and height go before the bitmap, because a new size empties a list.
  copy.SetWidth(8);
  copy.SetHeight(8);
  copy.SetBitmap(list.GetBitmap());
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Image(0).pixelColor(4, 4), QColor(Qt::red));
  EXPECT_EQ(copy.Image(1).pixelColor(4, 4), QColor(Qt::blue));
  // Text that holds no picture leaves the list empty; the two former images do not stay.
  copy.SetBitmap("not a picture");
  EXPECT_EQ(copy.Count(), 0);
  // A new size empties the list: its images no longer fit.
  list.SetWidth(10);
  EXPECT_EQ(list.Count(), 0);
}

TEST(PageControl, ImagesFollowTheSheetsAndTheList) {
  CForm form(nullptr);
  auto* images = new CImageList(&form);
  images->Add(Filled(Qt::red));
  auto* pages = new CPageControl(&form);
  CTabSheet* first = NewSheet(pages, "First", "One");
  CTabSheet* second = NewSheet(pages, "Second", "Two");
  second->SetImageIndex(1);
  EXPECT_TRUE(pages->tabIcon(0).isNull());  // no list yet

  pages->SetImages(images);
  // The first sheet never had an index set, so it shows image 0, the red one.
  EXPECT_EQ(TabIconColor(pages, 0), QColor(Qt::red));
  EXPECT_TRUE(pages->tabIcon(1).isNull());  // index 1 is not in the list yet
  // Adding to the list is enough: the tabs fetch their icons again without another SetImages call.
  images->Add(Filled(Qt::green));
  EXPECT_EQ(TabIconColor(pages, 1), QColor(Qt::green));
  first->SetImageIndex(1);
  EXPECT_EQ(TabIconColor(pages, 0), QColor(Qt::green));

  delete images;  // the control lets go of a list that is destroyed
  EXPECT_EQ(pages->GetImages(), nullptr);
  // Run by hand to show that the icons can be set again with no list: tab 0 then has none.
  pages->SetImageIndexes();
  EXPECT_TRUE(pages->tabIcon(0).isNull());
}

TEST(PageControl, FixedWidthTabsShortenTheirCaptions) {
  CForm form(nullptr);
  form.show();  // a hidden control hears of its new size only when shown
  auto* pages = new CPageControl(&form);
  pages->resize(300, 200);
  pages->show();
  pages->SetFixedWidth(true);
  NewSheet(pages, "A", "Source");
  CTabSheet* longer = NewSheet(pages, "B", "A caption much too long for a third of the control");
  NewSheet(pages, "C", "Memory");
  EXPECT_EQ(pages->VisibleCount, 3u);
  // With three tabs in 300 pixels: (300 - 9 + 3) / 3 = 98, less 2 gives 96 for each tab.
  EXPECT_EQ(pages->TabWidth(), (300 - 3 * 3 + 3) / 3 - 2);
  const QString shown = pages->tabText(1);
  EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
  // The tab shows exactly what ShortenText makes of the caption for the room on a tab, while the
  // sheet keeps the whole caption.
  EXPECT_EQ(shown, ShortenText(QFontMetrics(pages->tabBar()->font()), longer->GetCaption(), pages->CaptionRoom()));
  EXPECT_EQ(longer->GetCaption(), "A caption much too long for a third of the control");
  EXPECT_EQ(pages->tabText(0), "Source");

  // A wider control spreads the new width over the tabs and shows more of the caption.
  pages->resize(900, 200);
  // Now (900 - 9 + 3) / 3 = 298, less 2 gives 296.
  EXPECT_EQ(pages->TabWidth(), (900 - 3 * 3 + 3) / 3 - 2);
  EXPECT_GT(pages->tabText(1).size(), shown.size());
  pages->SetFixedWidth(false);
  EXPECT_EQ(pages->tabText(1), longer->GetCaption());
}

TEST(PageControl, AddingASheetTwiceKeepsOneTab) {
  CPageControl pages;
  CTabSheet* sheet = NewSheet(&pages, "Only", "Only");
  // NewSheet has added the sheet already, so this is the second time.
  pages.AddSheet(sheet);
  EXPECT_EQ(pages.count(), 1);
}

TEST(CommonControls, RoundTripThroughAComponentFile) {
  TempDir dir;
  CForm form(nullptr);
  form.setObjectName("Options");
  auto* images = new CImageList(&form);
  images->setObjectName("Glyphs");
  images->Add(Filled(Qt::red));
  images->Add(Filled(Qt::blue));
  auto* pages = new CPageControl(&form);
  pages->setObjectName("Pages");
  pages->SetImages(images);
  pages->SetButtons(true);
  pages->FocusNever = true;
  NewSheet(pages, "General", "General")->SetImageIndex(1);
  CTabSheet* serial = NewSheet(pages, "Serial", "Serial port");
  NewSheet(pages, "Files", "Files")->SetImageIndex(0);
  // The middle page is made active, so neither the first nor the last page would pass the check by
  // chance.
  pages->SetActivePage(serial);
  auto* group = new CGroupBox(serial);
  group->setObjectName("Mode");
  group->setTitle("Receive mode");
  auto* check = new CCheckBox(group);
  check->setObjectName("TextMode");
  check->setText("Text file");
  check->setChecked(true);
  check->SetTransparent(true);
  auto* button = new CButton(&form);
  button->setObjectName("Ok");
  button->setText("Ok");
  button->SetBackColor(QColor(0x80, 0xC0, 0xFF));
  auto* track = new CTrackBar(&form);
  track->setObjectName("Speed");
  track->setMinimum(1);
  track->setMaximum(50);
  track->setValue(20);
  track->SelectRange = true;
  auto* strip = new CFlatButtons(&form);
  strip->setObjectName("Tools");
  strip->SetButtonsWidth(20);
  strip->SetButtonsHeight(18);
  strip->SetButtonsCount(2);
  strip->SetImages(images);

  // From here on the checks look only at the form read back; the first form stays alive beside it.
  std::unique_ptr<CForm> read = RoundTrip(&form, dir);
  ASSERT_NE(read, nullptr);
  auto* p = read->findChild<CPageControl*>("Pages");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count(), 3);
  EXPECT_EQ(p->tabText(0), "General");
  EXPECT_EQ(p->tabText(1), "Serial port");
  EXPECT_EQ(p->tabText(2), "Files");
  EXPECT_EQ(p->widget(1)->objectName(), "Serial");
  EXPECT_EQ(p->currentIndex(), 1);
  EXPECT_TRUE(p->GetButtons());
  EXPECT_TRUE(p->FocusNever);
  ASSERT_NE(p->GetImages(), nullptr);
  EXPECT_EQ(p->GetImages()->objectName(), "Glyphs");
  EXPECT_EQ(p->GetImages()->Count(), 2);
  EXPECT_EQ(TabIconColor(p, 0), QColor(Qt::blue));
  EXPECT_EQ(TabIconColor(p, 1), QColor(Qt::red));  // ImageIndex 0 by default
  EXPECT_EQ(qobject_cast<CTabSheet*>(p->widget(0))->GetImageIndex(), 1);
  // No private part of the control came back as a component of its own.
  EXPECT_EQ(p->findChildren<QTabBar*>().size(), 1);

  auto* g = read->findChild<CGroupBox*>("Mode");
  ASSERT_NE(g, nullptr);
  // Nesting survives the file: the group lies in the second sheet and the check box in the group.
  EXPECT_EQ(g->parent(), p->widget(1));
  EXPECT_EQ(g->title(), "Receive mode");
  auto* c = read->findChild<CCheckBox*>("TextMode");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parent(), g);
  EXPECT_TRUE(c->isChecked());
  EXPECT_TRUE(c->GetTransparent());
  EXPECT_EQ(c->text(), "Text file");
  auto* b = read->findChild<CButton*>("Ok");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetBackColor(), QColor(0x80, 0xC0, 0xFF));
  // The colour has to reach the palette as well as the property, since the palette is what a style
  // paints with.
  EXPECT_EQ(b->palette().color(QPalette::Button), QColor(0x80, 0xC0, 0xFF));
  auto* t = read->findChild<CTrackBar*>("Speed");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->minimum(), 1);
  EXPECT_EQ(t->maximum(), 50);
  EXPECT_EQ(t->value(), 20);
  EXPECT_TRUE(t->SelectRange);
  auto* s = read->findChild<CFlatButtons*>("Tools");
  ASSERT_NE(s, nullptr);
  // The strip and the page control must share one list again, not hold two lists with equal
  // images.
  ASSERT_EQ(s->GetImages(), p->GetImages());
  ASSERT_EQ(s->GetButtonsCount(), 2);
  // Button 1 takes image 1 of the shared list, the blue one.
  EXPECT_EQ(s->Button(1)->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
  // Two buttons of 20 pixels with no separator make 40.
  EXPECT_EQ(s->width(), 40);
}

TEST(CommonControls, DefaultsAndTheTrackBarSelection) {
  CButton button;
  EXPECT_EQ(button.GetBackColor(), QColor(Qt::white));
  CCheckBox box;
  EXPECT_FALSE(box.GetTransparent());

  // The selection range is drawn only when switched on and not empty.
  CTrackBar track;
  track.resize(200, 40);
  track.setRange(0, 100);
  // The range 20 to 60 is set while SelectRange is off, so the two pictures below differ only by
  // that switch.
  track.SelStart = 20;
  track.SelEnd = 60;
  auto grab = [&] { return track.grab().toImage(); };
  grab();  // the first picture comes before the style has polished the control
  const QImage plain = grab();
  track.SelectRange = true;
  const QImage selected = grab();
  EXPECT_NE(plain, selected);
  // The end 10 lies before the start 20, so the picture must equal the one without a selection.
  track.SelEnd = 10;  // empty range
  EXPECT_EQ(grab(), plain);
}
