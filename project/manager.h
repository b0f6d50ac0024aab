// The projects of all processors of a desktop and the commands that concern all of them:
// Make, Build, the check before every run, Clean, Save. It opens and closes a make as a whole
// (one confirmation, one status text, one cleared message list, one summary with the elapsed
// time) and holds the vocabulary of the command language.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "project/project.h"
#include "project/runner.h"
#include "project/texts.h"

class CProjectsManager {
 public:
  explicit CProjectsManager(core::CAppContext& app, IProjectsShell* shell = nullptr);
  ~CProjectsManager();
  CProjectsManager(const CProjectsManager&) = delete;
  CProjectsManager& operator=(const CProjectsManager&) = delete;

  void SetShell(IProjectsShell* shell) { FShell = shell; }
  IProjectsShell* GetShell() const { return FShell; }
  core::CAppContext& App() const { return FApp; }
  void SetMessagesManager(CMessagesManager* messages);
  CMessagesManager* GetMessagesManager() const { return FMessages; }
  CProjectTexts& Texts() { return FTexts; }
  const CProjectTexts& Texts() const { return FTexts; }
  CRunControl& Control() { return FControl; }

  // Projects live as long as their processor hosts.
  CProject* Create();
  void Destroy(CProject* project);
  void Activate(CProject* project);
  CProject* GetCurrent() const { return FCurrent; }
  // Newest first.
  const std::vector<CProject*>& GetProjects() const { return FProjects; }

  bool Make();
  bool Build();
  bool CheckProjects();
  bool Clean();
  bool BeginMakeIfNeed(CProject& project);
  bool EndMakeIfNeed(bool ok);
  void PlatformsChanged();
  // The application became active again: files may have changed outside.
  void ApplicationActivated();
  void AfterLanguageChanged(const core::CTextList& newEmptyProject);

  void TreeChanged(CProject& project, int flds);
  void TranslatorsChanged(CProject& project);
  bool AddFile(CProject& project, const std::string& name, bool isRO);
  bool OpenFile(const std::string& processor, const std::string& name);
  // The source views: the active one of the first project that has one, every view, or
  // the view of a file (true when a project showed it).
  bool Save();
  void SaveAll();
  bool ShowFile(const std::string& name);

  // The names of the command language, in their fixed order.
  const core::CTextList& ParamsCmds() const { return FParamsCmds; }
  core::CTextList ParamsList;  // their descriptions, shown by the picker
  void SetParamsList(const core::CTextList& list) { ParamsList = list; }

  bool BackupSource = false;
  bool CheckOnlyCurrent = false;
  bool GetMakeInProgress() const { return FMakeInProgress; }
  bool GetRebuildRefused() const { return FRebuildRefused; }

  std::function<bool(CProject&, const std::string&, bool)> OnAddFile;
  std::function<bool(const std::string&, const std::string&)> OnOpenFile;
  std::function<void(CProject&, int)> OnTreeChanged;
  std::function<void(CProject&)> OnTranslatorsChanged;

  // A clock in milliseconds (the tests replace it).
  std::function<int64_t()> TickCount;

 private:
  bool MakeAll(CMakeMode mode);
  void CurrentChanged(CMessagesManager& m);

  core::CAppContext& FApp;
  IProjectsShell* FShell;
  CMessagesManager* FMessages = nullptr;
  CProjectTexts FTexts;
  CRunControl FControl;
  std::vector<CProject*> FProjects;
  CProject* FCurrent = nullptr;
  core::CTextList FParamsCmds;
  bool FMakeInProgress = false;
  bool FRebuildRefused = false;
  int64_t FStartTick = 0;
};
