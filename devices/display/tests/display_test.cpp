// The display devices without a display: the two models driven through the registers,
// their pictures against frozen hashes, settings texts and the factory of the library.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "devices/display/tests/scripts.h"
#include "devices/standard/tests/testhost.h"
#include "plugin/exports.h"

using namespace disptest;
using disp::CControllerDisplay;
using disp::CGraphicDisplay;

namespace {

// A device the test owns: the last Release frees it.
template <class T>
struct CRef {
  T* D;
  explicit CRef(T* d) : D(d) {}
  CRef(const CRef&) = delete;
  ~CRef() { D->Release(); }
  T* operator->() const { return D; }
  T& operator*() const { return *D; }
};

struct CUpdates final : win::INeedUpdate {
  std::vector<unsigned> Flags;
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
  void NeedUpdate(unsigned flag) override { Flags.push_back(flag); }
};

bool PixelOn(const disp::CDisplayModel& m, int sx, int sy) { return m.Picture().pixel(sx, sy) == 0xFF000000u; }

// ---- the graphic module

TEST(GraphicModule, CommandsMovePointerAndStoreBytes) {
  CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
  auto* data = d->DataRegister();
  auto* instr = d->InstrRegister();
  const disp::CGraphicModel& m = d->Graphic();
  Write(data, 0x00);
  Write(data, 0x10);
  Write(instr, 0x24);
  EXPECT_EQ(m.Pointer(), 0x1000);
  Write(data, 0x34);
  Write(data, 0xFF);  // only the low five bits of the high part count
  Write(instr, 0x24);
  EXPECT_EQ(m.Pointer(), 0x1F34);

  // Status: 3, 11 in auto-write, 7 in auto-read.
  EXPECT_EQ(Read(instr), 3);
  Write(instr, 0xB0);
  EXPECT_EQ(Read(instr), 11);
  for (std::uint8_t v : {0x11, 0x22, 0x33}) Write(data, v);
  EXPECT_EQ(m.Pointer(), 0x1F37);
  Write(instr, 0xB2);
  EXPECT_EQ(Read(instr), 3);
  Write(data, 0x99);   // a parameter again, not stored
  Write(instr, 0x00);  // an ignored command still starts the parameters again
  EXPECT_EQ(m.Ram()[0x1F37], 0);
  EXPECT_EQ(m.Ram()[0x1F34], 0x11);
  EXPECT_EQ(m.Ram()[0x1F36], 0x33);

  // 0xC1 then a data read gives the byte that was at the pointer.
  CScript s;
  SetPointer(s, 0x1F35);
  RunScript(*d, s);
  Write(instr, 0xC1);
  EXPECT_EQ(Read(data), 0x22);
  EXPECT_EQ(m.Pointer(), 0x1F36);
  Write(instr, 0xB1);
  EXPECT_EQ(Read(instr), 7);
  EXPECT_EQ(Read(data), 0x33);  // auto-read reads and advances
  EXPECT_EQ(m.Pointer(), 0x1F37);
  Write(instr, 0xB2);
  EXPECT_EQ(Read(data), 0x33);  // the latch stays
}

TEST(GraphicModule, PointerWrapsAndBitCommands) {
  CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
  const disp::CGraphicModel& m = d->Graphic();
  CScript s;
  SetPointer(s, 8191);
  s.push_back({rData, 0x5A});
  s.push_back({rInstr, 0xC0});
  RunScript(*d, s);
  EXPECT_EQ(m.Ram()[8191], 0x5A);
  EXPECT_EQ(m.Pointer(), 0);
  Write(d->DataRegister(), 0x66);
  Write(d->InstrRegister(), 0xC2);
  EXPECT_EQ(m.Ram()[0], 0x66);
  EXPECT_EQ(m.Pointer(), 8191);
  Write(d->InstrRegister(), 0xC3);
  EXPECT_EQ(m.Pointer(), 8190);

  s.clear();
  SetPointer(s, 100);
  s.push_back({rInstr, 0xFB});
  RunScript(*d, s);
  EXPECT_EQ(m.Ram()[100], 0x08);
  Write(d->InstrRegister(), 0xFF);
  Write(d->InstrRegister(), 0xF3);
  EXPECT_EQ(m.Ram()[100], 0x80);
}

// Commands outside the module's set (text home, text area, display mode, cursor pointer
// and pattern, mode set) are ignored: nothing changes and nothing is drawn.
TEST(GraphicModule, TextAndCursorCommandsAreIgnored) {
  CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
  RunScript(*d, GraphicPicture(128, 64));
  const std::string before = PictureHash(d->Model().Picture());
  const int pointer = d->Graphic().Pointer();
  for (std::uint8_t c : {0x21, 0x22, 0x40, 0x41, 0x43, 0x80, 0x97, 0x9F, 0xA0, 0xA7, 0xE0, 0x00}) {
    Write(d->DataRegister(), 0x01);
    Write(d->DataRegister(), 0x01);
    EXPECT_FALSE(d->Model().Command(c)) << int(c);
  }
  EXPECT_EQ(d->Graphic().Pointer(), pointer);
  EXPECT_EQ(d->Graphic().GraphicHome(), 0);
  EXPECT_EQ(PictureHash(d->Model().Picture()), before);
}

TEST(GraphicModule, PixelPlacesAndBitmapSizes) {
  struct CCase {
    int W, H, Grain;
    bool Reverse, Turn;
    int BitmapW, BitmapH;
    int Sx, Sy;  // where display pixel (0, 0) lands, in screen pixels
  } cases[] = {
      {128, 64, 1, false, false, 128, 64, 0, 0},   {128, 64, 1, false, true, 64, 128, 63, 0},
      {128, 64, 1, true, false, 128, 64, 127, 63}, {128, 64, 1, true, true, 64, 128, 0, 127},
      {64, 32, 3, false, false, 192, 96, 0, 0},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " grain " << c.Grain << " r" << c.Reverse << " t"
                                      << c.Turn);
    CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
    d->Model().SetGeometry(c.W, c.H, c.Turn, c.Reverse, c.Grain);
    EXPECT_EQ(d->Model().BitmapWidth(), c.BitmapW);
    EXPECT_EQ(d->Model().BitmapHeight(), c.BitmapH);
    CScript s;
    SetPointer(s, 0);
    s.push_back({rInstr, 0xF8 + 7});  // the byte's first pixel
    RunScript(*d, s);
    EXPECT_TRUE(PixelOn(d->Model(), c.Sx * c.Grain, c.Sy * c.Grain));
    EXPECT_TRUE(PixelOn(d->Model(), c.Sx * c.Grain + c.Grain - 1, c.Sy * c.Grain + c.Grain - 1));
    ASSERT_TRUE(d->Model().LastChangeOneByte());
    ASSERT_EQ(d->Model().LastRects().size(), 1u);
    const QRect r = d->Model().LastRects()[0];
    EXPECT_TRUE(r.contains(c.Sx * c.Grain, c.Sy * c.Grain));
    EXPECT_EQ(r.width() * r.height(), 8 * c.Grain * c.Grain);
  }
}

