// Pictures of the display devices, to be looked at: "displayshow <folder>".
#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>

#include "devices/display/displayviews.h"
#include "devices/display/tests/scripts.h"

using namespace disptest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: displayshow <folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  int failures = 0;
  auto save = [&](const QImage& image, const std::string& name) {
    const std::string path = folder + "/" + name + ".png";
    if (!image.save(QString::fromStdString(path))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
    }
  };
  // The pictures the tests freeze, as the models hold them, three times enlarged.
  for (const CPictureCase& c : PictureCases()) {
    disp::CDisplayBase* d = MakeCase(c);
    const QImage& p = d->Model().Picture();
    save(p.scaled(p.width() * 3, p.height() * 3), c.Name);
    std::printf("%s %s\n", c.Name, PictureHash(d->Model().Picture()).c_str());
    d->Release();
  }
  // Both views in a host window, as the environment embeds them.
  const std::vector<CPictureCase> cases = PictureCases();
  for (const char* name : {"graphic_home", "controller_picture"}) {
    for (const CPictureCase& c : cases) {
      if (c.Name != std::string(name)) continue;
      disp::CDisplayBase* d = MakeCase(c);
      QWidget host;
      host.resize(300, 150);
      host.show();
      win::CDeviceViewData* view = nullptr;
      if (d->CreateView("Standart", &host, &view) == S_OK) {
        view->View->Update(0);
        QCoreApplication::processEvents();
        host.resize(view->View ? static_cast<disp::CDisplayView*>(view->View)->Window()->size() : host.size());
        save(host.grab().toImage(), std::string("view_") + name);
        view->View->Release();
      }
      d->Release();
    }
  }
  // The settings dialog as the graphic module opens it.
  disp::TDisplayProperties dialog;
  dialog.setWindowTitle("Graphic LCD Options");
  dialog.Form.Values = {128, 64, 1, false, true};
  dialog.show();
  QCoreApplication::processEvents();
  save(dialog.grab().toImage(), "dialog");
  return failures == 0 ? 0 : 1;
}
