/*
 * Shows variables of a processor in two views, one a grid of many values and one a single value.
 * Program variables are looked up by name in the current scope through the tracer's loader, user
 * variables are made from their text by CreateUserValue and owned here. Both views subscribe to
 * the tracer's scope changes and look their program variables up again when one arrives. ResetView
 * ends the subscription before it clears the tracer pointer.
 */
#include "views/varviews.h"

#include <cstring>

#include "core/formats.h"
#include "core/textforms.h"
#include "core/tokens.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "debugger/tracer.h"
#include "views/viewdialogs.h"
#include "views/viewsupport.h"

using controls::CNumSystems;
using controls::CValuesModel;
using core::CStringList;
using core::CStrings;
using core::ReadHex;
using core::StringToName;
using core::ToHex;
using core::WriteHex;

namespace views {

namespace {

// The largest value a view reads (bytes).
constexpr std::uint32_t kMaxValueBytes = 2047;

}  // namespace

// Lays out one cell for each name, program variables first, and packs the bytes of all values into
// one buffer. A name without a value still gets a cell, so cell and entry indexes stay equal.
void CVarModel::Build(CProcessor* processor, const CLookup& lookup, const CStrings& listDbgs,
                      const CStrings& listVars) {
  ClearCells();
  FProcessor = processor;
  FEntries.clear();
  FOwned.clear();
  std::size_t offset = 0;
  auto add = [&](const std::string& label, dbg::CValueInfo* value) {
    // A value above the limit is treated as missing. This also guarantees that each accepted value
    // fits in FScratch.
    if (value && value->ValueBytes > kMaxValueBytes) value = nullptr;
    CEntry e{value, offset, 1};
    if (value) {
      e.Digits = std::max(1, BitsToHexDigits(int(value->TotalBits)));
      // Values of 4 and 2 bytes with a missing one between them get the offsets 0, 4 and 4, and
      // the buffers become 6 bytes long.
      offset += value->ValueBytes;
    }
    AddCell(label, e.Digits, '0');
    FEntries.push_back(e);
  };
  for (int i = 0; i < listDbgs.Count(); ++i) add(listDbgs.Get(i), lookup ? lookup(listDbgs.Get(i)) : nullptr);
  FDebugCount = listDbgs.Count();
  // The separator index is that of the last program variable, 2 for three of them. It is set when
  // both kinds are present.
  if (listDbgs.Count() > 0 && listVars.Count() > 0) Separators = std::to_string(listDbgs.Count() - 1);
  for (int i = 0; i < listVars.Count(); ++i) {
    std::string caption;
    dbg::CValueInfo* value = nullptr;
    if (processor)
      if (auto owned = CreateUserValue(*processor, listVars.Get(i), &caption)) {
        value = owned.get();
        // Moving the owner does not move the description, so the raw pointer in value stays valid
        // until FOwned is cleared by the next Build.
        FOwned.push_back(std::move(owned));
      }
    add(caption.empty() ? listVars.Get(i) : caption, value);
  }
  FCurrent.assign(offset, 0);
  FPrevious.assign(offset, 0);
  FScratch.assign(kMaxValueBytes + 1, 0);
}

const dbg::CValueInfo* CVarModel::Value(int index) const {
  return index >= 0 && index < int(FEntries.size()) ? FEntries[std::size_t(index)].Value : nullptr;
}

// Reads each value into FCurrent and compares it with the bytes of the previous update.
// checkChanges affects the mark alone; the comparison base moves on either way.
void CVarModel::Update(bool checkChanges) {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const CEntry& e = FEntries[i];
    CCell& c = Cells[i];
    if (!e.Value || !FProcessor || !FProcessor->ReadValue(e.Value, FCurrent.data() + e.Offset)) {
      // A value that cannot be read shows a gray 0 with blanks after it. The first character
      // exists because each cell has at least one digit.
      c.Value.assign(c.Value.size(), ' ');
      c.Value[0] = '0';
      c.Mark = CMark::Gray;
      continue;
    }
    const std::uint8_t* now = FCurrent.data() + e.Offset;
    WriteHex(c.Value.data(), e.Digits, now, int(e.Value->TotalBits));
    const bool changed = std::memcmp(now, FPrevious.data() + e.Offset, e.Value->ValueBytes) != 0;
    c.Mark = checkChanges && changed ? CMark::Changed : CMark::Normal;
  }
  // The bytes just read become the base for the next call, without copying.
  FCurrent.swap(FPrevious);
}