// Whatever the pointer and the graphic home, drawing one byte gives the picture a full
// redraw gives (a byte below the home appears at its wrapped offset).
TEST(GraphicModule, OneByteDrawingMatchesFullRedraw) {
  struct CCase {
    int Home, Pointer;
    bool Reverse, Turn;
  } cases[] = {{0, 0, false, false},     {0, 1023, false, false}, {0x1000, 0x0FFF, false, false},
               {8100, 20, false, false}, {8100, 20, true, true},  {16, 8191, true, false},
               {0, 1024, false, true}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "home " << c.Home << " pointer " << c.Pointer);
    CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
    d->Model().SetGeometry(128, 64, c.Turn, c.Reverse, 2);
    CScript s;
    SetPointer(s, c.Home);
    s.back().Value = 0x42;
    SetPointer(s, c.Pointer);
    s.push_back({rData, 0xA5});
    s.push_back({rInstr, 0xC4});
    RunScript(*d, s);
    const bool shown = (c.Pointer - c.Home + 8192) % 8192 < 64 * 16;
    EXPECT_EQ(d->Model().LastRects().size(), shown ? 1u : 0u);
    const QImage oneByte = d->Model().Picture().copy();
    d->Model().RedrawAll();
    EXPECT_EQ(oneByte, d->Model().Picture());
    if (shown) {
      CRef<CGraphicDisplay> blank(new CGraphicDisplay("PG"));
      blank->Model().SetGeometry(128, 64, c.Turn, c.Reverse, 2);
      EXPECT_NE(oneByte, blank->Model().Picture());
    }
  }
}

