#include "views/editor/srctexts.h"

#include "controls/flatinit.h"
#include "core/components/language.h"

using controls::AddShutdownStep;
using core::AppContext;
using core::CStrings;

CSrcTexts::CSrcTexts() {
  // In the order of the key bindings' commands.
  for (const char* name : {"Find", "Find next", "Find previous", "Replace", "Save", "Go to line", "Toggle breakpoint",
                           "Open file at cursor"})
    FCommandNames.Add(name);
}

CSrcTexts& CSrcTexts::Get() {
  static CSrcTexts* texts = nullptr;
  if (!texts) {
    texts = new CSrcTexts;
    texts->setObjectName("SrcTexts");
    AddShutdownStep("source editor texts", [] {
      delete texts;
      texts = nullptr;
    });
  }
  if (!texts->FRegistered && AppContext().GlobalLanguage) {
    AppContext().GlobalLanguage->Register(texts, "CSrcTexts");
    texts->FRegistered = true;
  }
  return *texts;
}

void CSrcTexts::SetCommandNames(CStrings* names) {
  if (names) FCommandNames.Assign(*names);
}

QString CSrcTexts::CommandName(int index, const std::string& command) const {
  if (index >= 0 && index < FCommandNames.Count() && !FCommandNames[index].empty())
    return QString::fromStdString(FCommandNames[index]);
  return QString::fromStdString(command);
}

namespace {
CPhraseHandler Phrases = nullptr;
}  // namespace

void SetPhraseHandler(CPhraseHandler handler) { Phrases = handler; }
CPhraseHandler PhraseHandler() { return Phrases; }

QString SrcPhrase(int id, const QString& own) {
  const char* text = Phrases ? Phrases(id) : nullptr;
  return text && *text ? QString::fromUtf8(text) : own;
}
