// Pictures of the scheme window, one per level of the scheme, for looking at.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <functional>

#include "schematic/schemefile.h"
#include "schematic/view/schemeview.h"
#include "schematic_fixture.h"

using namespace schematic;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: schematicshow <folder> [<scheme file>]\n");
    return 2;
  }
  QDir().mkpath(argv[1]);
  // Declared before the window, so it is destroyed after it.
  CSchDocument doc;
  if (argc > 2) {
    std::string error;
    if (!LoadScheme(argv[2], doc, error)) {
      std::fprintf(stderr, "schematicshow: %s\n", error.c_str());
      return 1;
    }
  } else {
    test::BuildCounter(&doc);
  }
  CSchemeWindow window(doc);
  window.SetEditorCommand([](IDesigner*) {});
  window.show();
  int n = 0;
  // A std::function, because the lambda has to call itself by name. Each level is pictured before
  // the levels below it.
  std::function<void(CSchCorpus*)> shoot = [&](CSchCorpus* c) {
    app.processEvents();
    // The counter is shared by the whole recursion, so numbers follow the order of visits:
    // scheme_01.png is the top level.
    QString file = QString("%1/scheme_%2.png").arg(argv[1]).arg(++n, 2, 10, QChar('0'));
    window.grab().save(file);
    std::printf("%s  %s\n", qPrintable(file), qPrintable(window.PathText()));
    for (auto& sub : c->scheme->corpora)
      if (!sub->IsElement()) {
        window.Open(sub.get());
        shoot(sub.get());
        // Undoes the Open above, so the next sibling is opened from the level of c again.
        window.Up();
      }
  };
  shoot(&doc.Top());
  return 0;
}
