/*
 * Keeps six debugger options both in the component's own fields and, once bound, in a live
 * CDebugger. The setters write to both places and the getters prefer the debugger. Saving turns
 * the options into text lines. Loading fills a temporary component through Qt's property system
 * and then binds it, which pushes all six values across. The line names are the Q_PROPERTY names,
 * so the table in SaveDebuggerProperties must spell them the same way.
 */
#include "debugger/dialogs/debuggerprops.h"

#include <QMetaProperty>

#include <utility>

#include "core/components/componentmodel.h"
#include "core/strconv.h"
#include "core/stringlist.h"
#include "debugger/debugger.h"

CDebuggerProperties::CDebuggerProperties(QObject* owner) : QObject(owner) {}

// Null detaches: the getters then fall back on the fields, which miss changes made directly on the
// debugger. The pointer is not owned, so unbind before the debugger goes away.
void CDebuggerProperties::Bind(CDebugger* debugger) {
  FDebugger = debugger;
  if (!debugger) return;
  debugger->AnimateDelay = FAnimateDelay;
  debugger->AnimatePass = FAnimatePass;
  debugger->OpenSources = FOpenSources;
  debugger->OpenOnlyCurrent = FOpenOnlyCurrent;
  debugger->SetMainPriority(FMainPriority);
  debugger->SetExecutePriority(FExecutePriority);
}

int CDebuggerProperties::GetAnimateDelay() const { return FDebugger ? FDebugger->AnimateDelay : FAnimateDelay; }
void CDebuggerProperties::SetAnimateDelay(int value) {
  FAnimateDelay = value;
  if (FDebugger) FDebugger->AnimateDelay = value;
}
int CDebuggerProperties::GetAnimatePass() const { return FDebugger ? FDebugger->AnimatePass : FAnimatePass; }
void CDebuggerProperties::SetAnimatePass(int value) {
  FAnimatePass = value;
  if (FDebugger) FDebugger->AnimatePass = value;
}
bool CDebuggerProperties::GetOpenSources() const { return FDebugger ? FDebugger->OpenSources : FOpenSources; }
void CDebuggerProperties::SetOpenSources(bool value) {
  FOpenSources = value;
  if (FDebugger) FDebugger->OpenSources = value;
}
bool CDebuggerProperties::GetOpenOnlyCurrent() const {
  return FDebugger ? FDebugger->OpenOnlyCurrent : FOpenOnlyCurrent;
}
void CDebuggerProperties::SetOpenOnlyCurrent(bool value) {
  FOpenOnlyCurrent = value;
  if (FDebugger) FDebugger->OpenOnlyCurrent = value;
}
int CDebuggerProperties::GetMainPriority() const { return FDebugger ? FDebugger->GetMainPriority() : FMainPriority; }
void CDebuggerProperties::SetMainPriority(int value) {
  FMainPriority = value;
  if (FDebugger) FDebugger->SetMainPriority(value);
}
int CDebuggerProperties::GetExecutePriority() const {
  return FDebugger ? FDebugger->GetExecutePriority() : FExecutePriority;
}
void CDebuggerProperties::SetExecutePriority(int value) {
  FExecutePriority = value;
  if (FDebugger) FDebugger->SetExecutePriority(value);
}

void RegisterDebuggerComponents() {
  if (!IsComponentClassRegistered(CDebuggerProperties::staticMetaObject.className()))
    RegisterComponentClass<CDebuggerProperties>();
}

void SaveDebuggerProperties(const CDebugger& debugger, CStrings& lines) {
  const std::pair<const char*, int> values[] = {
      {"AnimateDelay", debugger.AnimateDelay},       {"AnimatePass", debugger.AnimatePass},
      {"OpenSources", debugger.OpenSources ? 1 : 0}, {"OpenOnlyCurrent", debugger.OpenOnlyCurrent ? 1 : 0},
      {"MainPriority", debugger.GetMainPriority()},  {"ExecutePriority", debugger.GetExecutePriority()}};
  // Leaving out zeros loses nothing, because LoadDebuggerProperties starts from a component whose
  // fields are all zero.
  for (const auto& [name, value] : values)
    if (value != 0) lines.Add(std::string(name) + "=" + std::to_string(value));
}

void LoadDebuggerProperties(CDebugger& debugger, const CStrings& lines) {
  // Still unbound, so the writes in the loop reach only its fields and the debugger changes in one
  // go at Bind.
  CDebuggerProperties props;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = lines[i];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::int32_t value = 0;
    if (!TryStrToInt(line.substr(eq + 1), value)) continue;
    const QByteArray name = QByteArray::fromStdString(line.substr(0, eq));
    const int index = props.metaObject()->indexOfProperty(name.constData());
    // An unknown name gives -1 and an inherited property such as objectName lies below
    // propertyOffset, so this one test rejects both.
    if (index < props.metaObject()->propertyOffset()) continue;
    const QMetaProperty p = props.metaObject()->property(index);
    // A bool option takes any nonzero number as true, so "OpenSources=2" turns it on.
    p.write(&props, p.typeId() == QMetaType::Bool ? QVariant(value != 0) : QVariant(value));
  }
  props.Bind(&debugger);
}
