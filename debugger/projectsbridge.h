// Run control over the projects engine: the projects manager makes the programs before a
// run and holds one project per processor host; the messages manager takes the loader's
// and the tracer's messages. Views (opening sources, the disassembly) reach the projects
// through the hooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "debugger/runservices.h"

class CProjectsManager;
class CMessagesManager;
class CProject;

class CRunMessages final : public IRunMessages {
 public:
  explicit CRunMessages(CMessagesManager& messages) : FMessages(messages) {}
  void AddPlain(const std::string& text) override;
  void AddFor(const std::string& processor, const std::string& file, int kind, const std::string& text) override;
  void AddAt(std::uint32_t line, std::int32_t column, const std::string& processor, const std::string& file, int kind,
             const std::string& text) override;
  void Apply() override;
  void Show(bool show) override;
  void Clear() override;

 private:
  CMessagesManager& FMessages;
};

class CRunProjects final : public IRunProjects {
 public:
  explicit CRunProjects(CProjectsManager& manager) : FManager(manager) {}
  bool CheckProjects() override;
  IRunProject* CreateProject(CProcessor& processor, IProjectHost* host) override;
  void Activate(IRunProject* project) override;

  // What the views do for a project; each may be empty.
  std::function<void(CProject&)> OnOpenCurrent, OnShowCurrent;
  std::function<bool(CProject&, const std::string& file)> OnOpenCurrentIfNeed;
  std::function<void(CProject&, bool show)> OnShowDisAsm;
  std::function<void(CProject&, const std::string& file, int line)> OnGoToFileLine;

  CProjectsManager& GetManager() const { return FManager; }
  static CProject* GetProject(IRunProject* project);

 private:
  CProjectsManager& FManager;
};
