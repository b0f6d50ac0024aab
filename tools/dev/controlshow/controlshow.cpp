// A window with every control of the library: docks with tool windows at the edges of a
// client area, a floating tool window, flat buttons, flat check boxes and edits, the common
// controls, a page control with fixed-width tabs, a main menu and a form in the
// multiple-document area.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "controls/commonctrls.h"
#include "controls/flatcontrols.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "controls/imagelist.h"
#include "controls/menus.h"
#include "controls/toolwindows.h"

namespace {

std::vector<QIcon> MakeImages() {
  std::vector<QIcon> images;
  const QColor colors[] = {Qt::darkGreen, Qt::darkBlue, Qt::darkRed, Qt::darkMagenta, Qt::darkCyan, Qt::darkYellow};
  for (int i = 0; i < 6; ++i) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colors[i]);
    p.setPen(Qt::NoPen);
    if (i % 2)
      p.drawEllipse(2, 2, 12, 12);
    else
      p.drawRect(3, 3, 10, 10);
    images.push_back(QIcon(pm));
  }
  return images;
}

CFlatToolWindow* NewToolWindow(QWidget* area, const char* caption, int w, int h) {
  auto* t = new CFlatToolWindow(area);
  t->SetCaption(caption);
  t->Buttons = true;
  t->ReSizable = true;
  t->DockingTo = CFlatToolWindow::dtLeft | CFlatToolWindow::dtTop | CFlatToolWindow::dtRight | CFlatToolWindow::dtBottom;
  t->SetClientSize(w, h);
  t->show();
  t->Loaded();
  return t;
}

