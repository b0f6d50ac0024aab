// The project of one processor host: its files in a tree (sources, include files,
// dependence), its translator descriptions, its platform, the output it builds, the command
// lists run around a build and the HEX export settings. It expands translator command lines,
// runs the translators and the linker, reads their messages and decides what a make must do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/inilist.h"
#include "core/stringlist.h"
#include "core/treelist.h"
#include "project/messages.h"
#include "project/runner.h"
#include "project/services.h"
#include "project/translators.h"

class CProjectsManager;
class CProjectTexts;

// The mode of a make: the check before a run while the program is loaded, Make (also the
// check while no program is loaded), Build.
enum CMakeMode : uint8_t { mmCheck = 0, mmMake = 1, mmBuild = 2 };

// Kind of the output by its extension.
enum CTargetKind : uint8_t { tkOther = 0, tkHex = 1, tkLib = 2, tkEsi = 3 };

class CProject {
 public:
  // One source view registered with the project: what the project may ask of it.
  struct CTextInfo {
    std::string FileName;
    const void* View = nullptr;
    std::function<void()> Save, Show, SelectSource;
    std::function<void(bool)> ShowMessages, ShowDisAsm;
    std::function<void(int line, int column)> SelectMessage;
    std::function<void(int line)> GoToLine;
    std::function<void()> TranslatorChanged;
    // The view's window is the active one; Close ends the view (it unregisters itself).
    std::function<bool()> IsActive;
    std::function<void()> Close;
    // The project goes before the view: the view lets go of the project and its processor.
    std::function<void()> Detach;
  };

  struct CSourceInfo {
    bool NeedTranslate = false;
    bool CheckTime = true;
    CTranslatorInfo* Translator = nullptr;
    std::string ObjectName;
    std::string SourceName;
  };

  CProject(core::CAppContext& app, CProjectsManager* manager);
  ~CProject();
  CProject(const CProject&) = delete;
  CProject& operator=(const CProject&) = delete;

  // Set by the processor host right after creation; not owned.
  void Bind(IProjectHost* host, CMessagesManager* messages);
  IProjectHost* GetHost() const { return FHost; }
  CProjectsManager* GetManager() const { return FManager; }

