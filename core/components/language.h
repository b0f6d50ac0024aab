// The language engine: a script of per-class blocks applied to every registered object,
// also to those registered later, with text replacements that swap the previous
// language's words for the new ones in texts composed at run time.
//
//   [First]                       header: options Read, Write, First for the blocks below
//   TMyForm {                     the block of class TMyForm
//     Caption = 'Title'           assignment (ProcessAssign)
//     Button1 {                   descend into a sub-object
//       Caption = 'OK'
//   }                             (closing lines of sub-blocks stand unindented)
//     Refresh()                   call of a scriptable method
//     Label1.Caption <=> ('on', 'off')   replacement of the previous language's words
//   }
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/stringlist.h"
#include "core/textforms.h"

namespace core {

class CConfiguration : public QObject {
  Q_OBJECT
  Q_PROPERTY(CStrings* List READ List WRITE SetList)
  Q_PROPERTY(bool IsLoaded READ IsLoaded)
 public:
  enum : int { optRead = 1, optWrite = 2, optFirst = 4 };
  static constexpr uint32_t FileSignature = 4;

  Q_INVOKABLE explicit CConfiguration(QObject* owner = nullptr);
  ~CConfiguration() override;

  CStrings* List() { return &FList; }
  // Copies the lines into List (which re-applies the script).
  void SetList(CStrings* lines);
  bool IsLoaded() const { return FIsLoaded; }

  // Registers an object under a class name (an empty name does nothing) and applies the
  // block of that name to it, or defers that while the object's tree is being loaded.
  void Register(QObject* object, const std::string& name);
  void UnRegister(QObject* object);
  // Loads a language file (a component file holding a CConfiguration); with applyNow the
  // script is applied to all registered objects at once. Errors of the file pass to the
  // caller after the person was told.
  bool LoadFromFile(const std::string& file, bool applyNow);
  void RegisterSkipped(QObject* component);
  void ClearSkipped(QObject* component);
  QObject* LoadingComponent() const { return FLoading; }
  void SetLoadingComponent(QObject* component) { FLoading = component; }
  // The block of name: the index of its opening line (-1 when there is none), its closing
  // line (the line count when it is not closed) and the options of its header.
  int GetRange(const std::string& name, int& end, int& options) const;
  // Re-applies the script to every registered object, those of First blocks first.
  void DoChange();

  // Number of classes with registered objects (for tests and diagnostics).
  int SectionCount() const { return int(FSections.size()); }

 private slots:
  void ObjectDestroyed(QObject* object);

 private:
  struct CSectionInfo {
    std::string Name;
    int Start = -1;
    int End = 0;
    int Options = 0;
    std::vector<QObject*> Objects;
    std::map<int, CTextList> NewTexts;
    std::map<int, CTextList> OldTexts;
  };
  struct CSkippedInfo {
    std::string Name;
    QObject* Object;
  };
  std::shared_ptr<CSectionInfo> FindSection(const std::string& name);
  // Applies the block; the info is held so that objects unregistering meanwhile cannot
  // take it away.
  void ProcessConfig(std::shared_ptr<CSectionInfo> info, QObject* object);
  bool ProcessReplace(CSectionInfo& info, int line, QObject* current, const std::string& target,
                      const std::string& source);
  void Watch(QObject* object);

  CStringList FList;
  bool FIsLoaded = false;
  std::vector<std::shared_ptr<CSectionInfo>> FSections;
  std::vector<CSkippedInfo> FSkipped;
  QObject* FLoading = nullptr;
  bool FApplying = false;
};

// The language file "<folder>/<language>.Lng" of a module's folder (with or without its closing
// separator). Empty when the folder is not known (empty) or the language is no plain file name (empty,
// ".", "..", or holding a "/"), so that a language never names a file outside the folder.
std::string LanguageFilePath(const std::string& folder, const std::string& language);

// The language engine of the module this code is linked into (the program or one device
// library), or null before its start-up and after its shutdown. Widgets register with it
// from their constructors, destructors and Language property, and the component reader
// marks the component it is loading: the component factory, the form cache and the property
// setters the reader calls hand a widget nothing but its owner, so no caller can pass it down.
CConfiguration* ModuleLanguage();
// Registers the object with the module's language engine under a class name, when there is
// an engine; UnRegisterTexts takes it off again.
void RegisterTexts(QObject* object, const std::string& className);
void UnRegisterTexts(QObject* object);

}  // namespace core
