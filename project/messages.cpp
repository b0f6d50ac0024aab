/*
 * Keeps the message lines in display order and tells panes and owner which one is current. Each
 * DoAdd form fills a line made by Push, and those with a kind or a source line pass it to Adjust
 * for counting and ordering. The panes see nothing of this until Apply or SelectLast refills them.
 * Changes of the current line are bracketed by OnCurrentChanging and OnCurrentChanged. Lines are
 * held by pointer, so FCurrentLine survives growth and reordering, but not DoClear.
 */
#include "project/messages.h"

#include <algorithm>

#include "core/paths.h"
#include "core/textforms.h"
#include "project/texts.h"

using core::AddDotIfNeed;
using core::CStrings;
using core::CUpdateGuard;
using core::GetFileName;

namespace {
// The texts of a message table when no language is loaded.
const CProjectTexts& DefaultTexts() {
  // Built on first use and shared by the managers that have no texts of their own.
  static const CProjectTexts texts;
  return texts;
}
}  // namespace

CMessagesManager::CMessagesManager(const CProjectTexts* texts) : FTexts(texts) {}

// A pane still registered would unregister from a destroyed manager later.
CMessagesManager::~CMessagesManager() {
  for (IMessagesPane* pane : FPanes) pane->ManagerGone();
}

std::string CMessagesManager::Label(uint8_t tmpl) const {
  return (FTexts ? *FTexts : DefaultTexts()).ProjectMessage(tmpl);
}

// "[Error] ", "[Warning] ", …: a line of a kind without a label (a plain report such as a
// loaded program) has no prefix, rather than an empty pair of brackets.
std::string CMessagesManager::Prefix(uint8_t tmpl) const {
  const std::string label = Label(tmpl);
  return label.empty() ? std::string() : "[" + label + "] ";
}

// The reference stays valid while other lines are added or moved, because the vector moves only
// the pointers. Position starts as the last index; Adjust corrects it if the line moves.
CMessagesManager::CLine& CMessagesManager::Push() {
  auto line = std::make_unique<CLine>();
  line->Position = int32_t(FLines.size());
  FLines.push_back(std::move(line));
  return *FLines.back();
}

// Counts the new (last) line and moves it in front of the lines of the same file with a
// greater line number that directly precede it.
void CMessagesManager::Adjust(size_t index) {
  CLine& added = *FLines[index];
  if (added.Template == mtError) ++FCountErrors;
  if (added.Template == mtWarning) ++FCountWarnings;
  size_t k = index;
  while (k > 0) {
    const CLine& older = *FLines[k - 1];
    if (!CStrings::SameIC(older.FileName, added.FileName) || older.Line <= added.Line) break;
    --k;
  }
  if (k == index) return;
  std::rotate(FLines.begin() + std::ptrdiff_t(k), FLines.begin() + std::ptrdiff_t(index),
              FLines.begin() + std::ptrdiff_t(index) + 1);
  // Only the lines from k to index have moved, so only their positions are renewed.
  for (size_t i = k; i <= index; ++i) FLines[i]->Position = int32_t(i);
}

// This form and the next skip Adjust: their lines have no kind, are not counted and stay where
// they were added.
void CMessagesManager::DoAdd(const std::string& text) { Push().Text = AddDotIfNeed(text); }

void CMessagesManager::DoAdd(const std::string& processor, const std::string& file, const std::string& text) {
  CLine& l = Push();
  l.ProcessorName = processor;
  l.FileName = file;
  l.Text = AddDotIfNeed(text);
}

void CMessagesManager::DoAdd(uint8_t tmpl, const std::string& text) { DoAdd(std::string(), tmpl, text); }

void CMessagesManager::DoAdd(const std::string& processor, uint8_t tmpl, const std::string& text) {
  CLine& l = Push();
  l.ProcessorName = processor;
  l.Template = tmpl;
  l.Text = AddDotIfNeed(Prefix(tmpl) + text);
  // Adjust comes last because it reads the kind, file and line number stored above.
  Adjust(FLines.size() - 1);
}

void CMessagesManager::DoAdd(const std::string& processor, const std::string& file, uint8_t tmpl,
                             const std::string& text) {
  CLine& l = Push();
  l.ProcessorName = processor;
  l.FileName = file;
  l.Template = tmpl;
  l.Text = AddDotIfNeed(Prefix(tmpl) + GetFileName(file) + ": " + text);
  Adjust(FLines.size() - 1);
}

void CMessagesManager::DoAdd(uint32_t line, int32_t column, const std::string& processor, const std::string& file,
                             const std::string& text) {
  CLine& l = Push();
  l.Line = line;
  l.Column = column;
  l.ProcessorName = processor;
  l.FileName = file;
  // The text shows the result of GetFileName, while FileName keeps the name as passed, which is
  // what the searches by file compare.
  l.Text = AddDotIfNeed(GetFileName(file) + "(" + std::to_string(line) + "): " + text);
  Adjust(FLines.size() - 1);
}

void CMessagesManager::DoAdd(uint32_t line, int32_t column, const std::string& processor, const std::string& file,
                             uint8_t tmpl, const std::string& text) {
  CLine& l = Push();
  l.Line = line;
  l.Column = column;
  l.ProcessorName = processor;
  l.FileName = file;
  l.Template = tmpl;
  l.Text = AddDotIfNeed(Prefix(tmpl) + GetFileName(file) + "(" + std::to_string(line) + "): " + text);
  Adjust(FLines.size() - 1);
}

