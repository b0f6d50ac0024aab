// The real projects engine and messages manager for the end-to-end tests, behind a face
// that does not need the projects' headers (they cannot meet the device host's in one unit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/runservices.h"

class E2EProjects {
 public:
  struct CLine {
    std::string File;
    std::uint32_t Line = 0;
    std::int32_t Column = 0;
    bool Error = false;
    std::string Text;
  };

  E2EProjects();
  ~E2EProjects();
  IRunProjects& Projects();
  IRunMessages& Messages();
  // The processor's project takes the platform's translators, the sources (relative to
  // the start folder, already written) and the program it builds.
  bool Setup(IRunProject* project, const std::string& platform, const std::vector<std::string>& sources,
             const std::string& program);
  std::string Platform(IRunProject* project) const;
  std::vector<CLine> Lines() const;
  std::string Text() const;  // every line, for failure output
  int Errors() const;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> F;
};
