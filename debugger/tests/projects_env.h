// The projects engine and its messages manager behind a small face, for tests whose own
// unit also sees the device host (their headers cannot meet in one unit).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debugger/runservices.h"

class CProcessor;

class ProjectsEnv {
 public:
  ProjectsEnv();
  ~ProjectsEnv();
  IRunProjects& Projects();
  IRunMessages& Messages();
  int ProjectCount() const;
  void SetProgram(IRunProject* project, const std::string& name);
  std::vector<std::string> Texts() const;
  int Errors() const;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> F;
};
