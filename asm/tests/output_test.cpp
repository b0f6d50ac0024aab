// The Intel HEX writer, against srec_cat making HEX from the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "asm/engine/tolm_exception.h"
#include "asm/output/output_module.h"
#include "tools/tests/driver_test_util.h"

using namespace Tolm;
using namespace drivertest;

namespace {

// Checks the Intel HEX writer by building section groups in memory, writing them with
// WriteIntelHex and reading the files back. Image supplies the group and owns the bytes behind it,
// while Bytes turns HEX text into an address map, so two files can be compared without regard to
// how they split their records. The module's map links a group name to a file extension and has to
// be filled before writing. Expected results are fixed records or the output of srec_cat, and the
// last test covers how the options that fill such a map are parsed.
struct Image {
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<esi::CSectionInfo> sections;
  esi::CSegmentInfo segment{};
  esi::CSegmentGroupInfo group{};
  // Sections given as (unit address, byte count).
  Image(const char* name, std::uint32_t bits, std::vector<std::pair<std::uint32_t, std::uint32_t>> parts) {
    // Bytes per unit, rounded up: 24 bits take 3 bytes. The byte count of a part should be a
    // multiple of this, because the division that gives the section size drops a remainder.
    const std::uint32_t b = (bits + 7) / 8;
    // A fixed seed makes the bytes look random yet come out the same in every run.
    std::uint32_t seed = 7;
    for (auto [start, bytes] : parts) {
      std::vector<std::uint8_t> d(bytes);
      for (auto& x : d) {
        seed = seed * 1103515245 + 12345;
        x = static_cast<std::uint8_t>(seed >> 16);
      }
      data.push_back(std::move(d));
      esi::CSectionInfo s{};
      s.Start = start;
      s.Size = bytes / b;
      sections.push_back(s);
    }
    // Pointers are set once the vectors have stopped growing, since growth could move the section
    // array. They refer to this object's own members, so a copied Image would still point into the
    // original.
    for (std::size_t i = 0; i < sections.size(); ++i) sections[i].Data = data[i].data();
    segment.SectionCount = static_cast<std::uint32_t>(sections.size());
    segment.Sections = sections.data();
    group.Name = name;
    group.UnitBits = bits;
    group.SegmentCount = 1;
    group.Segments = &segment;
  }
};

// Address -> byte from an Intel HEX text (types 00, 01, 04).
std::map<std::uint32_t, std::uint8_t> Bytes(const std::string& hex) {
  std::map<std::uint32_t, std::uint8_t> out;
  std::istringstream in(hex);
  std::string line;
  std::uint32_t upper = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The shortest record has 11 characters: the colon, four header bytes and the checksum, two
    // digits per byte.
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
    };
    const std::uint32_t n = byte(0), addr = byte(1) << 8 | byte(2), type = byte(3);
    // The upper half of the address stays in force for the data records that follow, until another
    // type 04 record replaces it.
    if (type == 4) upper = byte(4) << 8 | byte(5);
    if (type == 0)
      for (std::uint32_t i = 0; i < n; ++i) out[(upper << 16) + addr + i] = static_cast<std::uint8_t>(byte(4 + i));
  }
  return out;
}

bool HaveSrecCat() { return testsupport::RunChild({"srec_cat", "--version"}).Ok(); }

class HexWriter : public ScratchTest {};

}  // namespace

TEST_F(HexWriter, RecordsOfAtMostSixteenBytes) {
  // 37 bytes split into 16 + 16 + 5, hence the lengths 10, 10 and 05 and the addresses 0000, 0010
  // and 0020.
  Image img("CODE", 8, {{0, 37}});
  COutputModule m((dir_ / "prog.abs").string());
  m.Map()["CODE"] = "hex";
  ASSERT_TRUE(WriteIntelHex(m, img.group));
  // Writing replaces the module's extension, so its base name changes from prog.abs to prog.hex.
  EXPECT_EQ(m.BaseName(), (dir_ / "prog.hex").string());
  const std::string hex = ReadFile(dir_ / "prog.hex");
  std::istringstream in(hex);
  std::string l1, l2, l3, l4;
  std::getline(in, l1), std::getline(in, l2), std::getline(in, l3), std::getline(in, l4);
  EXPECT_EQ(l1.substr(0, 9), ":10000000");
  EXPECT_EQ(l2.substr(0, 9), ":10001000");
  EXPECT_EQ(l3.substr(0, 9), ":05002000");
  // std::getline removes the line feed alone, so the carriage return is still there.
  EXPECT_EQ(l4, ":00000001FF\r");

  // One byte 01 at 0010: checksum EE.
  Image one("DATA", 8, {{0x10, 1}});
  // Works after construction because the section points at this same buffer. The record's bytes
  // add up to 01 + 00 + 10 + 00 + 01 = 12 in hex, and 100 - 12 gives EE.
  one.data[0][0] = 0x01;
  m.Map()["DATA"] = "dat";
  ASSERT_TRUE(WriteIntelHex(m, one.group));
  EXPECT_EQ(ReadFile(dir_ / "prog.dat"), ":0100100001EE\r\n:00000001FF\r\n");
  Image none("XDATA", 8, {{0, 4}});
  // XDATA has no entry in the map, so nothing is written and the result is false.
  EXPECT_FALSE(WriteIntelHex(m, none.group));
}

