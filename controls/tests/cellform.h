// A form with published handlers for the size and activation events of the tests.
#pragma once

#include <vector>

#include "controls/forms.h"

// Its size handler snaps the client size to whole cells of 8 × 10.
class CCellForm : public CForm {
  Q_OBJECT
public:
  using CForm::CForm;
  Q_INVOKABLE void Snap(QSize* size) { *size = QSize(size->width() / 8 * 8, size->height() / 10 * 10); }
  Q_INVOKABLE void Activated(QObject*, bool active) { Activations.push_back(active); }
  std::vector<bool> Activations;
};
