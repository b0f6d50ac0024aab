// A form with published handlers for the size and activation events of the tests.
#pragma once

#include <string>
#include <vector>

#include "controls/forms.h"

// Its size handler snaps the client size to whole cells of 8 × 10.
class CCellForm : public controls::CForm {
  Q_OBJECT
 public:
  using controls::CForm::CForm;
  Q_INVOKABLE void Snap(QSize* size) { *size = QSize(size->width() / 8 * 8, size->height() / 10 * 10); }
  Q_INVOKABLE void Activated(QObject*, bool active) { Activations.push_back(active); }
  Q_INVOKABLE void Created(QObject* window) { Log.push_back("created " + window->objectName().toStdString()); }
  Q_INVOKABLE void Destroyed(QObject* window) { Log.push_back("destroyed " + window->objectName().toStdString()); }
  Q_INVOKABLE void DockSized(QSize* size) { Log.push_back("dock " + std::to_string(size->width())); }
  std::vector<bool> Activations;
  std::vector<std::string> Log;
};