// ---- the controller

TEST(Controller, PagesColumnsAndReads) {
  CRef<CControllerDisplay> d(new CControllerDisplay("SED"));
  const disp::CControllerModel& m = d->Controller();
  auto* data = d->DataRegister();
  auto* instr = d->InstrRegister();
  Write(instr, 0xBA);
  Write(instr, 0x05);
  Write(data, 0x81);
  EXPECT_EQ(m.Ram()[2 * 80 + 5], 0x81);
  EXPECT_EQ(m.Column(), 6);
  Write(data, 0x42);

  // The first read after setting the column is a dummy: it does not advance.
  Write(instr, 0x05);
  EXPECT_EQ(Read(data), 0x81);
  EXPECT_EQ(m.Column(), 5);
  EXPECT_EQ(Read(data), 0x81);
  EXPECT_EQ(m.Column(), 6);
  EXPECT_EQ(Read(data), 0x42);
  EXPECT_EQ(m.Column(), 7);

  // Read-modify-write: reads stay, writes advance, 0xEE returns to the saved column.
  Write(instr, 0x10);
  Write(instr, 0xE0);
  Read(data);
  Read(data);
  Read(data);
  EXPECT_EQ(m.Column(), 0x10);
  Write(data, 1);
  Write(data, 2);
  EXPECT_EQ(m.Column(), 0x12);
  Write(instr, 0xEE);
  EXPECT_EQ(m.Column(), 0x10);
  EXPECT_EQ(Read(instr), 0xC0);
  Write(instr, 0xC7);
  EXPECT_EQ(Read(instr), 0xC0);

  // 0xE2 resets the counters and the start line, keeps the RAM and draws nothing.
  Write(instr, 0xB9);
  const QImage before = d->Model().Picture().copy();
  EXPECT_FALSE(d->Model().Command(0xE2));
  EXPECT_EQ(m.Page(), 0);
  EXPECT_EQ(m.Column(), 0);
  EXPECT_EQ(m.StartLine(), 0);
  EXPECT_EQ(m.Ram()[2 * 80 + 5], 0x81);
  EXPECT_EQ(before, d->Model().Picture());
}

TEST(Controller, StartLineMixesPages) {
  CRef<CControllerDisplay> d(new CControllerDisplay("SED"));
  const disp::CControllerModel& m = d->Controller();
  RunScript(*d, {{rInstr, 0xB8},
                 {rInstr, 0},
                 {rData, 0xF0},
                 {rInstr, 0xB9},
                 {rInstr, 0},
                 {rData, 0x05},
                 {rInstr, 0xBB},
                 {rInstr, 0},
                 {rData, 0x80},
                 {rInstr, 0xC3}});
  EXPECT_EQ(m.StartLine(), 3);
  // Bits 3..7 of page 0 over bits 0..2 of page 1.
  EXPECT_EQ(m.DisplayByte(0, 0), (0xF0 >> 3) | ((0x05 << 5) & 0xE0));
  // Page 3 is followed by page 0.
  EXPECT_EQ(m.DisplayByte(3, 0), (0x80 >> 3) | ((0xF0 << 5) & 0xE0));
  Write(d->InstrRegister(), 0xC0);
  EXPECT_EQ(m.DisplayByte(0, 0), 0xF0);
}

