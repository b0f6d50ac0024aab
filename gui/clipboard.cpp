#include "gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace gui {

bool CopyToClipboard(const std::string& text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(QString::fromStdString(text));
  return true;
}

}  // namespace gui
