// The output map's option lists and the Intel HEX records of one memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "asm/engine/tolm_exception.h"
#include "asm/output/output_module.h"

namespace fs = std::filesystem;
using Tolm::COutputMap;
using Tolm::COutputModule;
using Tolm::COutputOptions;

// Parse keeps the items it took before a refusal, so the entry count matters for refused lists
// too: CODE=hex,CODE=bin leaves one entry.
TEST(OutputOptions, Lists) {
  const struct {
    const char* list;
    bool ok;
    std::size_t entries;
  } cases[] = {
      {"CODE=hex", true, 1},          {"CODE=hex,DATA=dat", true, 2}, {"CODE=hex,CODE=bin", false, 1},
      {"CODE=hex,DATA", false, 1},    {"", false, 0},                  {"CODE=hex,", false, 1},
      {"hex=a=b", true, 1},           {"code=x,CODE=y", true, 2},
  };
  for (const auto& c : cases) {
    // Each list needs a fresh map, since a memory left over from an earlier case would count as a
    // duplicate.
    COutputMap map;
    EXPECT_EQ(COutputOptions::Parse(c.list, map), c.ok) << c.list;
    EXPECT_EQ(map.Entries().size(), c.entries) << c.list;
  }
  COutputMap map;
  // An item is split at its first '=', so the extension may hold another one.
  ASSERT_TRUE(COutputOptions::Parse("hex=a=b", map));
  EXPECT_EQ(*map.Find("hex"), "a=b");
}

namespace {

// Writes one section as the image of memory MEM and returns the text of the file. start and units
// count units of the given bits, so data must hold units times the bytes per unit.
std::string WriteImage(unsigned bits, std::uint32_t start, std::vector<std::uint8_t> data, std::uint32_t units) {
  const fs::path dir = fs::temp_directory_path() / ("outmod_" + std::to_string(getpid()));
  fs::create_directories(dir);
  COutputModule out(Tolm::CString((dir / "prog.esi").c_str()));
  COutputOptions::Parse("MEM=hex", out.Map());
  esi::CSectionInfo section{0, start, data.data(), units, 0, nullptr};
  esi::CSegmentInfo segment{"MEM", 0, 0, nullptr, 0, nullptr, 1, &section};
  esi::CSegmentGroupInfo group{"MEM", "%M", bits, 0, 0, 0, 0xFFFFFFFF, 1, &segment};
  Tolm::WriteIntelHex(out, group);
  std::ifstream in(dir / "prog.hex", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return text;
}

}  // namespace

TEST(IntelHex, RecordsOfWholeUnits) {
  // The checksum in hex: 01 + 00 + 10 + 00 + 01 = 12, and 100 - 12 = EE.
  EXPECT_EQ(WriteImage(8, 0x10, {0x01}, 1), ":0100100001EE\r\n:00000001FF\r\n");
  // 37 bytes: 16, 16 and 5.
  const std::string bytes37 = WriteImage(8, 0, std::vector<std::uint8_t>(37, 0x9A), 37);
  EXPECT_EQ(bytes37.substr(0, 9), ":10000000");
  EXPECT_NE(bytes37.find("\r\n:10001000"), std::string::npos);
  EXPECT_NE(bytes37.find("\r\n:050020009A9A9A9A9A"), std::string::npos);
  // Three bytes per unit: five units (15 bytes) per record.
  const std::string wide = WriteImage(24, 2, std::vector<std::uint8_t>(18, 0), 6);
  // Unit 2 of three bytes starts at byte 6. The sixth unit is unit 7, at byte 21 or 15 hex; its
  // record sums to 03 + 15 = 18, which gives E8.
  EXPECT_EQ(wide.substr(0, 9), ":0F000600");
  EXPECT_NE(wide.find("\r\n:03001500000000E8\r\n"), std::string::npos);
}

TEST(IntelHex, FailureNamesTheFile) {
  COutputModule out(Tolm::CString("/nonexistent-folder/prog.esi"));
  COutputOptions::Parse("MEM=hex", out.Map());
  esi::CSegmentGroupInfo group{"MEM", "%M", 8, 0, 0, 0, 0xFF, 0, nullptr};
  try {
    // The file is opened before the segments are looked at, so a group without segments still
    // fails here. The message gives the final name, not the temporary one.
    Tolm::WriteIntelHex(out, group);
    FAIL() << "no failure";
  } catch (const Tolm::CException& e) {
    EXPECT_STREQ(e.Text(), "/nonexistent-folder/prog.hex : No such file or directory");
  }
  // A memory the map does not name gets no file and no failure.
  group.Name = "OTHER";
  EXPECT_NO_THROW(Tolm::WriteIntelHex(out, group));
}
