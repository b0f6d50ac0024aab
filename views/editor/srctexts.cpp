#include "views/editor/srctexts.h"

#include <iterator>

#include "controls/flatinit.h"
#include "core/components/language.h"

using controls::AddShutdownStep;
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
  if (!texts->FRegistered && core::ModuleLanguage()) {
    core::RegisterTexts(texts, "CSrcTexts");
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

namespace {

struct PhraseRow {
  EPhrase phrase;
  int number;
  QString CSrcTexts::*own;
};

constexpr PhraseRow kPhrases[] = {
    {EPhrase::ChangedOnDisk, 4104, &CSrcTexts::ChangedOnDisk},
    {EPhrase::ReloadQuestion, 4105, &CSrcTexts::ReloadQuestion},
    {EPhrase::KeyConflict, 4109, &CSrcTexts::KeyConflict},
    {EPhrase::FindNextButton, 4155, &CSrcTexts::FindNextButton},
    {EPhrase::KeysCaption, 4217, &CSrcTexts::KeysCaption},
    {EPhrase::CommandsLabel, 4218, &CSrcTexts::CommandsLabel},
    {EPhrase::AssignedKeysLabel, 4219, &CSrcTexts::AssignedKeysLabel},
    {EPhrase::FindCaption, 4223, &CSrcTexts::FindCaption},
    {EPhrase::TextToFind, 4224, &CSrcTexts::TextToFind},
    {EPhrase::CaseSensitive, 4227, &CSrcTexts::CaseSensitive},
    {EPhrase::WholeWords, 4228, &CSrcTexts::WholeWords},
    {EPhrase::ReplaceCaption, 4231, &CSrcTexts::ReplaceCaption},
    {EPhrase::ReplaceWith, 4232, &CSrcTexts::ReplaceWith},
    {EPhrase::ReplaceAllButton, 4234, &CSrcTexts::ReplaceAllButton},
    {EPhrase::FileChanged, 4241, &CSrcTexts::FileChanged},
    {EPhrase::SaveChanges, 4242, &CSrcTexts::SaveChanges},
    {EPhrase::OkButton, 4287, &CSrcTexts::OkButton},
    {EPhrase::CancelButton, 4288, &CSrcTexts::CancelButton},
};

consteval bool PhrasesComplete() {
  if (std::size(kPhrases) != static_cast<std::size_t>(EPhrase::Count)) return false;
  for (std::size_t i = 0; i < std::size(kPhrases); ++i) {
    const PhraseRow& row = kPhrases[i];
    if (static_cast<std::size_t>(row.phrase) != i || row.number < 4097 || row.number > 4310 || !row.own) return false;
  }
  return true;
}
static_assert(PhrasesComplete(),
              "every editor phrase needs one row with its number and own text, in the order of the names");

}  // namespace

QString SrcPhrase(EPhrase phrase) {
  const PhraseRow& row = kPhrases[static_cast<std::size_t>(phrase)];
  const char* text = Phrases ? Phrases(row.number) : nullptr;
  return text && *text ? QString::fromUtf8(text) : SrcTexts().*row.own;
}
