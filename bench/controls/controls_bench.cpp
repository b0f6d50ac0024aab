// The grids carry every resource view: a memory dump of 64 columns over 1 000 rows must
// repaint a screen of 40 rows in well under 5 ms, a scroll by one row must paint one row,
// and a list of 100 000 lines must open and scroll at a cost that does not grow with it.
// Runs under Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/flatstartup.h"

using controls::CApplication;
using controls::CFlatListBox;
using controls::CFlatSimpleListBox;
using controls::CFlatText;
using controls::CGridLines;
using controls::CTextGrid;
using controls::FlatShutdown;
using controls::FlatStartup;

namespace {

constexpr int Columns = 64, VisibleRows = 40, DataRows = 1000;

// A list box over DataRows rows of Columns characters: address, 16 bytes, 16 characters
// (4 + 1 + 16 * 3 + 16 = 69 columns would not fit 64, so 14 bytes: 4 + 1 + 42 + 14 = 61).
struct CDump {
  QWidget owner;
  CFlatListBox* box;
  CDump() {
    owner.resize(1200, 900);
    box = new CFlatListBox(&owner);
    box->SetAutoSizeX(true);
    box->SetAutoSizeY(true);
    box->OnGetPageSize = [](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
      sx = 1;
      sy = 1;
      dx = w;
      dy = h;
    };
    box->Grid().OnChangeGridSize = [this](CTextGrid& g, int, int) {
      g.SetTemplate("{{4c:1}1{2r:1}14{1r:0}14{3:0}1n}" + std::to_string(g.CountRows()));
      Fill(box->GetOffset());
    };
    box->OnChangeOffset = [this](CFlatListBox*, int ofs) { Fill(ofs); };
    box->SetSeparators("4 46");
    box->SetMaxOfs(DataRows - 1);
    box->SetGridSize(Columns, VisibleRows);
    owner.show();
  }
  void Fill(int ofs) {
    CGridLines& lines = box->Lines();
    lines.BeginUpdate();
    lines.Clear();
    // Two bytes of every other data row changed: the grid draws runs of two colours.
    for (int r = 0; r < box->Grid().CountRows(); ++r) {
      box->Grid().SetCellsColor(5, r, 6, qRgb(200, 0, 0));
      box->Grid().SetCellsColorUse(5, r, 6, (ofs + r) % 2 == 0);
    }
    char text[80];
    for (int r = 0; r < box->Grid().CountRows(); ++r) {
      const int row = ofs + r;
      int n = std::snprintf(text, sizeof text, "%04X ", row * 14 & 0xFFFF);
      for (int i = 0; i < 14; ++i)
        n += std::snprintf(text + n, sizeof text - size_t(n), "%02X ", (row * 14 + i) & 0xFF);
      for (int i = 0; i < 14; ++i) text[n++] = char('A' + (row + i) % 26);
      while (n < Columns) text[n++] = ' ';
      text[n] = 0;
      lines.Add(text);
    }
    lines.EndUpdate();
    for (int r = 0; r < box->Grid().CountRows(); ++r) box->SetOffsets(r, ofs + r);
  }
};

void BM_GridFullRepaint(benchmark::State& state) {
  CDump dump;
  QImage image(dump.box->Text()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    dump.box->Text()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = dump.box->Grid().CountRows();
  state.counters["cols"] = dump.box->Grid().CountCols();
}
BENCHMARK(BM_GridFullRepaint)->Unit(benchmark::kMillisecond);

// One row down and the paint that follows; the rows painted are counted.
void BM_GridScrollOneRow(benchmark::State& state) {
  CDump dump;
  QApplication::processEvents();
  CFlatText* text = dump.box->Text();
  int64_t painted = 0, steps = 0;
  for (auto _ : state) {
    const int next = dump.box->GetOffset() + 1 > dump.box->GetMaxTop() ? 0 : dump.box->GetOffset() + 1;
    const int64_t before = text->PaintedRows();
    dump.box->SetOffset(next);
    QApplication::processEvents();
    painted += text->PaintedRows() - before;
    ++steps;
  }
  state.counters["rows_painted_per_step"] = steps ? double(painted) / double(steps) : 0;
}
BENCHMARK(BM_GridScrollOneRow)->Unit(benchmark::kMicrosecond);

// Filling and scrolling a simple list box of n lines: only the page is copied.
void BM_VirtualListScroll(benchmark::State& state) {
  const int n = int(state.range(0));
  QWidget owner;
  auto* list = new CFlatSimpleListBox(&owner);
  list->SetGridSize(1, 30);
  list->BeginUpdate();
  for (int i = 0; i < n; ++i) list->GetItems()->Add("message line " + std::to_string(i));
  list->EndUpdate();
  int top = 0;
  for (auto _ : state) {
    top = (top + 997) % n;
    list->SetTopIndex(top);
    benchmark::DoNotOptimize(list->Lines().Count());
  }
}
BENCHMARK(BM_VirtualListScroll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CApplication app(argc, argv);
  FlatStartup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FlatShutdown();
  return 0;
}
