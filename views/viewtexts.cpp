#include "views/viewtexts.h"

#include "controls/flatinit.h"
#include "core/components/language.h"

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
  if (!texts->FRegistered && GlobalLanguage) {
    GlobalLanguage->Register(texts, "CViewTexts");
    texts->FRegistered = true;
  }
  return *texts;
}
