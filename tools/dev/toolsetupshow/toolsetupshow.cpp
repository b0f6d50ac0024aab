// Writes pictures of Toolsetup's main window (the translators described in the start folder)
// and of its set-up dialog for the 8051 compiler.
#include <QApplication>
#include <QDir>

#include <cstdio>

#include "toolsetup/forms.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: toolsetupshow <folder for the pictures>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  toolsetup::TMainForm form(TARLIN_DIST_DIR "/Toolsetup");
  form.show();
  app.processEvents();
  bool ok = form.grab().save(out + "/toolsetup-main.png");
  // The dialog of the 8051 compiler, which has a platform to set up.
  toolsetup::CTranslatorInfo* shown = nullptr;
  for (const auto& t : form.Translators())
    if (!shown || t->Identifier == "sdcc-8051") shown = t.get();
  if (shown) {
    form.SetupForm->Prepare(shown);
    form.SetupForm->show();
    app.processEvents();
    ok = form.SetupForm->grab().save(out + "/toolsetup-setup.png") && ok;
  }
  return ok ? 0 : 1;
}
