// A window with every control of the library: docks with tool windows at the edges of a
// client area, a floating tool window, flat buttons, flat check boxes and edits, the common
// controls, a page control with fixed-width tabs, a main menu, a form in the
// multiple-document area, and a second form with the grids and lists: a memory dump, a
// message list, a watch tree, a register grid and a number-system editor.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/commonctrls.h"
#include "controls/flatcontrols.h"
#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/flatstartup.h"
#include "controls/flatvalues.h"
#include "controls/forms.h"
#include "controls/imagelist.h"
#include "controls/levelsview.h"
#include "controls/menus.h"
#include "controls/numsystems.h"
#include "controls/toolwindows.h"

using controls::AddMDIChild;
using core::CStringList;
using core::CStrings;
using controls::operator<<;
using controls::CApplication;
using controls::CButton;
using controls::CCheckBox;
using controls::CFlatButtons;
using controls::CFlatCheckBox;
using controls::CFlatDock;
using controls::CFlatEdit;
using controls::CFlatLevelsView;
using controls::CFlatListBox;
using controls::CFlatSeparator;
using controls::CFlatSimpleListBox;
using controls::CFlatToolWindow;
using controls::CFlatValues;
using controls::CForm;
using controls::CGridLines;
using controls::CGroupBox;
using controls::CImageList;
using controls::CLevelTree;
using controls::CMainMenu;
using controls::CNumSystems;
using controls::CPageControl;
using controls::CTabSheet;
using controls::CTextGrid;
using controls::CTrackBar;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::MenuI;
using controls::MenuS;

using gui::CAlign;
using gui::CWidget;