  // The model.
  core::CStringList Files;  // the sources branch of the tree
  core::CTreeList Tree;
  core::CIniList Translators;  // the translator list
  core::CStringList BeforeBuild, AfterBuild;
  core::CStringList CodeRanges;  // HEX export ranges
  bool RunBeforeBuild = false, RunAfterBuild = false;
  bool ReadOnly = false;
  std::string HexFile;
  bool NeedLink = false;

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& name);
  CTargetKind GetTargetKind() const { return FTargetKind; }
  bool AssignDefaultName();
  void SetTree(const core::CStrings& lines);
  void SetTranslators(const core::CStrings& lines) { Translators.Assign(lines); }
  void Empty();

  // Properties in the desktop.
  void GetProps(core::CStrings& lines) const;
  void SetProps(const core::CStrings* lines, int& index);

  // Files.
  bool AddFile(const std::string& name, bool readOnly);
  CSourceInfo* GetSource(const std::string& name);
  const std::vector<std::unique_ptr<CSourceInfo>>& GetSources() const { return FSources; }
  bool IsBelong(const std::string& name) const;
  std::string FindSource(const std::string& name) const;
  void GetFilesList(core::CStrings& list) const;
  void NotifyModified(const std::string& name);
  bool IsRefered(const std::string& name) const;
  void MakeSourceList(core::CStrings& list) const;
  void BuildDependenceTree();
  void Activated();  // the application became active again: compare time stamps at the next make
  void AfterLanguageChanged(const core::CTextList& oldTexts);

  // Translators.
  void MakeTranslatorsList();
  CTranslatorInfo* GetTranslator(const std::string& file, int* maskIndex = nullptr) const;
  const std::vector<std::unique_ptr<CTranslatorInfo>>& GetTranslatorInfos() const { return FTranslatorInfos; }
  CTranslatorInfo* GetLinker() const { return FLinker; }
  bool IsSupported(const std::string& file) const { return GetTranslator(file) != nullptr; }
  bool IsAssociated(const std::string& file) const;
  std::string GetScriptName(const std::string& file) const;
  std::string GetIconName(const std::string& file) const;
  void GetHelpIndexes(core::CStrings& list) const;
  std::string GetFileFilters() const { return Filters(false); }
  std::string GetSourceFilters() const { return Filters(true); }
  void GetTranslatorsList(core::CStrings& list) const;

  // Platform.
  const std::string& GetPlatform() const { return FPlatform; }
  // Neither a platform nor translators of its own: the project has no tools to build with.
  bool HasNoTools() const { return FPlatform.empty() && FTranslatorInfos.empty(); }
  void SetPlatform(const std::string& name);
  void CalcIncludeDir();
  void LoadPlatform(const std::string& name);
  void LoadPlatformConfiguration();
  void UpdateTranslators();
  void PlatformsChanged();
  bool SelectPlatform();

  // The command language.
  std::string Expand(const std::string& text, bool forShell = false);
  std::string DoGetCmdValue(const std::string& name, const core::CTextList* args);

  // Build.
  bool Make(CMakeMode mode);
  bool Translate(CSourceInfo& source);
  bool ExecuteTranslator(const CTranslatorInfo& translator);
  bool BeginMakeIfNeed();
  bool ExecuteCmds(const core::CStrings& lines);
  void ForceBuild();
  void Clean() {}
  CMakeMode GetMakeMode() const { return FMakeMode; }
  bool GetMakeStarted() const { return FMakeStarted; }
  const std::string& GetCurSource() const { return FCurSource; }
  const std::string& GetCurTarget() const { return FCurTarget; }
  void SetCurrent(const std::string& source, const std::string& target) {
    FCurSource = source;
    FCurTarget = target;
  }

  // Messages of a translator run; true when an error was reported.
  bool ProcessMessages(const std::string& file);
  bool ProcessExternalMessages(const std::string& file);
  bool ProcessInternalMessages(const std::string& file);
  bool DoAddMessage(const std::string& file, int32_t line, int32_t column, int kind, const std::string& text);

  // Source views (sourceviews.cpp). The most recently used registration stands first.
  CTextInfo* Register(CTextInfo info);
  void UnRegister(const void* view);
  CTextInfo* GetTextInfo(const std::string& file);
  const std::vector<std::unique_ptr<CTextInfo>>& GetTextInfos() const { return FTextInfos; }
  CTextInfo* GetActiveTextInfo();
  bool Save();
  void SaveAll();
  void CloseSrcViews();
  CTextInfo* OpenFile(const std::string& file);
  CTextInfo* OpenFileIfNeed(const std::string& file);
  CTextInfo* ShowFile(const std::string& file);
  bool OpenCurrentIfNeed(const std::string& file);
  // Before the tracer looks for the file of the current execution point.
  void ClearCurrentView() { FCurrentView = nullptr; }
  void ShowCurrent();
  void ShowDisAsm(bool show);
  bool ShowMessagesForFile();
  void Deselect();
  bool ShowMessages(bool show);
  // The project options dialog over the project; true when the user pressed Ok.
  bool Options();

  // HEX export.
  bool ExportHEX();
  bool WriteHEX();

 private:
  void TreeChanged();
  void FilesChanged();
  void TranslatorsChanged();
  void SetTranslator(CSourceInfo& source);
  void StartPathChanged();
  std::string Filters(bool sourcesOnly) const;
  std::string Quote(const std::string& text) const;
  // A name taken against the start folder.
  std::string Abs(const std::string& name) const;
  std::string ProcessorName() const;
  const CProjectTexts& Texts() const;
  CRunControl& Control() const;
  void AddLine(int entry, const std::string& file, const std::string& arg);
  // A program named without a folder is looked for beside the environment, then in the
  // translator's own folders (its Path, ':' or ';' between them), then in PATH.
  std::string FindProgram(const std::string& name, const std::string& pathFolders = std::string()) const;
  // Exit status of the last tool: adds an error line and answers false for a failed run
  // that reported no error itself.
  bool CheckRun(const std::string& program, bool errorReported);
  void DeleteByMasks(const core::CTextList& masks);
  void NotifyModified(const std::string& name, int depth);
  void ReadPlatformIni(core::CIniList& ini);

  core::CAppContext& FApp;
  CProjectsManager* FManager;
  IProjectHost* FHost = nullptr;
  CMessagesManager* FMessages = nullptr;
  std::string FName;
  CTargetKind FTargetKind = tkOther;
  std::string FPlatform;
  std::vector<std::unique_ptr<CSourceInfo>> FSources;
  // Bumped whenever the project's own name or a source's name changes: the debugger asks
  // IsBelong at every line start while stepping by project lines, so the answer for a name
  // that only matches as the same file (full names resolved) is kept until then.
  unsigned FNamesGeneration = 0;
  struct CBelongMemo {
    std::string Name, Start;
    unsigned Generation = ~0u;
    bool Belongs = false;
  };
  mutable CBelongMemo FBelongMemo;
  std::vector<std::unique_ptr<CTranslatorInfo>> FTranslatorInfos;
  CTranslatorInfo* FLinker = nullptr;
  bool FInTranslatorsChange = false;

  // Build state.
  bool FMakeStarted = false;
  bool FCopyMode = false;
  bool FExpandError = false;
  bool FShellMode = false;
  std::string FFilterCmd;
  std::unique_ptr<core::CTextList> FFilterOutput;
  CMakeMode FMakeMode = mmMake;
  std::string FCurSource, FCurTarget;
  CRunResult FLastRun;
  std::string FLastProgram;
  std::vector<std::unique_ptr<CTextInfo>> FTextInfos;
  CTextInfo* FCurrentView = nullptr;
};
