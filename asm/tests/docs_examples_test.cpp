// Every example of docs/assembler-syntax.md in a block tagged "```asm <plug-in>" assembles
// with that plug-in without a message, so the document says what the assemblers accept.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

struct Example {
  std::string plugin;
  std::string text;
  int line;  // of the opening fence
};

std::vector<Example> Examples(const std::string& doc) {
  std::vector<Example> out;
  std::istringstream in(doc);
  std::string line;
  int number = 0;
  Example* open = nullptr;
  bool inOther = false;  // inside a fence that is not an example
  while (std::getline(in, line)) {
    ++number;
    if (open) {
      if (line.rfind("```", 0) == 0)
        open = nullptr;
      else
        open->text += line + "\n";
      continue;
    }
    if (line.rfind("```", 0) != 0) continue;
    if (inOther) {
      inOther = false;
      continue;
    }
    const std::string info = line.substr(3);
    if (info.rfind("asm ", 0) == 0) {
      out.push_back({info.substr(4), "", number});
      open = &out.back();
    } else {
      inOther = true;
    }
  }
  return out;
}

class DocExamples : public ScratchTest {};

}  // namespace

TEST_F(DocExamples, EveryTaggedExampleAssembles) {
  const std::string doc = ReadFile(fs::path(TARLIN_SOURCE_DIR) / "docs/assembler-syntax.md");
  ASSERT_FALSE(doc.empty());
  const std::vector<Example> examples = Examples(doc);
  std::set<std::string> plugins;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& e = examples[i];
    plugins.insert(e.plugin);
    const std::string plugin = Dist((e.plugin + ".so").c_str());
    ASSERT_TRUE(fs::exists(plugin)) << "line " << e.line << ": no plug-in " << e.plugin;
    const std::string name = "example" + std::to_string(i);
    WriteFile(dir_ / (name + ".asm"), e.text);
    const RunResult r = RunProgram({Dist("asmcmd"), "-L" + plugin, name + ".asm"}, dir_);
    EXPECT_EQ(r.status, 0) << "line " << e.line << " (" << e.plugin << "):\n" << r.out;
    EXPECT_EQ(ReadFile(dir_ / (name + ".err")), "") << "line " << e.line << " (" << e.plugin << ")";
    EXPECT_TRUE(fs::exists(dir_ / (name + ".obj"))) << "line " << e.line;
  }
  // Each plug-in of the build has its example.
  EXPECT_EQ(plugins,
            (std::set<std::string>{"AsmBlank", "AsmCpu17C4x", "AsmCpu370", "AsmCpu2313", "AsmCpu68HC08", "AsmCpu8051",
                                   "AsmCpu8086", "AsmCpuArm7", "AsmCpuC54x", "AsmCpuDazaze", "AsmOrvo", "AsmSeqtor"}));
}