// Returns true when the cell should be opened for editing. A value of one bit is toggled and
// written at once, so it returns false, as does a cell without a value.
bool CVarModel::Click(int index) {
  const dbg::CValueInfo* v = Value(index);
  if (!v) return false;
  if (v->TotalBits > 1) return true;
  std::string text = Cells[std::size_t(index)].Value[0] == '0' ? "1" : "0";
  Commit(index, text);
  Cells[std::size_t(index)].Value = text;
  return false;
}

// Writes the typed hex digits to the processor and replaces text with the value formatted to the
// cell's full width.
void CVarModel::Commit(int index, std::string& text) {
  const dbg::CValueInfo* v = Value(index);
  if (!v || !FProcessor) return;
  const CEntry& e = FEntries[std::size_t(index)];
  // The scratch bytes still hold the last commit, so the ones this value uses are cleared before
  // reading.
  std::fill(FScratch.begin(), FScratch.begin() + v->ValueBytes, 0);
  const char* cursor = text.c_str();
  ReadHex(FScratch.data(), int(v->ValueBytes), &cursor);
  text.assign(std::size_t(e.Digits), '0');
  WriteHex(text.data(), e.Digits, FScratch.data(), int(v->TotalBits));
  FProcessor->WriteValue(v, FScratch.data());
}

}  // namespace views

using namespace views;

namespace {

// Gives null when there is no processor or its companion is of another class, so callers have one
// test to make.
CTracer* TracerOf(CProcessor* p) {
  auto* companion = p ? dynamic_cast<CProcessorCompanion*>(p->GetCompanion()) : nullptr;
  return companion ? &companion->Tracer : nullptr;
}

// The program's variables visible at the current line: its scope and the enclosing ones.
CNames VisibleVariables(CProcessor* p) {
  CTracer* tracer = TracerOf(p);
  CDebugLoader* loader = tracer ? tracer->GetLoader() : nullptr;
  dbg::CLineInfo* line = tracer ? tracer->GetCurrentLineInfo() : nullptr;
  if (!loader || !line || !line->Area) return {};
  CStringList list;
  loader->GetValueList(line->Area, list);
  return list.ToVector();
}

}  // namespace

// ---- variables

CVarView::CVarView(QWidget* owner) : CModelCellsView(owner) {}

// DoDone is called here because a virtual call from a base destructor would no longer reach this
// class's overrides.
CVarView::~CVarView() { DoDone(); }

void CVarView::ValueMouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  auto* value = const_cast<dbg::CValueInfo*>(index < 0 ? nullptr : FModel.Value(index));
  const QPoint at = GridPointInView(x, y);
  core::CallEvent(FOnValueMouseUp, static_cast<QObject*>(this), value, button, int(shift.toInt()), at.x(), at.y());
}

dbg::CValueInfo* CVarView::Lookup(const std::string& name) {
  CDebugLoader* loader = FTracer ? FTracer->GetLoader() : nullptr;
  if (!loader || !FScope) return nullptr;
  return loader->GetValueInfo(name, FScope);
}

bool CVarView::InitView() {
  CProcessor* p = Processor();
  if (!p) return false;
  // A new view asks for its variables; in job mode there is nothing to take by default.
  if (FListDbgs.Count() == 0 && FListVars.Count() == 0 && (InJobMode() || !Select())) return false;
  // Lookup uses the tracer and the scope, so both are set before Build asks for the program
  // variables.
  FTracer = TracerOf(p);
  FScope = FTracer ? FTracer->GetCurrentAreaInfo() : nullptr;
  FModel.Build(
      p, [this](const std::string& n) { return Lookup(n); }, FListDbgs, FListVars);
  CreateCells(FModel, CountVarCols);
  CValuesModel& m = FCells->Model();
  m.OnValueClick = [this, p](int idx) {
    const bool edit = FModel.Click(idx);
    // A toggled bit can show in other views too, so they are refreshed. A cell without a value
    // changed nothing.
    if (!edit && FModel.Value(idx)) p->FullUpdateViews();
    return edit;
  };
  m.OnKeyPress = [](int, int, char& c) {
    if (!FilterHexKey(c)) {
      Beep();
      c = 0;
    }
  };
  m.OnValueUpdate = [this, p](int idx, std::string& v) {
    FModel.Commit(idx, v);
    p->FullUpdateViews();
  };
  // The callback captures this, so the view must leave the list before it goes away; ResetView
  // does that.
  if (FTracer) FTracer->AddToAreaList(this, [this](CTracer&, const dbg::CAreaInfo* scope) { ScopeChanged(scope); });
  return CModelCellsView::InitView();
}

bool CVarView::Select() {
  QString caption = GetWindowCaptionQ();
  if (!App() || !SelectVarsExecute(*App(), Processor(), VisibleVariables(Processor()), caption, CountVarCols, FListDbgs,
                                   FListVars))
    return false;
  SetWindowCaption(caption);
  return true;
}