TEST(Controller, UnsetPixelsShowTheGrid) {
  CRef<CControllerDisplay> d(new CControllerDisplay("SED"));
  const disp::CDisplayModel& m = d->Model();
  const QImage& p = m.Picture();
  // Grain 3: a 3 × 3 square with its top row and left column in the grid colour.
  EXPECT_EQ(p.pixel(3, 3), disp::CDisplayModel::GridColor);
  EXPECT_EQ(p.pixel(5, 3), disp::CDisplayModel::GridColor);
  EXPECT_EQ(p.pixel(3, 5), disp::CDisplayModel::GridColor);
  EXPECT_EQ(p.pixel(4, 4), m.Background());
  EXPECT_EQ(p.pixel(5, 5), m.Background());
  d->Model().SetGeometry(80, 32, false, false, 1);
  EXPECT_EQ(d->Model().Picture().pixel(7, 7), disp::CDisplayModel::GridColor);
}

// Whatever the start line, page and geometry, drawing one written column gives the
// picture a full redraw gives (the part scrolled past the bottom shows at the top).
TEST(Controller, OneColumnDrawingMatchesFullRedraw) {
  struct CCase {
    int StartLine, Page, Column, W, H;
    bool Reverse, Turn;
    std::size_t Parts;
  } cases[] = {
      {0, 0, 0, 80, 32, false, false, 1},  {3, 0, 10, 80, 32, false, false, 2}, {3, 3, 79, 80, 32, true, false, 1},
      {13, 1, 40, 80, 32, false, true, 2}, {8, 1, 40, 80, 32, true, true, 1},   {31, 2, 5, 61, 16, false, false, 0},
      {5, 3, 5, 80, 64, false, false, 2},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.StartLine << " page " << c.Page << " column " << c.Column);
    CRef<CControllerDisplay> d(new CControllerDisplay("SED"));
    d->Model().SetGeometry(c.W, c.H, c.Turn, c.Reverse, 2);
    RunScript(*d, ControllerPicture());
    RunScript(*d, {{rInstr, std::uint8_t(0xC0 | c.StartLine)},
                   {rInstr, std::uint8_t(0xB8 | c.Page)},
                   {rInstr, std::uint8_t(c.Column)},
                   {rData, 0xC3}});
    EXPECT_EQ(d->Model().LastRects().size(), c.Parts);
    const QImage oneColumn = d->Model().Picture().copy();
    d->Model().RedrawAll();
    EXPECT_EQ(oneColumn, d->Model().Picture());
  }
}

// The column counter reaches 127: bytes past the 80 columns of the RAM are dropped and
// read as 0; nothing beyond the RAM is written, on any page.
TEST(Controller, ColumnsPastTheRamWriteNothing) {
  for (int width : {80, 122, 128, 0}) {
    SCOPED_TRACE(width);
    CRef<CControllerDisplay> d(new CControllerDisplay("SED"));
    d->Model().SetGeometry(width, 32, false, false, 1);
    for (std::uint8_t page = 0xB8; page <= 0xBB; ++page) {
      RunScript(*d, {{rInstr, page}, {rInstr, 79}, {rData, 0x11}, {rInstr, 127}});
      for (int i = 0; i < 4; ++i) Write(d->DataRegister(), 0xFF);
      Write(d->InstrRegister(), 127);
      EXPECT_EQ(Read(d->DataRegister()), 0);
      EXPECT_EQ(Read(d->DataRegister()), 0);
    }
    const auto& ram = d->Controller().Ram();
    for (int i = 0; i < disp::CControllerModel::RamSize; ++i) EXPECT_EQ(ram[i], i % 80 == 79 ? 0x11 : 0) << i;
  }
}

// ---- pictures of command scripts

