#include "gui/windowinfo.h"

#include <QWidget>

namespace gui {

namespace {
std::string Cut(std::string s) {
  if (s.size() > MaxWindowInfoText) s.resize(MaxWindowInfoText);
  return s;
}
}  // namespace

std::string GetWindowClassName(const QWidget* window) {
  return window ? Cut(window->metaObject()->className()) : std::string();
}

std::string GetWindowText(const QWidget* window) {
  return window ? Cut(window->windowTitle().toStdString()) : std::string();
}

}  // namespace gui
