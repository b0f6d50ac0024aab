/*
 * Gives the application-wide object its default texts, message boxes, phrase table switch and
 * script storage. The four boxes differ in icon, buttons and the caption index they pass to
 * Caption, which reads the control library's table through the bounds-checked Line. Scripts are
 * written and read back under one shared signature.
 */
#include "project/texts.h"
#include "shell/systemobject.h"

#include <QWidget>

#include "controls/flatinit.h"
#include "core/components/language.h"
#include "core/compressedfile.h"
#include "gui/messageboxes.h"
#include "shell/phrases.h"
#include "views/editor/srctexts.h"

using controls::ControlsContext;
using core::CCompressedFile;
using core::CStrings;

using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::ShowMessageBox;

namespace {

// Without a system object of the control library the caption is empty, so a box can still be
// shown.
std::string Caption(int index) {
  return ControlsContext().FlatSystemObject
             ? CTarlinSystemObject::Line(ControlsContext().FlatSystemObject->MessageCaption, index)
             : std::string();
}

// Pads with empty lines until the given index exists: a count of 2 makes 1 the last valid index. A
// longer table is left alone.
void FillTo(CStrings& table, int count) {
  while (table.Count() < count) table.Add({});
}

}  // namespace

CTarlinSystemObject::CTarlinSystemObject(QObject* owner) : QObject(owner) {
  FillTo(StatusName, 2);
  StatusName.Put(1, "Ready");
  FillTo(ApplicationMessages, CProjectTexts::amCantLoad + 1);
  ApplicationMessages.Put(CProjectTexts::amCantLoad, "Can't load \"%s\"");
  core::RegisterTexts(this, "CTarlinSystemObject");
}

CTarlinSystemObject::~CTarlinSystemObject() {
  // Done in the body, while the text tables still exist; members are destroyed only after it.
  core::UnRegisterTexts(this);
  if (ShellContext().TarlinSystemObject == this) ShellContext().TarlinSystemObject = nullptr;
}

std::string CTarlinSystemObject::Line(const CStrings& table, int index) {
  return index >= 0 && index < table.Count() ? table.Get(index) : std::string();
}

void CTarlinSystemObject::Fatal(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(1), CBoxIcon::biError, CBoxButtons::bbOk);
}
void CTarlinSystemObject::Warning(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(2), CBoxIcon::biWarning, CBoxButtons::bbOk);
}
void CTarlinSystemObject::Verify(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(3), CBoxIcon::biWarning, CBoxButtons::bbOk);
}
bool CTarlinSystemObject::Confirmation(const std::string& text) {
  return ShowMessageBox(ControlsContext().MainWindow, text, Caption(4), CBoxIcon::biQuestion, CBoxButtons::bbYesNo) ==
         CBoxAnswer::bxYes;
}

int CTarlinSystemObject::GetPhrasesIndex() const { return PhraseHandler() == &RusPhrase ? 1 : 0; }

// Any index other than 1 selects English, so setting 5 reads back as 0.
void CTarlinSystemObject::SetPhrasesIndex(int index) { SetPhraseHandler(index == 1 ? &RusPhrase : &EngPhrase); }

namespace {
const uint32_t ScriptSignature = 1;
}  // namespace

void CTarlinSystemObject::DoLoadScript(const std::string& fileName, std::vector<uint8_t>& stream) {
  try {
    CCompressedFile file(fileName, ScriptSignature, 0);
    if (!file.IsCompressed() || !file.CheckVersion()) return;
    // Read into a local first: if Read throws halfway, the caller's stream is still untouched.
    std::vector<uint8_t> body;
    file.Read(body);
    stream = std::move(body);
  } catch (...) {
    // Not a stored script: the stream stays as it was.
  }
}

// Unlike loading, nothing is caught here, so an exception from writing reaches the caller.
void CTarlinSystemObject::DoSaveScript(const std::string& fileName, const std::vector<uint8_t>& stream) {
  CCompressedFile(fileName, ScriptSignature, 0).Write(stream);
}