TEST(Pictures, ScriptsGiveTheFrozenPictures) {
  const std::map<std::string, std::string> golden = {
      {"graphic_text", "37d6f94ba4d88ff8"},
      {"graphic_picture", "3e6ea46efd684631"},
      {"graphic_picture_reverse", "6b089669bd43b364"},
      {"graphic_picture_turn", "f25048db71631d65"},
      {"graphic_picture_grain2_turn_reverse", "b66471c084fc620b"},
      {"graphic_home", "1c06915f680ac8fc"},
      {"graphic_bits", "ac9029b435bb2e32"},
      {"controller_text", "9998dbe8c063c755"},
      {"controller_picture", "3e87f05b7f27008b"},
      {"controller_picture_grain1", "8ef0cb366a4372de"},
      {"controller_picture_reverse", "87be4affa722e598"},
      {"controller_picture_turn", "a01b40c5b222219d"},
      {"controller_start_line_3", "0031e7e335d92d7b"},
      {"controller_start_line_13", "ae86f63be3ca45a8"},
  };
  for (const CPictureCase& c : PictureCases()) {
    CRef<disp::CDisplayBase> d(MakeCase(c));
    const auto it = golden.find(c.Name);
    ASSERT_NE(it, golden.end()) << c.Name;
    EXPECT_EQ(PictureHash(d->Model().Picture()), it->second) << c.Name;
  }
}

// ---- devices, registers and settings

TEST(Devices, RegistersAndUpdates) {
  for (bool graphic : {true, false}) {
    SCOPED_TRACE(graphic);
    CRef<disp::CDisplayBase> d(graphic ? static_cast<disp::CDisplayBase*>(new CGraphicDisplay("D"))
                                       : new CControllerDisplay("D"));
    const dev::CDeviceData& data = d->Data;
    EXPECT_STREQ(data.Type, graphic ? disp::GraphicType : disp::ControllerType);
    EXPECT_STREQ(data.Name, "D");
    EXPECT_EQ(data.Execute, nullptr);
    ASSERT_NE(data.Registers, nullptr);
    EXPECT_EQ(data.Pins, data.Registers);
    EXPECT_EQ(data.Memories, data.Registers);
    std::vector<std::string> names;
    for (const dev::CResourceData* r = data.Registers; r != nullptr; r = r->Next) {
      names.emplace_back(r->Name);
      EXPECT_EQ(r->Width, 8u);
      EXPECT_EQ(r->Count, 1u);
      EXPECT_EQ(r->Flags, 0x20000003u);
      EXPECT_NE(r->AfterWrite, nullptr);
      EXPECT_EQ(r->BeforeRead == nullptr, names.back() == "RESET");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"RESET", "INSTR", "DATA"}));
    EXPECT_EQ(d->Data.ViewsCount, 1);
    EXPECT_STREQ(d->Data.ViewTypes[0], "Standart");

    CUpdates updates;
    d->Data.NeedUpdate = &updates;
    // A parameter byte of the module changes nothing; every controller write does.
    Write(d->DataRegister(), 0x80);
    EXPECT_EQ(updates.Flags.size(), graphic ? 0u : 1u);
    updates.Flags.clear();
    d->Data.UpdateFlags = 1;  // the host follows changes: draw what is pending first
    Write(d->InstrRegister(), graphic ? 0xC0 : 0xC1);
    EXPECT_EQ(updates.Flags, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(d->UpdateState(), 1);
    updates.Flags.clear();
    d->Data.UpdateFlags = 0;
    Write(d->InstrRegister(), graphic ? 0x24 : 0xB9);  // pointer / page: no change
    EXPECT_TRUE(updates.Flags.empty());

    // Any value on RESET clears the RAM and redraws; the value reads back as written.
    Write(d->ResetRegister(), 0x5A);
    EXPECT_EQ(updates.Flags, (std::vector<unsigned>{1}));
    EXPECT_EQ(Read(d->ResetRegister()), 0x5A);
    EXPECT_FALSE(d->Model().LastChangeOneByte());
    const QPoint blank = graphic ? QPoint(0, 0) : QPoint(1, 1);
    EXPECT_EQ(d->Model().Picture().pixel(blank), d->Model().Background());
    d->Data.NeedUpdate = nullptr;
  }
}

