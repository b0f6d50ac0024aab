// schemedit: our schematic editor's window on a scheme file or on a Seqtor program, with the Seqtor
// plug-in's editor window behind "Seqtor Editor...".
//   schemedit [--plugin <Seqtor.so>] [--language <name>] [--grab <picture.png>] [<scheme file>.tsc | <program source>]
// "--language" shows the window's texts in that language (Languages/<name>.Lng beside the program).
// A program source gives a new scheme described by the plug-in, saved beside the source as ".tsc".
// "--grab" saves a picture of the window and ends.
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <filesystem>
#include <string>

#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "platform/runfiles.h"
#include "schematic/generator.h"
#include "schematic/netlist.h"
#include "schematic/schemefile.h"
#include "schematic/view/schemeview.h"

using core::AppContext;
using core::CConfiguration;
using core::RegisterComponentFileClasses;

using namespace schematic;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::string plugin = CGeneratorPlugin::DefaultPath(), file, grab, language;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--plugin" && i + 1 < argc)
      plugin = argv[++i];
    else if (a == "--grab" && i + 1 < argc)
      grab = argv[++i];
    else if (a == "--language" && i + 1 < argc)
      language = argv[++i];
    else if (file.empty() && !a.empty() && a[0] != '-')
      file = a;
    else {
      std::fprintf(
          stderr,
          "usage: schemedit [--plugin <Seqtor.so>] [--language <name>] [--grab <picture.png>] [<scheme file>.tsc | "
          "<program source>]\n");
      return 2;
    }
  }
  CConfiguration texts(nullptr);
  if (!language.empty()) {
    RegisterComponentFileClasses();
    AppContext().GlobalLanguage = &texts;
    const std::string lng = QCoreApplication::applicationDirPath().toStdString() + "/Languages/" + language + ".Lng";
    try {
      texts.LoadFromFile(lng, true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "schemedit: %s\n", e.what());
    }
  }

  CSchDocument doc;
  CGeneratorPlugin generator;
  std::string pluginError, error, schemePath;
  // A picture is taken without anybody in front of the screen: a failure is told on the
  // error output instead of in a box that would wait for a click.
  CSchemeStart start;
  auto failStart = [&](const std::string& why) {
    if (grab.empty())
      QMessageBox::critical(nullptr, start.ErrorCaption, QString::fromStdString(why));
    else
      std::fprintf(stderr, "schemedit: %s\n", why.c_str());
    return 1;
  };
  bool haveGenerator = generator.Load(plugin, pluginError);
  // The plug-in's own windows speak the editor's language.
  if (haveGenerator && !language.empty()) generator.SetLanguage(language);
  if (!file.empty() && fs::path(file).extension() == ".tsc") {
    schemePath = fs::absolute(file).string();
    if (!LoadScheme(schemePath, doc, error)) return failStart(error);
  } else if (!file.empty()) {
    if (!haveGenerator) return failStart(pluginError);
    generator.Prepare(doc, file);
    schemePath = fs::path(fs::absolute(file)).replace_extension(".tsc").string();
  }

  CSchemeWindow window(doc);
  if (haveGenerator && generator.HasEditor()) window.SetEditorCommand([&](IDesigner*) { generator.Editor(doc); });
  const CSchemeWindow::CFileCommands menu = window.FileMenu();
  auto report = [&](bool ok, const std::string& what) {
    if (ok)
      window.statusBar()->showMessage(QString::fromStdString(what), 4000);
    else
      QMessageBox::critical(&window, window.ErrorCaption, QString::fromStdString(error));
  };
  QObject::connect(menu.Save, &QAction::triggered, [&] {
    if (schemePath.empty()) schemePath = fs::absolute("scheme.tsc").string();
    report(SaveScheme(doc, schemePath, error), schemePath);
  });
  QObject::connect(menu.WriteNetlist, &QAction::triggered, [&] {
    std::string path = fs::path(schemePath.empty() ? "scheme.v" : schemePath).replace_extension(".v").string();
    CNetlist n = WriteVerilog(doc);
    const bool written = WriteReplacingFile(path, n.text);
    if (!written) error = "cannot write " + path;
    std::string notes;
    if (!n.errors.empty()) notes = std::to_string(n.errors.size()) + " errors, the first: " + n.errors[0];
    if (!n.warnings.empty()) notes += (notes.empty() ? "" : "; ") + std::to_string(n.warnings.size()) + " warnings";
    report(written, path + (notes.empty() ? "" : " (" + notes + ")"));
  });
  QObject::connect(menu.Quit, &QAction::triggered, &app, &QApplication::quit);
  window.show();
  if (!grab.empty()) {
    QApplication::processEvents();
    return window.grab().save(QString::fromStdString(grab)) ? 0 : 1;
  }
  return app.exec();
}
