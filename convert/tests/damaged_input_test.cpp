// Damaged and truncated inputs of both converters: each is refused with a message naming
// the file, and no ESI file is written. The images are exactly as long as the damaged
// file, so a read past an item or a record shows under the sanitizers.
#include <filesystem>

#include "convert/tests/convert_fixture.h"

namespace convtest {
namespace {

using esitest::TempDir;

// The image without its last drop bytes.
Bytes Cut(const Bytes& b, std::size_t drop) { return Bytes(b.begin(), b.end() - std::ptrdiff_t(drop)); }

Bytes Patched(Bytes b, std::size_t at, std::uint8_t value) {
  b.at(at) = value;
  return b;
}

Bytes Raw(std::uint8_t type, const Bytes& content) {
  COmfWriter w;
  w.Record(type, content);
  w.ModuleEnd("M");
  return w.Image;
}

TEST(OmfDamaged, RecordsAndItemsThatDoNotFitAreRefused) {
  COmfWriter whole, header;
  whole.ModuleHeader("M").Scope(0, "M").Content(0, {1, 2, 3}).Lines({{0, 1}});
  COmfWriter good = whole;
  whole.ModuleEnd("M");
  header.ModuleHeader("M");
  const struct {
    const char* What;
    Bytes Image;
    const char* Expected;  // part of the message
  } cases[] = {
      {"no records", {}, "[Error]: invalid ABS file"},
      {"file ends inside a record header", Cut(good.Image, good.Image.size() - 2), "ends inside the record header"},
      {"file ends inside a record", Cut(good.Image, 1), "ends inside the record"},
      {"record of length 0", {0x06, 0, 0}, "length of 0"},
      {"content record without its offset", Raw(0x06, {0, 1}), "too short"},
      {"scope name past the record", Raw(0x10, {0, 9, 'a'}), "block name"},
      {"debug item past the record", Raw(0x12, {1, 0, 2, 8, 0, 0, 5, 'a', 'b'}), "debug item"},
      {"debug item header cut", Raw(0x22, {0, 0, 2, 8}), "debug item"},
      {"source path past the record", Raw(0x24, {0, 0, 0, 4, 'a'}), "source path"},
      {"file name past the dependency record", Raw(0x70, {2, 0, 0, 0, 0, 0, 3, 'a'}), "dependency item"},
      {"command text past the dependency record", Raw(0x70, {255, 0, 0x10}), "dependency item"},
      {"field list past the type record", Raw(0x20, {0x20, 2, 0, 0, 0, 2, 1, 'a'}), "type item"},
      {"array dimensions past the type record", Raw(0x20, {0x22, 3, 1, 0}), "type item"},
      {"pointer item cut", Raw(0x20, {0x28, 0, 2, 1}), "type item"},
      // A structure item is five bytes; nothing after it is read, also at the end of the file.
      {"structure item cut", Raw(0x20, {0x25, 3, 0, 32}), "type item"},
      // Cut after a whole record: every record reads, only the module end is missing.
      {"module header alone", header.Image, "without its module end record"},
      {"cut before the module end", good.Image, "without its module end record"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const CRun r = ConvertOmf(c.Image, dir.Path());
    EXPECT_FALSE(r.Ok) << c.What;
    EXPECT_NE(r.Output.find(c.Expected), std::string::npos) << c.What << ": " << r.Output;
    EXPECT_FALSE(std::filesystem::exists(r.EsiPath)) << c.What;
  }
  // The last item of a record that ends the file is read whole and no further.
  TempDir dir;
  EXPECT_TRUE(ConvertOmf(Raw(0x20, {0x25, 3, 0, 32, 33}), dir.Path()).Ok);
  EXPECT_TRUE(ConvertOmf(whole.Image, dir.Path()).Ok);
}

TEST(AvrDamaged, HeaderOffsetsAndNameTableAreChecked) {
  const Bytes good = AvrObject({{0, 0xE005, 0, 1}, {1, 0x2E10, 0, 2}}, {"a.asm"});
  const std::size_t names = good.size() - 7;  // "a.asm", its zero and the empty name
  const struct {
    const char* What;
    Bytes Image;
    const char* Expected;
  } cases[] = {
      {"shorter than the header", Cut(good, good.size() - 9), "unknown file format"},
      {"record size other than 9", Patched(good, 8, 8), "unknown file format"},
      {"name table beyond the end", Patched(good, 2, 0x10), "offsets of the header"},
      {"records before the header's end", Patched(good, 7, 4), "offsets of the header"},
      {"records after the name table", Patched(good, 7, std::uint8_t(names + 9)), "offsets of the header"},
      {"a part of a record", Patched(good, 3, std::uint8_t(names - 4)), "offsets of the header"},
      {"name table without its end", Cut(good, 1), "file-name table"},
      {"last name without its zero", Cut(good, 2), "file-name table"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const CRun r = ConvertAvr(c.Image, dir.Path());
    EXPECT_FALSE(r.Ok) << c.What;
    EXPECT_NE(r.Output.find(c.Expected), std::string::npos) << c.What << ": " << r.Output;
    EXPECT_FALSE(std::filesystem::exists(r.EsiPath)) << c.What;
  }
  TempDir dir;
  EXPECT_TRUE(ConvertAvr(good, dir.Path()).Ok);
}

// The shipped programs end with 1 and write nothing for a damaged or missing input.
TEST(ConverterPrograms, FailuresEndWithOneAndWriteNothing) {
  TempDir dir;
  esitest::WriteFile(dir.File("cut.omf"), Raw(0x06, {0, 1}));
  esitest::WriteFile(dir.File("cut.obj"), Bytes{0, 0, 0});
  const struct {
    const char* Program;
    const char* Input;
    std::string Expected;
  } cases[] = {
      {"absconv", "cut.omf", "[Error]: cut.omf: record 0x6 at offset 0x0: the content record is too short\n"},
      {"absconv", "missing.omf", "[Error]: missing.omf file not found\n"},
      {"objconv", "cut.obj", "[Error]: unknown file format\n"},
      {"objconv", "missing.obj", "[Error]: missing.obj file not found\n"},
  };
  for (const auto& c : cases) {
    const CExec r = Exec(Dist(c.Program), {c.Input, "out.esi"}, dir.Path());
    EXPECT_EQ(r.Code, 1) << c.Program << " " << c.Input;
    EXPECT_EQ(r.Output, c.Expected);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.esi")));
  }
}

}  // namespace
}  // namespace convtest