TEST(Devices, PowerOnKeepsThePicture) {
  CRef<CGraphicDisplay> d(new CGraphicDisplay("PG"));
  RunScript(*d, GraphicPicture(128, 64));
  d->Data.Tackts = 77;
  const QImage before = d->Model().Picture().copy();
  EXPECT_EQ(d->PowerOn(), S_OK);
  EXPECT_EQ(before, d->Model().Picture());
  EXPECT_EQ(d->Data.Tackts, 77u);
  EXPECT_EQ(d->Graphic().Ram()[0], 0xFF);
}

TEST(Settings, TextRoundTrip) {
  struct CCase {
    bool Graphic;
    const char* Set;       // null: the new device's settings
    const char* Expected;  // what GetConfig gives then
  } cases[] = {
      {true, nullptr, "Width=128\r\nHeight=64\r\nGrain=1\r\nReverse=false\r\nTurn=false\r\n"},
      {false, nullptr, "Width=80\r\nHeight=32\r\nGrain=3\r\nReverse=false\r\nTurn=false\r\n"},
      {true, "Width=240\r\nHeight=128\r\nGrain=2\r\nReverse=true\r\nTurn=true\r\n",
       "Width=240\r\nHeight=128\r\nGrain=2\r\nReverse=true\r\nTurn=true\r\n"},
      // LF line ends, another order, spaces are not trimmed, only "true" is true.
      {false, "Turn=TRUE\nGrain=2\nReverse=true\nHeight=16\nWidth=61",
       "Width=61\r\nHeight=16\r\nGrain=2\r\nReverse=true\r\nTurn=false\r\n"},
      // Missing and malformed values read as 0.
      {true, "Width=64\r\nHeight=32\r\n", "Width=64\r\nHeight=32\r\nGrain=0\r\nReverse=false\r\nTurn=false\r\n"},
      {true, "Width=abc\r\nHeight=32x\r\nGrain=+3\r\n",
       "Width=0\r\nHeight=0\r\nGrain=3\r\nReverse=false\r\nTurn=false\r\n"},
      // Negative sizes are 0; sizes beyond the picture's limits are cut.
      {false, "Width=-5\r\nHeight=99999\r\nGrain=1000\r\n",
       "Width=0\r\nHeight=2048\r\nGrain=2\r\nReverse=false\r\nTurn=false\r\n"},
      {true, "", "Width=0\r\nHeight=0\r\nGrain=0\r\nReverse=false\r\nTurn=false\r\n"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.Set ? c.Set : "(new)");
    CRef<disp::CDisplayBase> d(c.Graphic ? static_cast<disp::CDisplayBase*>(new CGraphicDisplay("D"))
                                         : new CControllerDisplay("D"));
    if (c.Set) {
      EXPECT_EQ(d->SetConfig(c.Set), S_OK);
    }
    ASSERT_EQ(d->GetConfig(), S_OK);
    EXPECT_EQ(std::string(d->Data.ConfigText), c.Expected);
    EXPECT_EQ(d->Data.ConfigSize, std::int32_t(std::strlen(c.Expected)));
    // What GetConfig gave sets the same geometry again.
    const std::string text = d->Data.ConfigText;
    const disp::CGeometry g = d->Model().Geometry();
    d->SetConfig(text.c_str());
    EXPECT_EQ(d->Model().Geometry(), g);
  }
  // A null text changes nothing.
  CRef<CControllerDisplay> d(new CControllerDisplay("D"));
  d->SetConfig(nullptr);
  EXPECT_EQ(d->Model().Geometry(), (disp::CGeometry{80, 32, 3, false, false}));
}