// The scope is stored even while the view is not ready. A rebuild is needed for program variables
// alone, as user variables do not depend on the scope.
void CVarView::ScopeChanged(const dbg::CAreaInfo* scope) {
  FScope = scope;
  if (GetReady() && FListDbgs.Count() > 0) ReCreate();
}

void CVarView::ReCreate() {
  if (!GetReady()) return;
  FModel.Build(
      Processor(), [this](const std::string& n) { return Lookup(n); }, FListDbgs, FListVars);
  ShowCells(FModel, CountVarCols);
  Draw();
}

void CVarView::ResetView() {
  if (FTracer) FTracer->RemoveFromAreaList(this);
  FTracer = nullptr;
  CModelCellsView::ResetView();  // frees the cells
}

// ---- one value

CValView::CValView(QWidget* owner) : CDeviceView(owner) {}

CValView::~CValView() { DoDone(); }

// FSystems holds the setting while there is no control: InitView hands it over and ResetView takes
// it back.
QString CValView::GetSystems() const { return FControl ? FControl->GetSystems() : FSystems; }

bool CValView::InitView() {
  CProcessor* p = Processor();
  if (!p) return false;
  // A new view asks for its variable; in job mode there is none to take by default.
  if (Variable.isEmpty() && (InJobMode() || !SelectVarExecute(p, VisibleVariables(p), Variable))) return false;
  FControl = new CNumSystems(this);
  FControl->SetLoaded(true);
  FControl->SetChangeColor(true);
  FControl->SetSystems(FSystems);
  FControl->Systems().OnChange = [this, p](const std::uint8_t* proposed) {
    if (FValue) {
      p->WriteValue(FValue, proposed);
      p->FullUpdateViews();
    }
    return false;
  };
  FTracer = TracerOf(p);
  FScope = FTracer ? FTracer->GetCurrentAreaInfo() : nullptr;
  // ReCreate uses the control, the tracer and the scope, so it runs after all three are set.
  ReCreate();
  FControl->SetSafeVisible(true);
  FControl->show();
  if (FTracer)
    FTracer->AddToAreaList(this, [this](CTracer&, const dbg::CAreaInfo* scope) {
      FScope = scope;
      if (GetReady() && !Variable.startsWith('$')) {
        ReCreate();
        Draw();
      }
    });
  return CDeviceView::InitView();
}

// Finds the description for Variable again and sizes the buffer and the control to it. FValue is
// cleared before FOwned is released, since it may point into it.
void CValView::ReCreate() {
  CProcessor* p = Processor();
  FValue = nullptr;
  FOwned.reset();
  const std::string text = Variable.toStdString();
  if (!text.empty() && text[0] == '$') {
    FOwned = CreateUserValue(*p, text.substr(1), nullptr);
    FValue = FOwned.get();
  } else {
    std::string name;
    StringToName(text, name);
    CDebugLoader* loader = FTracer ? FTracer->GetLoader() : nullptr;
    if (loader && FScope) FValue = loader->GetValueInfo(name, FScope);
  }
  if (FValue && FValue->ValueBytes > 2047) {
    FValue = nullptr;
    FOwned.reset();
  }
  // The extra byte keeps the buffer from being empty, even without a value.
  FBuffer.assign(FValue ? FValue->ValueBytes + 1 : 1, 0);
  FControl->Systems().Reset();
  // Zero bits mark the missing value, and UpdateView then leaves the control alone.
  FControl->SetBits(FValue ? int(FValue->TotalBits) : 0);
  resize(FControl->size());
}

bool CValView::Properties() {
  if (!GetReady() || !SelectVarExecute(Processor(), VisibleVariables(Processor()), Variable)) return false;
  ReCreate();
  Draw();
  return true;
}

void CValView::ResetView() {
  if (FTracer) FTracer->RemoveFromAreaList(this);
  FTracer = nullptr;
  // The setting is saved before the control is deleted, so the next InitView can restore it.
  if (FControl) FSystems = FControl->GetSystems();
  delete FControl;
  FControl = nullptr;
  FValue = nullptr;
  FOwned.reset();
  CDeviceView::ResetView();
}

void CValView::UpdateView() {
  if (!FValue || !FControl || FControl->GetBits() == 0) return;
  std::fill(FBuffer.begin(), FBuffer.end(), 0);
  // When the read fails, the control keeps the number it showed before.
  if (!Processor()->ReadValue(FValue, FBuffer.data())) return;
  FControl->SetNumber(QString::fromStdString(ToHex(FBuffer.data(), BitsToHexDigits(int(FValue->TotalBits)))));
}
