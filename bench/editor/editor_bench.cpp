// The source editor must open and colour a 100 000-line assembler source in well under a
// second and take a typed key, with its repaint, in well under 16 ms. The same editor
// without a lexer (plain text) is the yardstick in the same run. Runs under Qt's offscreen
// platform.
#include <benchmark/benchmark.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "views/editor/srcview.h"

using core::AppContext;

namespace {

constexpr int Lines = 100000;

// The example's loop, over and over, with labels, comments, numbers and strings.
const std::string& SourcePath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "editor_bench_source.asm").string();
    std::ofstream f(p, std::ios::binary);
    for (int i = 0; i < Lines; i += 5) {
      f << "loop" << i << ":  mov   p1, r7            ; show it on the port\n";
      f << "        acall delay\n";
      f << "        mov   a, #5Fh            ; 'x' and \"y\"\n";
      f << "        inc   r7\n";
      f << "        sjmp  loop" << i << "\n";
    }
    return p;
  }();
  return path;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "editor_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Opens the file in a source view and colours all of it.
void BM_OpenAndColour(benchmark::State& state) {
  App();
  AppContext().StartPath = std::filesystem::path(SourcePath()).parent_path().string();
  for (auto _ : state) {
    CSrcView view;
    view.resize(800, 600);
    view.SetFileName(QString::fromStdString(SourcePath()));
    view.InitView(nullptr);
    view.Editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    benchmark::DoNotOptimize(view.Editor()->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED));
  }
}
BENCHMARK(BM_OpenAndColour)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: the same text read and set into a bare editor without a lexer.
void BM_OpenPlain(benchmark::State& state) {
  App();
  for (auto _ : state) {
    std::ifstream f(SourcePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    QsciScintilla e;
    e.resize(800, 600);
    e.setUtf8(true);
    e.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    benchmark::DoNotOptimize(e.length());
  }
}
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// One key typed in the middle of the coloured file, and the repaint of the visible page.
void TypeKeys(benchmark::State& state, bool coloured) {
  App();
  AppContext().StartPath = std::filesystem::path(SourcePath()).parent_path().string();
  CSrcView view;
  view.resize(800, 600);
  view.SetFileName(QString::fromStdString(SourcePath()));
  view.InitView(nullptr);
  QsciScintilla* e = view.Editor();
  if (!coloured) e->setLexer(nullptr);
  view.show();
  e->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
  view.SetCursorY(Lines / 2);
  view.SetCursorX(20);
  e->setFocus();
  int n = 0;
  for (auto _ : state) {
    // A key, then a backspace every other time, so the text stays the same size.
    const bool back = (n++ & 1) != 0;
    QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier, back ? "" : "x");
    QApplication::sendEvent(e, &press);
    e->viewport()->repaint();
  }
}
void BM_TypeKey(benchmark::State& state) { TypeKeys(state, true); }
void BM_TypeKeyPlain(benchmark::State& state) { TypeKeys(state, false); }
BENCHMARK(BM_TypeKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeKeyPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
