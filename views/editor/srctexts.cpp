/*
 * Supplies the source editor's wording from two sources. SrcPhrase first asks the handler the
 * application installed with SetPhraseHandler; when there is none, or it gives no text, the phrase
 * is looked up in a table that leads to a property of the single CSrcTexts object. That object is
 * created by the first call of Get and handed to the language engine as soon as there is one. The
 * table is checked while compiling.
 */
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
  // The shutdown step deletes the object and clears the pointer, so a call after that step builds
  // a new object instead of using a freed one.
  static CSrcTexts* texts = nullptr;
  if (!texts) {
    texts = new CSrcTexts;
    texts->setObjectName("SrcTexts");
    AddShutdownStep("source editor texts", [] {
      delete texts;
      texts = nullptr;
    });
  }
  // Tested on each call, not just the first: texts may be asked for before the language engine
  // exists, and registration then waits for a later call.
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
  // An index outside the list or an empty entry falls through to the command's own name, so a
  // short translated list still labels the remaining commands.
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

// The phrases the editor shows and has an own text for: the text it keeps while the
// application supplies none.
struct OwnText {
  // A linear search in SrcPhrase matches this value, so the order of the rows is free.
  EPhrase phrase;
  QString CSrcTexts::*own;
};

constexpr OwnText kOwnTexts[] = {
    {EPhrase::ChangedOnDisk, &CSrcTexts::ChangedOnDisk},
    {EPhrase::ReloadQuestion, &CSrcTexts::ReloadQuestion},
    {EPhrase::KeyConflict, &CSrcTexts::KeyConflict},
    {EPhrase::FindNextButton, &CSrcTexts::FindNextButton},
    {EPhrase::KeysCaption, &CSrcTexts::KeysCaption},
    {EPhrase::CommandsLabel, &CSrcTexts::CommandsLabel},
    {EPhrase::AssignedKeysLabel, &CSrcTexts::AssignedKeysLabel},
    {EPhrase::FindCaption, &CSrcTexts::FindCaption},
    {EPhrase::TextToFind, &CSrcTexts::TextToFind},
    {EPhrase::CaseSensitive, &CSrcTexts::CaseSensitive},
    {EPhrase::WholeWords, &CSrcTexts::WholeWords},
    {EPhrase::ReplaceCaption, &CSrcTexts::ReplaceCaption},
    {EPhrase::ReplaceWith, &CSrcTexts::ReplaceWith},
    {EPhrase::ReplaceAllButton, &CSrcTexts::ReplaceAllButton},
    {EPhrase::FileChanged, &CSrcTexts::FileChanged},
    {EPhrase::SaveChanges, &CSrcTexts::SaveChanges},
    {EPhrase::OkButton, &CSrcTexts::OkButton},
    {EPhrase::CancelButton, &CSrcTexts::CancelButton},
};

// Compares each row with the rows before it, so a phrase entered twice stops the build; at run
// time the second row would never be reached.
consteval bool OwnTextsSound() {
  for (std::size_t i = 0; i < std::size(kOwnTexts); ++i) {
    if (!kOwnTexts[i].own || kOwnTexts[i].phrase == EPhrase::End) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kOwnTexts[j].phrase == kOwnTexts[i].phrase) return false;
  }
  return true;
}
static_assert(OwnTextsSound(), "an own text of the editor names its phrase once and its property");

}  // namespace

QString SrcPhrase(EPhrase phrase) {
  const char* text = Phrases ? Phrases(static_cast<int>(phrase)) : nullptr;
  // An empty text from the handler counts as none, which lets a table leave single phrases to the
  // editor.
  if (text && *text) return QString::fromUtf8(text);
  for (const OwnText& row : kOwnTexts)
    if (row.phrase == phrase) return SrcTexts().*row.own;
  return {};
}
