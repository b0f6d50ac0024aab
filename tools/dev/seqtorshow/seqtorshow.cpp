// Pictures of the scheme generator's windows, to be looked at: "seqtorshow <folder>".
#include <QApplication>

#include <cstdio>
#include <string>

#include "seqtor/plugin/schemewindows.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seqtorshow <folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  int failures = 0;
  // A picture that cannot be written is counted and the rest still follow; the exit code tells at
  // the end. The folder is not created here, so it must exist.
  auto save = [&](QWidget& w, const char* name) {
    w.show();
    // Lets the events queued by show() and by changes to the widget run before the grab.
    for (int i = 0; i < 10; i++) QCoreApplication::processEvents();
    const std::string path = folder + "/" + name + ".png";
    if (!w.grab().save(QString::fromStdString(path))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.c_str());
    }
  };
  seqtor::scheme::TGUIshow show;
  save(show, "seqtor_progress_start");
  show.SetStep("Building OA");
  // With the range 0 to 9, the value 4 draws the bar a little under half full.
  show.ProgressBar->setRange(0, 9);
  show.ProgressBar->setValue(4);
  show.ProgressBar->show();
  save(show, "seqtor_progress_step");
  seqtor::scheme::TGUIeditor editor;
  save(editor, "seqtor_editor");
  return failures ? 1 : 0;
}