TEST_F(HexWriter, WideUnitsAndHighAddresses) {
  // 4-byte units: 10 units give records of 4, 4 and 2 units; unit 0x5000 is byte 0x14000,
  // which now gets an extended-address record instead of wrapping to 0x4000.
  Image img("CODE", 32, {{0x5000, 40}});
  COutputModule m((dir_ / "w.abs").string());
  m.Map()["CODE"] = "hex";
  ASSERT_TRUE(WriteIntelHex(m, img.group));
  const std::string hex = ReadFile(dir_ / "w.hex");
  // Upper address 0001, with checksum 100 - (02 + 04 + 01) = F9 in hex.
  EXPECT_EQ(hex.substr(0, 17), ":020000040001F9\r\n");
  const auto bytes = Bytes(hex);
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes.begin()->first, 0x14000u);
  // Three bytes per unit: records of 5 units.
  Image three("CODE", 24, {{0, 30}});
  ASSERT_TRUE(WriteIntelHex(m, three.group));
  // A unit is not split between records: five units of 3 bytes make 15, or 0F, since a sixth would
  // pass 16.
  EXPECT_EQ(ReadFile(dir_ / "w.hex").substr(0, 3), ":0F");
}

TEST_F(HexWriter, SameBytesAsSrecCat) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat (Debian srecord) is not installed";
  struct Case {
    std::uint32_t start, size;
  };
  // The last two ranges cross a 64 KB boundary, at 0x10000 and at 0x20000, so the upper address
  // has to change in the middle of the data.
  for (const Case c : {Case{0x10, 37}, Case{0x0, 300}, Case{0xFFF8, 40}, Case{0x1FFF0, 100}}) {
    Image img("CODE", 8, {{c.start, c.size}});
    COutputModule m((dir_ / "a.abs").string());
    m.Map()["CODE"] = "hex";
    ASSERT_TRUE(WriteIntelHex(m, img.group));
    WriteFile(dir_ / "a.bin", std::string(img.data[0].begin(), img.data[0].end()));
    testsupport::ChildOptions inDir;
    inDir.Folder = dir_;
    ASSERT_EQ(testsupport::RunChild({"srec_cat", "a.bin", "-binary", "-offset", std::to_string(c.start), "-o", "b.hex",
                                     "-intel", "-obs=16"},
                                    inDir)
                  .ExitStatus(),
              0);
    const std::string ours = ReadFile(dir_ / "a.hex");
    const std::string theirs = ReadFile(dir_ / "b.hex");
    // Compared by address, as the two programs may cut records at different places.
    EXPECT_EQ(Bytes(ours), Bytes(theirs)) << c.start;
    if (c.start + c.size <= 0x10000 && c.start % 16 == 0) {
      // Below 64 KB and aligned, the data records are the same text (srec_cat also starts
      // with a type 04 record of 0, which is implied).
      std::string expected = theirs;
      const std::string head = ":020000040000FA\n";
      ASSERT_EQ(expected.substr(0, head.size()), head);
      expected = expected.substr(head.size());
      std::string unix;
      for (char ch : ours)
        if (ch != '\r') unix += ch;
      EXPECT_EQ(unix, expected);
    }
  }
}

TEST(OutputOptions, ParsingRules) {
  COutputMap map;
  // A repeated name is refused, but the first entry stays in the map, so a caller must not treat
  // the map as empty after a failure.
  EXPECT_FALSE(COutputOptions::Parse("CODE=hex,CODE=bin", map));
  EXPECT_EQ(map.size(), 1u);
  map.clear();
  // The first "=" splits name and value; later ones belong to the value.
  EXPECT_TRUE(COutputOptions::Parse("hex=a=b", map));
  EXPECT_EQ(map["hex"], "a=b");
  map.clear();
  EXPECT_FALSE(COutputOptions::Parse("", map));
  // A trailing comma leaves an empty piece, which is refused here, as is a name without "=".
  EXPECT_FALSE(COutputOptions::Parse("CODE=hex,", map));
  EXPECT_FALSE(COutputOptions::Parse("CODE", map));
  COutputModule m("out/prog.abs");
  m.Map()["CODE"] = "hex";
  EXPECT_EQ(m.ImageName("CODE"), "out/prog.hex");
  // Names are matched with regard to case, and one without an entry gives an empty image name.
  EXPECT_EQ(m.ImageName("code"), "");
}