// Widths below one byte, no grain and no size at all: the devices take every access
// without dividing by zero or drawing outside the picture.
TEST(Settings, DegenerateGeometriesTakeEveryAccess) {
  const char* texts[] = {"Width=0\r\nHeight=64\r\nGrain=1\r\n", "Width=5\r\nHeight=64\r\nGrain=2\r\n",
                         "Width=128\r\nHeight=64\r\n", "Height=3\r\nGrain=1\r\n",
                         "Width=7\r\nHeight=7\r\nGrain=1\r\nTurn=true\r\nReverse=true\r\n"};
  for (const char* text : texts) {
    for (bool graphic : {true, false}) {
      SCOPED_TRACE(::testing::Message() << text << graphic);
      CRef<disp::CDisplayBase> d(graphic ? static_cast<disp::CDisplayBase*>(new CGraphicDisplay("D"))
                                         : new CControllerDisplay("D"));
      d->SetConfig(text);
      RunScript(*d, graphic ? GraphicPicture(128, 64) : ControllerPicture());
      RunScript(*d, {{rInstr, 0xC0},
                     {rInstr, 0xFF},
                     {rInstr, 0xC5},
                     {rInstr, 0x42},
                     {rInstr, 0xCF},
                     {rInstr, 127},
                     {rData, 1},
                     {rReset, 0}});
      Read(d->DataRegister());
      EXPECT_GE(d->Model().BitmapWidth(), 0);
    }
  }
}

// ---- the library

class CLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(bptest::OpenLibrary("Displaypack.so", FHandle, Devices)); }
  void TearDown() override {
    if (Devices) Devices->Devices->Release();
    // The library stays loaded: Qt keeps pointers into it once it has been used.
  }
  void* FHandle = nullptr;
  dev::CDevicesData* Devices = nullptr;
};

TEST_F(CLibrary, FactoryTypesAndHelp) {
  ASSERT_EQ(Devices->Count, 2);
  EXPECT_STREQ(Devices->Types[0], "Graphic LCD");
  EXPECT_STREQ(Devices->Types[1], "LCD controller");
  char help[64];
  EXPECT_EQ(Devices->Devices->GetHelpIndex(help, sizeof help), S_OK);
  EXPECT_STREQ(help, "Help/Displaypack.Idx");
  EXPECT_EQ(Devices->Devices->GetHelpIndex(help, 5), S_OK);
  EXPECT_STREQ(help, "Help");
  EXPECT_EQ(Devices->Devices->SetLanguage("Russian"), S_OK);
  EXPECT_EQ(Devices->Devices->SetStartPath("/nowhere"), S_OK);

  dev::CDeviceData* data = nullptr;
  EXPECT_EQ(Devices->Devices->CreateDevice("X", "lcd controller", &data), E_FAIL);
  EXPECT_EQ(Devices->Devices->CreateDevice("X", "Keyboard", &data), E_FAIL);
  EXPECT_EQ(data, nullptr);
  for (const char* type : {"Graphic LCD", "LCD controller"}) {
    ASSERT_EQ(Devices->Devices->CreateDevice("LCD1", type, &data), S_OK);
    EXPECT_STREQ(data->Type, type);
    EXPECT_STREQ(data->Name, "LCD1");
    void* views = nullptr;
    EXPECT_EQ(data->Device->QueryData(&IID_DeviceViewsData, &views), S_OK);
    EXPECT_EQ(views, data);
    data->Device->Release();  // the reference QueryData added
    EXPECT_EQ(data->Device->QueryData(&IID_ProcessorData, &views), E_NOINTERFACE);
    // No window system: no view, and the properties dialog shows nothing.
    auto* dv = reinterpret_cast<win::CDeviceViewsData*>(data);
    win::CDeviceViewData* view = nullptr;
    EXPECT_EQ(dv->DeviceViews->CreateView("Standart", nullptr, &view), E_FAIL);
    EXPECT_EQ(dv->Properties->Properties(), S_OK);
    EXPECT_EQ(data->Device->Release(), 0u);
  }
}

}  // namespace
