// Running the outside tools and ours from a benchmark: a child process in a given folder
// with its output discarded, and whether a tool is installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/dev/testsupport/childprocess.h"

namespace pbench {

// Runs a program with its arguments in the folder, output discarded; true on exit status 0.
// The child changes into the folder itself: the benchmark's own folder stays.
inline bool RunQuiet(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  testsupport::ChildOptions options;
  options.Folder = cwd;
  options.DiscardOutput = true;
  return testsupport::RunChild(args, options).Ok();
}

// True when the tool is on the PATH.
inline bool HaveTool(const char* tool) { return testsupport::HaveProgram(tool); }

}  // namespace pbench