void CMessagesManager::AddMain(const std::string& source, const std::string& file, const std::string& text,
                               uint8_t kind) {
  DoAdd(source, file, kind, text);
  SelectLast();
}

void CMessagesManager::RefillPanes() {
  for (IMessagesPane* p : FPanes) {
    p->Refill();
    p->SelectPosition(FCurrent);
  }
}

void CMessagesManager::Apply() {
  if (OnCurrentChanging) OnCurrentChanging(*this);
  const CLine* chosen = nullptr;
  for (const auto& l : FLines)
    if (l->Template == mtError && l->Line != 0) {
      chosen = l.get();
      break;
    }
  if (!chosen)
    for (const auto& l : FLines)
      if (l->Template == mtError && !l->FileName.empty()) {
        chosen = l.get();
        break;
      }
  if (!chosen && !FLines.empty()) chosen = FLines.back().get();
  FCurrentLine = chosen;
  FCurrent = chosen ? chosen->Position : -1;
  RefillPanes();
  if (OnCurrentChanged) OnCurrentChanged(*this);
}

// Moves only the selection, without a refill, so it expects panes that already show the lines. A
// position outside the list leaves no current line, and the panes are then not told.
void CMessagesManager::Select(int position) {
  if (OnCurrentChanging) OnCurrentChanging(*this);
  SetCurrent(position);
  if (FCurrentLine)
    for (IMessagesPane* p : FPanes) p->SelectPosition(FCurrent);
  if (OnCurrentChanged) OnCurrentChanged(*this);
}

void CMessagesManager::SelectLast() {
  if (OnCurrentChanging) OnCurrentChanging(*this);
  SetCurrent(GetCount() - 1);
  // A refill is needed here, not just a selection, because the lines added since the last one are
  // not in the panes yet.
  if (FCurrentLine) RefillPanes();
  if (OnCurrentChanged) OnCurrentChanged(*this);
}

void CMessagesManager::SetCurrent(int position) {
  FCurrent = position;
  FCurrentLine = GetLine(position);
}

const CMessagesManager::CLine* CMessagesManager::GetLine(int position) const {
  return position >= 0 && position < GetCount() ? FLines[size_t(position)].get() : nullptr;
}

// Informs nobody; Clear adds that through Apply. FCurrentLine has to be reset with the lines, as
// it points into them.
void CMessagesManager::DoClear() {
  FLines.clear();
  FCurrent = 0;
  FCurrentLine = nullptr;
  FCountErrors = FCountWarnings = 0;
}

void CMessagesManager::Clear() {
  DoClear();
  Apply();
}

bool CMessagesManager::HasMessages(const std::string& file) const {
  return std::any_of(FLines.begin(), FLines.end(), [&](const auto& l) { return CStrings::SameIC(l->FileName, file); });
}

bool CMessagesManager::HasErrorsOrWarnings(const std::string& file) const {
  return std::any_of(FLines.begin(), FLines.end(), [&](const auto& l) {
    return (l->Template == mtError || l->Template == mtWarning) && CStrings::SameIC(l->FileName, file);
  });
}

std::string CMessagesManager::GetErrorFile() const {
  // Searches from the end, so this is the last error with a file, while Apply prefers the first.
  for (auto it = FLines.rbegin(); it != FLines.rend(); ++it)
    if ((*it)->Template == mtError && !(*it)->FileName.empty()) return (*it)->FileName;
  return std::string();
}

CStrings& CMessagesManager::GetLines(int tmpl, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  for (const auto& l : FLines)
    if (l->Template == tmpl) list.Add(l->Text);
  return list;
}

CStrings& CMessagesManager::All() {
  CUpdateGuard guard(FAll);
  FAll.Clear();
  for (const auto& l : FLines) FAll.Add(l->Text);
  return FAll;
}

// Each call refills the same member list, so a reference returned earlier shows the new content.
// Lines of kind mtMessage appear in none of these three lists, only in All.
CStrings& CMessagesManager::Messages() { return GetLines(mtNone, FMessages); }
CStrings& CMessagesManager::Warnings() { return GetLines(mtWarning, FWarnings); }
CStrings& CMessagesManager::Errors() { return GetLines(mtError, FErrors); }

void CMessagesManager::Register(IMessagesPane* pane) {
  // The pane is not owned and is called through this pointer, so it must unregister before it is
  // destroyed.
  FPanes.insert(FPanes.begin(), pane);
  pane->Refill();
  pane->SelectPosition(FCurrent);
}

void CMessagesManager::UnRegister(IMessagesPane* pane) {
  auto it = std::find(FPanes.begin(), FPanes.end(), pane);
  if (it != FPanes.end()) FPanes.erase(it);
}

void CMessagesManager::ShowWindow() {
  if (Batch()) return;
  // The handlers are tried in turn, and the first that returns true ends the search.
  if (OnOpenMessages && OnOpenMessages(*this)) return;
  if (OnShowMessagesInWindow && OnShowMessagesInWindow(*this)) return;
  ShowMessages(true);
}

// Does not look at batch mode itself; ShowWindow and Show test it before they call this.
void CMessagesManager::ShowMessages(bool isShow) {
  if (OnShowMessages) OnShowMessages(*this, isShow);
}

void CMessagesManager::Show(bool isShow) {
  if (Batch()) return;
  if (!isShow) {
    // When hiding, the handler's result is ignored and ShowMessages follows regardless; when
    // showing, a true result replaces it.
    if (OnVisibleChanged) OnVisibleChanged(*this, false);
    ShowMessages(false);
    return;
  }
  if (OnVisibleChanged && OnVisibleChanged(*this, true)) return;
  ShowMessages(true);
}
