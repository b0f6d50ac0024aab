// Toolsetup: fills the platform folders of the start folder with the places where the
// outside translators are installed on this machine.
#include <QApplication>

#include "platform/modules.h"
#include "toolsetup/forms.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("External translators setup");
  toolsetup::TMainForm form(ProgramFolder());
  form.show();
  return app.exec();
}
