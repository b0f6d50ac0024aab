/*
 * Saves and loads one component tree as a container file: CSafeObjectStream turns the tree into
 * bytes and back, and CCompressedFile holds those bytes with a signature and an optional extra
 * block. SaveToFile runs the save hooks and copies the previous file to the backup before it
 * writes. Both LoadFromFile functions wrap the read in CLanguageLoad, which marks the component as
 * loading in the language engine and drops that mark if an exception ends the load.
 */
#include "core/components/componentfile.h"

#include <cstdio>
#include <vector>

#include "core/components/componentmodel.h"
#include "core/components/language.h"
#include "core/components/propertypath.h"
#include "core/compressedfile.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "platform/runfiles.h"

namespace core {

namespace {

// Replaces the first %s only and returns a text without one unchanged; other percent signs in the
// text or the value have no effect.
std::string Format(const std::string& text, const std::string& value) {
  const size_t p = text.find("%s");
  if (p == std::string::npos) return text;
  return text.substr(0, p) + value + text.substr(p + 2);
}

// Calls the hook on the component before its children. The live child list is walked, so a child's
// hook must not add or remove siblings; component must not be null.
void ForEachStreamed(QObject* component, void (IStreamedComponent::*hook)()) {
  if (auto* s = dynamic_cast<IStreamedComponent*>(component)) (s->*hook)();
  for (QObject* child : component->children()) ForEachStreamed(child, hook);
}

// Loading marks of the language engine, undone when the load fails.
class CLanguageLoad {
 public:
  explicit CLanguageLoad(QObject* component) {
    CConfiguration* engine = ModuleLanguage();
    // When a load is already under way, the inner one sets no mark and FComponent stays null, so
    // its destructor leaves the outer load's marks alone.
    if (engine && !engine->LoadingComponent() && component) {
      engine->SetLoadingComponent(component);
      FComponent = component;
    }
  }
  // Clearing FComponent disarms the destructor, which otherwise clears the skipped registrations.
  void Done(QObject* component) {
    if (CConfiguration* engine = ModuleLanguage()) engine->RegisterSkipped(component);
    FComponent = nullptr;
  }
  ~CLanguageLoad() {
    if (CConfiguration* engine = ModuleLanguage(); FComponent && engine) engine->ClearSkipped(FComponent);
  }

 private:
  QObject* FComponent = nullptr;
};

}  // namespace

void RegisterComponentFileClasses() {
  RegisterComponentClass<CAssigns>();
  RegisterComponentClass<CConfiguration>();
}

void SafeReadComponentResFile(const std::string& file, QObject*& component, uint32_t signature, uint32_t extraSize,
                              void* extra, const CSafeObjectStream::CDeleteEvent& onDelete) {
  // A folder or a FIFO in the file's place exists but is no container: it is refused as one;
  // so is a name that is there but cannot be followed.
  if (IsNameMissing(file)) {
    ComponentUI().Fatal(Format(ComponentTexts().FileNotExists, file));
    throw EReadError(file);
  }
  CCompressedFile container(file, signature, extraSize);
  if (!container.IsCompressed()) {
    ComponentUI().Fatal(Format(ComponentTexts().WrongResFile, GetAbsolutePath(file)));
    throw EReadError(file);
  }
  // The question is asked only when the version check fails; a refusal ends the load like the
  // other errors.
  if (!container.CheckVersion() &&
      !ComponentUI().Continue(Format(ComponentTexts().IncorrectResVersion, GetAbsolutePath(file))))
    throw EReadError(file);
  CSafeObjectStream stream;
  stream.OnDelete = onDelete;
  container.Read(stream.Data());
  component = stream.ReadComponent(component);
  // The extra block is read last, so an exception from the component stream leaves the caller's
  // extra data untouched.
  if (extra) container.ReadExtra(extra);
}

void SafeWriteComponentResFile(const std::string& file, QObject* component, uint32_t signature, uint32_t extraSize,
                               const void* extra) {
  CSafeObjectStream stream;
  // The tree is streamed completely before the container object exists, so an exception here comes
  // before any writing.
  stream.WriteComponent(component);
  CCompressedFile container(file, signature, extraSize);
  container.Write(stream.Data(), extra);
}

void SafeWriteExtraResFile(const std::string& file, uint32_t signature, uint32_t extraSize, const void* extra) {
  if (!extra) return;
  CCompressedFile container(file, signature, extraSize);
  if (!container.IsCompressed() || !container.CheckVersion()) return;
  container.WriteExtra(extra);
}

void SaveToFile(const std::string& file, QObject* component, uint32_t signature, uint32_t extraSize,
                const void* extra) {
  // The hooks come first because what they store in the components has to be part of the stream.
  ForEachStreamed(component, &IStreamedComponent::BeforeSaveToFile);
  // The backup is a copy, so the previous file stays in place should the new one fail.
  if (IsFileExists(file)) {
    std::string previous;
    const std::string backup = GetBackupName(file);
    if (ReadRegularFile(file, previous)) {
      // The older backup is removed only once the previous file has been read in full.
      std::remove(backup.c_str());
      WriteReplacingFile(backup, previous);
    }
  }
  SafeWriteComponentResFile(file, component, signature, extraSize, extra);
}

void LoadFromFile(const std::string& file, QObject*& component, uint32_t signature, uint32_t extraSize, void* extra,
                  const CSafeObjectStream::CDeleteEvent& onDelete) {
  CLanguageLoad language(component);
  SafeReadComponentResFile(file, component, signature, extraSize, extra, onDelete);
  ForEachStreamed(component, &IStreamedComponent::AfterLoadFromFile);
  language.Done(component);
}

void LoadFromFile(const std::string& file, QObject*& holder, const std::string& name, uint32_t signature,
                  uint32_t extraSize, void* extra, const CSafeObjectStream::CDeleteEvent& onDelete) {
  CLanguageLoad language(holder);
  SafeReadComponentResFile(file, holder, signature, extraSize, extra, onDelete);
  if (!name.empty()) holder->setObjectName(QString::fromStdString(name));
  // Runs after the naming above, so a requested name that a sibling already has is replaced too.
  SetUniqueNameIfNeed(holder);
  // The list is a copy, since deleting an assigns object changes the holder's children. They run
  // from last to first, and once deleted they are not among the components handed over below.
  const std::vector<QObject*> owned = OwnedComponents(holder);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (auto* assigns = qobject_cast<CAssigns*>(*it)) {
      assigns->Process(holder);
      delete assigns;
    }
  if (QObject* owner = holder->parent()) {
    // Unnamed children are the holder's own helpers and stay with it.
    for (QObject* child : OwnedComponents(holder)) {
      if (child->objectName().isEmpty()) continue;
      child->setParent(owner);
      // The name is checked after the move because it has to be free among the new siblings: a
      // Button1 moved to an owner that already has a Button1 is renamed.
      SetUniqueNameIfNeed(child);
    }
  }
  language.Done(holder);
}

}  // namespace core
