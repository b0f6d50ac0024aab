/*
 * Runs the layer checker in process, through ReadLayerTable and CheckLayers, and compares the text
 * of what it reports. One test reads a small source tree kept beside the test in the sources; the
 * other writes a faulty table of its own into the temporary folder and expects an exception.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/dev/layercheck/layercheck.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(TARLIN_SOURCE_DIR) / "tools/dev/layercheck/tests/fixture";

std::vector<std::string> Findings(const fs::path& root, const fs::path& table) {
  std::vector<std::string> lines;
  for (const auto& f : layers::CheckLayers(root, layers::ReadLayerTable(table))) lines.push_back(f.ToString());
  return lines;
}

// The fixture plants one include of each kind the check refuses, beside includes it allows
// (down a layer, within a unit, system and generated headers, test code including anything,
// ignored and build folders).
TEST(LayerCheck, FindsEveryPlantedInclude) {
  // Whole vectors are compared, so a missing, extra or reordered finding fails the test. The lines
  // stand in the order of their paths.
  const std::vector<std::string> expected = {
      "high/b.h:5: high (layer 2) includes its peer low/sub (layer 2): low/sub/s.h",
      "low/a.h:4: low (layer 1) includes the upper high (layer 2): high/b.h",
      "low/c.cpp:2: low (layer 1) includes the upper low/sub (layer 2): sub/s.h",
      "stray/x.h:1: lies in no unit of the layer table",
      "top/t.cpp:2: top (layer 3) includes test code: low/tests/helper.h",
  };
  EXPECT_EQ(Findings(kFixture, kFixture / "layers.txt"), expected);
}

TEST(LayerCheck, TableRefusesAUnitTwiceAndAMissingFile) {
  // The process id keeps test runs at the same time from writing one file.
  const fs::path table = fs::temp_directory_path() / ("layercheck_twice_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(table);
    out << "# two layers\nlow high\nhigh   # again\n";
  }
  try {
    layers::ReadLayerTable(table);
    ADD_FAILURE() << "a unit given twice was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(":3: high is already in line 2"), std::string::npos) << e.what();
  }
  // The path just removed now serves as the missing file.
  fs::remove(table);
  EXPECT_THROW(layers::ReadLayerTable(table), std::runtime_error);
}

}  // namespace