CFlatDock* NewDock(QWidget* area, CAlign align) {
  auto* d = new CFlatDock(area);
  d->SetAlign(align);
  d->SetGrouping(true);
  d->SetLoaded();
  d->show();
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const char* grab = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--grab") == 0) grab = argv[i + 1];
  CApplication app(argc, argv);
  FlatStartup();

  QMainWindow main;
  main.setWindowTitle("Controls");
  main.resize(900, 620);
  auto* menu = new CMainMenu(&main);
  main.setMenuBar(menu);
  QMenu* file = menu->addMenu("&File");
  *file << MenuI([&main] { main.close(); }, "E&xit", "Alt+X", nullptr);
  QMenu* view = menu->addMenu("&View");
  *view << MenuI(nullptr, "&Registers", "F5", nullptr) << MenuS(nullptr) << MenuI(nullptr, "&Memory", "", nullptr);
  menu->SetVisible(true);

  // The client area with a dock on each edge and a multiple-document area in the middle.
  auto* area = new CWidget(&main);
  main.setCentralWidget(area);
  CFlatDock* top = NewDock(area, alTop);
  CFlatDock* left = NewDock(area, alLeft);
  CFlatDock* right = NewDock(area, alRight);
  CFlatDock* bottom = NewDock(area, alBottom);
  auto* mdiHolder = new CWidget(area);
  mdiHolder->SetAlign(alClient);
  auto* mdi = new QMdiArea(mdiHolder);
  auto* mdiLayout = new QVBoxLayout(mdiHolder);
  mdiLayout->setContentsMargins(0, 0, 0, 0);
  mdiLayout->addWidget(mdi);

  // Tool bar: flat buttons in a tool window docked at the top.
  CFlatToolWindow* bar = NewToolWindow(area, "Buttons", 170, 22);
  auto* buttons = new CFlatButtons(bar);
  buttons->SetButtonsCount(6);
  buttons->SetButtonsWidth(24);
  buttons->SetButtonsHeight(22);
  buttons->SetSeparators("1 3");
  buttons->GetButtonsHints()->SetText("Open\nSave\nRun\nStep\nStop\nReset");
  buttons->SetButtonsStyles(";;1+,1+,;;");
  buttons->SetImages(MakeImages());
  buttons->move(bar->ClientRect().topLeft());
  buttons->show();
  bar->SetClientSize(buttons->width(), buttons->height());
  top->Insert(bar);

  // Two tool windows docked at the left, one above the other.
  CFlatToolWindow* regs = NewToolWindow(area, "Registers", 170, 120);
  regs->SetDockCaption(true);
  auto* regsBox = new QWidget(regs);
  regsBox->setGeometry(regs->ClientRect());
  auto* regsLayout = new QVBoxLayout(regsBox);
  regsLayout->setContentsMargins(4, 4, 4, 4);
  for (const char* name : {"Carry", "Zero"}) {
    auto* row = new QWidget(regsBox);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(new QLabel(name, row));
    auto* flag = new CFlatCheckBox(row);
    flag->SetFalseStr("0");
    flag->SetTrueStr("1");
    flag->setFixedSize(40, 20);
    flag->SetChecked(name[0] == 'C');
    rowLayout->addWidget(flag);
    regsLayout->addWidget(row);
  }
  auto* edit = new CFlatEdit(regsBox);
  edit->setText("0x1F40");
  regsLayout->addWidget(edit);
  regsBox->show();
  left->Insert(regs);

  CFlatToolWindow* watches = NewToolWindow(area, "Watches", 170, 90);
  auto* watchText = new QLabel("counter = 12\nflags = 0x81", watches);
  watchText->setGeometry(watches->ClientRect().adjusted(4, 4, -4, -4));
  watchText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  left->Insert(watches);

  // A floating tool window over the client area.
  CFlatToolWindow* floating = NewToolWindow(area, "Floating tool window", 220, 70);
  floating->SetDefaultDockedTo(right);
  auto* track = new CTrackBar(floating);
  track->setRange(0, 100);
  track->setValue(40);
  track->SelectRange = true;
  track->SelStart = 20;
  track->SelEnd = 60;
  track->setGeometry(floating->ClientRect().adjusted(6, 6, -6, -30));
  track->show();
  auto* colored = new CButton(floating);
  colored->setText("Colour");
  colored->SetBackColor(QColor(255, 230, 160));
  colored->setGeometry(floating->ClientRect().left() + 6, floating->ClientRect().bottom() - 26, 90, 24);
  colored->show();
  floating->move(300, 320);
  floating->raise();

  // Status-like strip docked at the bottom.
  CFlatToolWindow* messages = NewToolWindow(area, "Messages", 400, 40);
  auto* msg = new QLabel("Build finished: 0 errors, 0 warnings", messages);
  msg->setGeometry(messages->ClientRect().adjusted(4, 2, -4, -2));
  bottom->Insert(messages);
  (void)right;

  // A form in the multiple-document area with the common controls.
  auto* form = new CForm(nullptr);
  form->setWindowTitle("Common controls");
  form->resize(420, 260);
  auto* formLayout = new QVBoxLayout(form);
  auto* pages = new CPageControl(form);
  pages->SetFixedWidth(true);
  auto* glyphs = new CImageList(form);
  for (QColor color : {QColor(0x20, 0x80, 0x20), QColor(0x20, 0x40, 0xC0), QColor(0xC0, 0x40, 0x20)}) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 12, 12);
    glyphs->Add(image);
  }
  pages->SetImages(glyphs);
  int glyph = 0;
  for (const char* caption : {"Source", "Disassembly", "A very long page caption"}) {
    auto* sheet = new CTabSheet(pages);
    sheet->SetCaption(caption);
    sheet->SetImageIndex(glyph++);
    pages->AddSheet(sheet);
  }
  formLayout->addWidget(pages);
  auto* group = new CGroupBox(form);
  group->setTitle("Options");
  auto* groupLayout = new QHBoxLayout(group);
  auto* check = new CCheckBox(group);
  check->setText("Transparent check box");
  check->SetTransparent(true);
  check->setChecked(true);
  groupLayout->addWidget(check);
  auto* plain = new CButton(group);
  plain->setText("Button");
  groupLayout->addWidget(plain);
  formLayout->addWidget(group);
  QMdiSubWindow* sub = AddMDIChild(mdi, form);
  sub->move(10, 10);
  sub->show();

  main.show();
  if (grab) {
    QTimer::singleShot(300, [&] {
      QPixmap picture = main.grab();
      bool ok = picture.save(grab);
      std::printf("%s %s\n", ok ? "saved" : "could not save", grab);
      main.close();
    });
  }
  int result = app.exec();
  FlatShutdown();
  return result;
}