namespace {

// Draws six 16 by 16 icons, squares at even positions and circles at odd ones. Their order counts:
// main hands the whole vector to a bar of six buttons, so icon i belongs to button i.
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

// Makes a tool window that is a child of the area, sized by its client part (w by h) and not by
// its outer frame. Loaded is called last, once caption, buttons, docking edges and size are set.
// Callers then place their contents inside ClientRect and, if the window is to be docked, pass it
// to Insert of a dock.
CFlatToolWindow* NewToolWindow(QWidget* area, const char* caption, int w, int h) {
  auto* t = new CFlatToolWindow(area);
  t->SetCaption(caption);
  t->Buttons = true;
  t->ReSizable = true;
  // The edges are bit flags joined with "or", so this window may dock on all four sides.
  t->DockingTo =
      CFlatToolWindow::dtLeft | CFlatToolWindow::dtTop | CFlatToolWindow::dtRight | CFlatToolWindow::dtBottom;
  t->SetClientSize(w, h);
  t->show();
  t->Loaded();
  return t;
}

// Makes an empty dock along one edge of the area. Alignment and grouping are set before SetLoaded,
// and tool windows are added by the caller through Insert.
CFlatDock* NewDock(QWidget* area, CAlign align) {
  auto* d = new CFlatDock(area);
  d->SetAlign(align);
  d->SetGrouping(true);
  d->SetLoaded();
  d->show();
  return d;
}

// A memory of 4 KB shown 8 bytes a line: address, bytes, characters.
struct CDumpView {
  // The size is a power of two, so Fill can wrap an address with "& 4095" and needs no range
  // check.
  uint8_t Memory[4096];
  CFlatListBox* Box;
  // Sets up the list box and hooks it to Fill. Both handlers that call Fill capture this, so the
  // object must stay at its address for as long as the box can call them. They are assigned before
  // SetGridSize at the end, so a size notification raised there already finds them.
  explicit CDumpView(QWidget* parent) {
    // The cast keeps the low 8 bits: i = 40 gives 280 + 2 = 282, stored as 0x1A. Without the i >>
    // 4 term the pattern would repeat every 256 bytes, because 7 * 256 is a multiple of 256.
    for (int i = 0; i < 4096; ++i) Memory[i] = uint8_t(i * 7 + (i >> 4));
    Box = new CFlatListBox(parent);
    Box->SetAutoSizeX(true);
    Box->SetAutoSizeY(true);
    // These are the columns of two blanks in the text that Fill writes: the address takes columns
    // 0 to 3, the bytes with their blanks 5 to 28, and the characters 29 to 36. A change of the
    // row format in Fill must be matched here and in the width of 37 below.
    Box->SetSeparators("4 28");
    // The vertical step is 8 because Fill puts 8 bytes on a row, so one row down is 8 addresses
    // further. A sideways step is one byte. The page sizes are passed on as they come.
    Box->OnGetPageSize = [](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
      sx = 1;
      sy = 8;
      dx = w;
      dy = h;
    };
    // The template ends with the number of rows, so it has to be rebuilt whenever the grid
    // changes; with 12 rows it ends in "}12". Fill follows because the number of lines depends on
    // the row count too.
    Box->Grid().OnChangeGridSize = [this](CTextGrid& g, int, int) {
      g.SetTemplate("{{4c:1}1{2r:1}8{1r:0}8n}" + std::to_string(g.CountRows()));
      Fill(Box->GetOffset());
    };
    Box->OnChangeOffset = [this](CFlatListBox*, int ofs) { Fill(ofs); };
    // The largest offset is the last index of Memory, so the first byte shown can be any of the
    // 4096.
    Box->SetMaxOfs(4095);
    Box->SetEditable(true);
    Box->SetGridSize(37, 12);
  }
  // Rewrites every visible row starting at offset ofs. The text is replaced between BeginUpdate
  // and EndUpdate, and the row offsets and cell colours are set again afterwards.
  void Fill(int ofs) {
    CGridLines& lines = Box->Lines();
    lines.BeginUpdate();
    lines.Clear();
    // A row needs 5 characters for the address, 24 for the bytes, 8 for the characters and one for
    // the end mark, 38 in all, so 64 is enough.
    char text[64];
    for (int r = 0; r < Box->Grid().CountRows(); ++r) {
      const int a = ofs + 8 * r;
      int n = std::snprintf(text, sizeof text, "%04X ", a & 0xFFFF);
      // n carries the write position from one snprintf to the next; each byte adds three
      // characters. The index wraps at the end of Memory: a row that starts at 4092 shows bytes
      // 4092 to 4095 and then 0 to 3.
      for (int i = 0; i < 8; ++i)
        n += std::snprintf(text + n, sizeof text - size_t(n), "%02X ", Memory[(a + i) & 4095]);
      for (int i = 0; i < 8; ++i) {
        // Codes 32 to 126 are shown as they are and all others as a dot, so no control character
        // gets into the line. The byte 0x71 at address 16 appears as "q", the 0x1A at address 40
        // as a dot.
        const uint8_t c = Memory[(a + i) & 4095];
        text[n++] = c >= 32 && c < 127 ? char(c) : '.';
      }
      // The character loop stores straight into the buffer, so the end mark that snprintf wrote
      // has been overwritten and must be put back.
      text[n] = 0;
      lines.Add(text);
    }
    lines.EndUpdate();
    // Tells the box which address each row starts at. With ofs 16 the rows get 16, 24, 32 and so
    // on, the same sums as in the loop above.
    for (int r = 0; r < Box->Grid().CountRows(); ++r) Box->SetOffsets(r, ofs + 8 * r);
    // Changed bytes are marked in the views this way.
    Box->Grid().SetCellsColor(8, 1, 2, qRgb(200, 0, 0));
    // Setting a colour and switching it on are separate calls, and both must name the same cells.
    // Character 8 of a row is the first digit of its second byte: 5 for the address and blank,
    // plus 3 for the first byte.
    Box->Grid().SetCellsColorUse(8, 1, 2, true);
  }
};

// One watched variable with its parts. The level tree is given raw pointers to these objects, so a
// Children vector must not grow or shrink while a tree refers to its elements.
struct CWatch {
  std::string Name, Value;
  std::vector<CWatch> Children;
};

// Builds the second form without a parent and returns it for the caller to place. Positions are
// worked out from the sizes of controls made earlier, so the dump comes first, the messages and
// registers depend on it, and the number editor depends on the registers. The new dump object is
// added to dumps, since the form does not own it.
CForm* NewGridsForm(std::vector<CDumpView*>& dumps) {
  auto* form = new CForm(nullptr);
  form->setWindowTitle("Grids and lists");
  form->resize(640, 430);
  auto* dump = new CDumpView(form);
  dumps.push_back(dump);
  dump->Box->move(8, 8);

  auto* messages = new CFlatSimpleListBox(form);
  messages->SetAutoSizeY(true);  // whole rows only
  messages->SetBounds(8, dump->Box->Height() + 16, 330, 96);
  messages->BeginUpdate();
  for (int i = 0; i < 30; ++i)
    messages->GetItems()->Add(i % 7 == 3 ? "main.a51(" + std::to_string(40 + i) + "): error: undefined symbol"
                                         : "main.a51(" + std::to_string(40 + i) + "): assembled");
  messages->EndUpdate();
  messages->SetItemIndex(3);

  // Static because the tree callbacks use it without a capture and hand out addresses of its
  // elements, which have to stay valid after this function returns.
  static CWatch watches[] = {
      {"counter", "12", {}},
      {"flags", "0x81", {{"carry", "1", {}}, {"zero", "0", {}}, {"overflow", "0", {}}}},
      {"buffer", "[4]", {{"[0]", "'T'", {}}, {"[1]", "'a'", {}}, {"[2]", "'r'", {}}, {"[3]", "0", {}}}},
  };
  auto* levels = new CFlatLevelsView(form);
  CLevelTree& t = levels->Tree();
  // Finds the object behind a tree item. A top item has no parent and is looked up by name; a
  // child is taken by index from its parent, so index 2 under "flags" is "overflow". An unknown
  // top name leaves data null, and the two callbacks below then answer with no children and "?".
  t.OnGetLevelData = [](void* parent, const std::string& name, int idx, void*& data) -> std::string {
    if (parent) {
      data = &static_cast<CWatch*>(parent)->Children[size_t(idx)];
    } else {
      data = nullptr;
      for (CWatch& w : watches)
        if (w.Name == name) data = &w;
    }
    return data ? static_cast<CWatch*>(data)->Name : name;
  };
  t.OnGetChildsCount = [](void* data) { return data ? int(static_cast<CWatch*>(data)->Children.size()) : 0; };
  t.OnGetValue = [](void* data) { return data ? static_cast<CWatch*>(data)->Value : std::string("?"); };
  levels->CanAddItem = true;
  levels->SetNameWidth(110);
  levels->SetBounds(346, messages->Top(), 280, 130);
  CStringList names{"counter", "flags", "buffer"};
  levels->SetLevel0(&names);
  levels->Tree().Expande(1);
  levels->UpdateList();
  // The value "12" has to be read before the next statement replaces it with "13"; in the other
  // order there would be no difference to mark.
  levels->Tree().FetchValue(0);
  watches[0].Value = "13";  // changed since the last step: red
  levels->ValuesChanged();

  auto* regs = new CFlatValues(form);
  regs->BeginUpdate();
  CStrings& labels = *regs->GetLabels();
  CStrings& values = *regs->GetValues();
  const char* names2[] = {"A", "B", "R0", "R1", "R2", "R3", "SP", "DPTR", "PSW", "PC"};
  const char* vals[] = {"3F", "00", "12", "7A", "00", "FF", "07", "0100", "81", "0023"};
  // The lengths are collected from the texts themselves, so they cannot drift from the entries.
  // The labels give "1;1;2;2;2;2;2;4;3;2" and the values "2;2;2;2;2;2;2;4;2;4", with no separator
  // before the first number.
  std::string ll, vl;
  for (int i = 0; i < 10; ++i) {
    labels.Add(names2[i]);
    values.Add(vals[i]);
    ll += (i ? ";" : "") + std::to_string(std::strlen(names2[i]));
    vl += (i ? ";" : "") + std::to_string(std::strlen(vals[i]));
  }
  regs->SetLabelLengths(QString::fromStdString(ll));
  regs->SetValueLengths(QString::fromStdString(vl));
  regs->SetSeparators("5");
  regs->SetCountCols(2);
  regs->EndUpdate();
  regs->Model().SetValueColor(1, qRgb(200, 0, 0));
  regs->move(dump->Box->Width() + 16, 8);

  auto* num = new CNumSystems(form);
  num->SetSystems("2+;10+;10+s;16+;256+");
  // The width is set before the number is entered; the four hex digits of 41A5 fit 16 bits.
  num->SetBits(16);
  num->SetNumber("41A5");
  num->move(dump->Box->Width() + 16, regs->Height() + 16);

  auto* sepHolder = new QWidget(form);
  sepHolder->setGeometry(dump->Box->Width() + 16, regs->Height() + num->Height() + 24, 120, 22);
  auto* b1 = new QToolButton(sepHolder);
  b1->setText("Run");
  b1->setGeometry(0, 0, 40, 22);
  // Created without a parent and attached only after AdjustHeight is on. It stands at x = 40, in
  // the gap of 6 pixels between the end of the first button and the start of the second at 46.
  auto* sep = new CFlatSeparator();
  sep->SetAdjustHeight(true);
  sep->SetParent(sepHolder);
  sep->move(40, 0);
  auto* b2 = new QToolButton(sepHolder);
  b2->setText("Step");
  b2->setGeometry(46, 0, 40, 22);
  // Keeps a margin of 8 beyond the right edge of the wider column and below the watch tree, so the
  // form cannot be made smaller than these controls. The watch tree alone asks for 346 + 280 + 8 =
  // 634 in width.
  form->setMinimumSize(std::max(levels->Left() + levels->Width(), regs->Left() + regs->Width()) + 8,
                       levels->Top() + levels->Height() + 8);
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  const char* grab = nullptr;
  // The loop stops one short of the end because the option needs a value after it: a trailing
  // "--grab" is ignored. If it is given twice, the last value counts.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--grab") == 0) grab = argv[i + 1];
  CApplication app(argc, argv);
  FlatStartup();

  // Declared after the application object and therefore destroyed before it, as Qt demands of
  // widgets.
  QMainWindow main;
  main.setWindowTitle("Controls");
  main.resize(1100, 760);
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
  CFlatDock* top = NewDock(area, CAlign::alTop);
  CFlatDock* left = NewDock(area, CAlign::alLeft);
  CFlatDock* right = NewDock(area, CAlign::alRight);
  CFlatDock* bottom = NewDock(area, CAlign::alBottom);
  // The holder carries the library's alignment, which a plain QMdiArea does not have. The layout
  // with zero margins then keeps the QMdiArea as large as the holder.
  auto* mdiHolder = new CWidget(area);
  mdiHolder->SetAlign(CAlign::alClient);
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
  // One hint per line, in button order; the count must agree with the six buttons and the six
  // icons.
  buttons->GetButtonsHints()->SetText("Open\nSave\nRun\nStep\nStop\nReset");
  buttons->SetButtonsStyles(";;1+,1+,;;");
  buttons->SetImages(MakeImages());
  buttons->move(bar->ClientRect().topLeft());
  buttons->show();
  // The height and width given to NewToolWindow were provisional. Once the buttons have their
  // size, the window is fitted around them, and only then docked.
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
    // Only "Carry" starts with C, so its box is checked and shows "1" while "Zero" shows "0".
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
  // This window is not inserted anywhere, so it starts out floating; the right dock is only named
  // as its default place.
  floating->SetDefaultDockedTo(right);
  auto* track = new CTrackBar(floating);
  track->setRange(0, 100);
  track->setValue(40);
  track->SelectRange = true;
  track->SelStart = 20;
  track->SelEnd = 60;
  // Leaves 30 pixels free at the bottom for the button. With a client height of 70 the track bar
  // is 70 - 6 - 30 = 34 high, and the button starts 26 above the bottom row, clear of it.
  track->setGeometry(floating->ClientRect().adjusted(6, 6, -6, -30));
  track->show();
  auto* colored = new CButton(floating);
  colored->setText("Colour");
  colored->SetBackColor(QColor(255, 230, 160));
  colored->setGeometry(floating->ClientRect().left() + 6, floating->ClientRect().bottom() - 26, 90, 24);
  colored->show();
  floating->move(850, 470);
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
  // Pairs sheets and images by position: the first sheet gets image 0, the second image 1 and the
  // third image 2. The loop above must therefore add at least as many images as there are
  // captions.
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
  // The dump owners live as long as the program (their list boxes go with the window).
  static std::vector<CDumpView*> dumps;
  QMdiSubWindow* grids = AddMDIChild(mdi, NewGridsForm(dumps));
  grids->move(10, 215);
  grids->show();

  main.show();
  if (grab) {
    // The picture is taken from inside the event loop, 300 ms after it is asked for, so that the
    // window has had time to be laid out and painted. Capturing by reference works because exec
    // below returns before the locals go away. Closing the window then ends the run; a failed save
    // is printed but does not alter the exit code.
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
