/*
 * Creates the shared texts on first use and registers them once a module language exists, so the
 * built-in texts already serve earlier callers.
 */
#include "views/viewtexts.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include "controls/flatinit.h"
#include "core/components/language.h"

using controls::AddShutdownStep;

CViewTexts& CViewTexts::Get() {
  static CViewTexts* texts = nullptr;
  if (!texts) {
    texts = new CViewTexts;
    texts->setObjectName("ViewTexts");
    AddShutdownStep("view texts", [] {
      delete texts;
      texts = nullptr;
    });
  }
  // Tested on every call, because the first one may come before the language; the flag prevents a
  // second registration.
  if (!texts->FRegistered && core::ModuleLanguage()) {
    core::RegisterTexts(texts, "CViewTexts");
    texts->FRegistered = true;
  }
  return *texts;
}

void CViewTexts::SetPropertiesName(const QString& name) {
  PropertiesName = name;
  if (!qApp) return;
  for (QWidget* w : QApplication::allWidgets())
    if (w->inherits("CDeviceView"))
      for (QAction* item : w->findChildren<QAction*>("PropertiesMI")) item->setText(name);
}
