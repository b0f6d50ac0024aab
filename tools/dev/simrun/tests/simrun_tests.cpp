// simrun's plug-in loading, image reading and the program itself, on the toy processor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "tools/dev/simrun/image.h"
#include "tools/dev/simrun/plugin_host.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

namespace fs = std::filesystem;

// Checks the plug-in loader, the image readers and LoadBytes by direct calls, and the finished
// simrun program by starting it as a child process. EsiImage builds a small object file that the
// reader tests and the program tests save, partly after damaging it. The SimrunProgram fixture
// gives each test a temporary folder with a short hex program, and the tests compare exit status
// and merged output. Names in the temporary folder contain the process id, so test processes
// running side by side do not disturb each other.
TEST(SimrunLoader, MissingLibraryOrExportIsAClearError) {
  simrun::PluginLibrary library;
  std::string error;
  EXPECT_FALSE(library.Open(std::string(TARLIN_BINARY_DIR) + "/testplugins/Absent.so", error));
  EXPECT_NE(error.find("cannot load plug-in"), std::string::npos) << error;
  EXPECT_FALSE(library.Open(NOEXPORT_PLUGIN, error));
  EXPECT_NE(error.find("has no export CreateDevices"), std::string::npos) << error;
  EXPECT_EQ(library.Devices(), nullptr);
  EXPECT_EQ(library.CreateProcessor("Toy", "x", error), nullptr);
}

TEST(SimrunImage, IntelHexRecords) {
  std::vector<simrun::ImageChunk> chunks;
  std::string error;
  // Two adjacent data records merge; an extended linear address moves the next one;
  // start-address records are skipped; CR LF and LF both end lines; nothing after EOF.
  const std::string text =
      ":0300000002003EBD\r\n"
      ":02000300E5F026\n"
      ":0100050001F9\n"
      ":020000040001F9\n"
      ":01001000AA45\n"
      ":0400000500000000F7\n"
      ":00000001FF\n"
      ":01002000BB24\n";
  // An assertion rather than an expectation, because the lines below index into chunks.
  ASSERT_TRUE(simrun::ParseIntelHex(text, chunks, error)) << error;
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].Address, 0u);
  EXPECT_EQ(chunks[0].Bytes, (std::vector<std::uint8_t>{0x02, 0x00, 0x3E, 0xE5, 0xF0, 0x01}));
  // The extended linear address record supplies the upper half: 0x0001 shifted left by 16, plus
  // the record's own 0x0010.
  EXPECT_EQ(chunks[1].Address, 0x10010u);
  // Exactly one byte: the BB of the record after the end-of-file record must not turn up.
  EXPECT_EQ(chunks[1].Bytes, (std::vector<std::uint8_t>{0xAA}));

  struct Bad {
    const char* text;
    const char* message;
  };
  // Record bytes and checksum add up to 0 modulo 256: 03 + 02 + 3E is 43, so BD is right and BC is
  // the error. The third text announces 4 bytes and has 3; its checksum is wrong as well, so the
  // expected message also fixes that the length is tested first. The last two have correct
  // checksums, so only their type or length can be refused.
  const Bad bad[] = {
      {":0300000002003EBC\n", "line 1: checksum error"},
      {":0300000002003EBD\n0300000002003EBD\n", "line 2: a record must start with ':'"},
      {":0400000002003EBA\n", "line 1: record length does not match its byte count"},
      {":03000000020G3EBB\n", "line 1: not a hexadecimal digit"},
      {":0300000002003EB\n", "line 1: malformed record"},
      {":00000006FA\n", "line 1: unknown record type 6"},
      {":0100000400FB\n", "line 1: extended linear address record needs 2 bytes"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(simrun::ParseIntelHex(b.text, chunks, error)) << b.text;
    EXPECT_EQ(error, b.message) << b.text;
  }
}

TEST(SimrunImage, MissingFileAndRawBinary) {
  std::vector<simrun::ImageChunk> chunks;
  std::string error;
  EXPECT_FALSE(simrun::ReadImage("/nonexistent/x.bin", false, 0, chunks, error));
  EXPECT_EQ(error, "cannot open image '/nonexistent/x.bin'");
  const fs::path file = fs::temp_directory_path() / ("simrun-raw-" + std::to_string(getpid()) + ".bin");
  // The length is given because the bytes contain a zero, which would otherwise end the string.
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(file, std::ios::binary) << std::string("\x01\x00\x02", 3);
  ASSERT_TRUE(simrun::ReadImage(file.string(), false, 0x40, chunks, error)) << error;
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Address, 0x40u);
  EXPECT_EQ(chunks[0].Bytes, (std::vector<std::uint8_t>{1, 0, 2}));
  fs::remove(file);
  // A FIFO or a device is refused at once, not waited on or read without end.
  const fs::path fifo = fs::temp_directory_path() / ("simrun-fifo-" + std::to_string(getpid()) + ".hex");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& image : {fifo.string(), std::string("/dev/zero")}) {
    // Both formats are tried because the refusal must not depend on which one was asked for.
    for (const bool hex : {true, false}) {
      EXPECT_FALSE(simrun::ReadImage(image, hex, 0, chunks, error)) << image;
      EXPECT_EQ(error, "image '" + image + "' is not a regular file");
    }
  }
  fs::remove(fifo);
}

TEST(SimrunImage, BytesOutsideTheMemoryAreRefused) {
  std::uint8_t storage[8] = {};
  // Value initialization leaves the hooks null, so LoadBytes works on the bare storage.
  dev::CResourceData memory{};
  memory.Name = "Code";
  memory.Width = 8;
  memory.Count = 8;
  memory.Size = 8;
  memory.ReadValue = memory.WriteValue = storage;
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  std::string error;
  // Four bytes at 6 need 6 to 9, while the memory ends at 7.
  EXPECT_FALSE(simrun::LoadBytes(memory, 6, bytes, 4, error));
  EXPECT_EQ(error, "bytes 0x6..0x9 lie outside memory 'Code' (0x0..0x7)");
  // The largest address plus 4 wraps round to 3, so a range check that simply added the two would
  // accept it.
  EXPECT_FALSE(simrun::LoadBytes(memory, ~std::uint64_t{0}, bytes, 4, error));
  // Bytes 6 and 7 of the first attempt would have fitted; a refused load must not write even
  // those.
  for (std::uint8_t b : storage) EXPECT_EQ(b, 0);
  // The exact fit: bytes 4 to 7 end on the last element, which receives the fourth byte.
  EXPECT_TRUE(simrun::LoadBytes(memory, 4, bytes, 4, error));
  EXPECT_EQ(storage[7], 4);
}

// A code memory of one segment of one section, saved with the object-file library.
struct EsiImage {
  // The records below point at this array and at each other by address, so a copied EsiImage would
  // still refer to the original. Change one in place, as the damage cases do.
  std::uint8_t Code[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  char CodeName[19] = "%DefaultCodeMemory";
  esi::CFormatInfo Format{esi::kFormatVersion};
  // Starts at unit 2 and holds 3 units. How many bytes that means depends on the memory: 3 units
  // of two bytes use up all six bytes of Code.
  esi::CSectionInfo Section{0, 2, Code, 3, 0, nullptr};
  esi::CSegmentInfo Segment{nullptr, 0, 0, nullptr, 0, nullptr, 1, &Section};
  esi::CSegmentGroupInfo Group{nullptr, CodeName, 16, 0, 0, 0, 0xFF, 1, &Segment};

  bool Save(const std::string& path) {
    IESIFile* f = esi::CreateFileObject(true);
    if (f == nullptr) return false;
    f->Init(0);
    f->GetSection(esi::kFormatInfo)->Add(&Format, 1);
    f->GetSection(esi::kData)->Add(Code, 6);
    f->GetSection(esi::kSegmentGroupInfo)->Add(&Group, 1);
    // The result is kept in a variable so that the file object is released whether or not saving
    // worked.
    const bool saved = f->SaveToFile(path.c_str(), false, false);
    f->Release();
    return saved;
  }
};

TEST(SimrunImage, EsiSizesCountUnitsOfTheMemory) {
  const std::string path = (fs::temp_directory_path() / ("simrun-esi-" + std::to_string(getpid()) + ".esi")).string();
  EsiImage image;
  ASSERT_TRUE(image.Save(path));
  std::vector<simrun::ImageChunk> chunks;
  std::string error;
  // Three 16-bit units at unit 2: six bytes at byte 4.
  ASSERT_TRUE(simrun::ReadEsiImage(path, 2, chunks, error)) << error;
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Address, 4u);
  EXPECT_EQ(chunks[0].Bytes, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  fs::remove(path);
}

TEST(SimrunImage, DamagedEsiIsRefused) {
  const std::string path =
      (fs::temp_directory_path() / ("simrun-damaged-" + std::to_string(getpid()) + ".esi")).string();
  struct Damage {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*apply)(EsiImage&);
    // Bytes per memory unit passed to the reader; in the second case this alone makes the file
    // invalid.
    std::uint32_t unitBytes;
  };
  // Code has six bytes. Four units of 2 need 8, and the unchanged three units of 4 need 12. Data
  // moved to the last byte leaves 1 where 6 are needed. The huge size must be refused by comparing
  // it with the data present, not by trying to copy it. The remaining cases pair a non-zero count
  // with a null pointer.
  const Damage damages[] = {
      {"units reaching past the data", [](EsiImage& e) { e.Section.Size = 4; }, 2},
      {"bytes past the data in a wider memory", [](EsiImage&) {}, 4},
      {"data starting inside, size far past", [](EsiImage& e) { e.Section.Data = e.Code + 5; }, 2},
      {"a huge size", [](EsiImage& e) { e.Section.Size = 0xFFFFFFFF; }, 1},
      {"no data for a non-empty section", [](EsiImage& e) { e.Section.Data = nullptr; }, 2},
      {"no sections for a non-zero count", [](EsiImage& e) { e.Segment.Sections = nullptr; }, 2},
      {"no segments for a non-zero count", [](EsiImage& e) { e.Group.Segments = nullptr; }, 2},
  };
  for (const Damage& d : damages) {
    // A new image for each case, so that one damage does not carry over into the next.
    EsiImage image;
    d.apply(image);
    ASSERT_TRUE(image.Save(path)) << d.what;
    std::vector<simrun::ImageChunk> chunks;
    std::string error;
    EXPECT_FALSE(simrun::ReadEsiImage(path, d.unitBytes, chunks, error)) << d.what;
    EXPECT_EQ(error, "the ESI file " + path + " is damaged") << d.what;
    // A refused file must not leave part of its contents behind.
    EXPECT_TRUE(chunks.empty()) << d.what;
  }
  fs::remove(path);
}

using testsupport::MergedRun;

// Runs a program from an argument vector and collects its standard output and error.
MergedRun Spawn(const std::vector<std::string>& args) { return testsupport::RunMerged(args); }

class SimrunProgram : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with a newly written program file.
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("simrun-test-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    // LDI 5; CALL 10; HALT ... 10: INC; OUT 0; RET
    Hex = (Dir / "prog.hex").string();
    // Each instruction takes two bytes: the first record fills 00 to 05 and the second 10 to 15,
    // leaving zeros in between.
    std::ofstream(Hex) << ":06000000010506100E00D0\n"
                          ":06001000020004000700DD\n"
                          ":00000001FF\n";
  }
  void TearDown() override { fs::remove_all(Dir); }

  fs::path Dir;
  std::string Hex;
};

TEST_F(SimrunProgram, TracesEveryInstructionAndDumpsTheMemories) {
  const MergedRun r = Spawn({SIMRUN, TOY_PLUGIN, Hex, "-r", "A,PC,SP", "-w"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> expected = {
      "       1  00  kind 0   cycles 1      A=05 PC=02 SP=FF\n",
      "       2  02  kind 1   cycles 3      A=05 PC=10 SP=FE\n",
      "       3  10  kind 0   cycles 1      A=06 PC=12 SP=FE\n",
      "notify write P0 = 060600FF\n",
      "       4  12  kind 0   cycles 1      A=06 PC=14 SP=FE\n",
      "       5  14  kind 3   cycles 3      A=06 PC=04 SP=FF\n",
      "end: instructions 5, tackts 24\n",
      "memory Code: 256 x 8 bits\n  00000000: 01 05 06 10 0E 00 00 00 00 00 00 00 00 00 00 00\n",
      "  00000010: 02 00 04 00 07 00 00 00 00 00 00 00 00 00 00 00\n",
      "memory Data: 256 x 8 bits\n  000000F0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04\n",
  };
  // Only the listed texts must appear, in this order; other output such as the final registers
  // line is not listed.
  EXPECT_EQ(testsupport::MissingInOrder(r.out, expected), std::vector<std::string>{}) << "missing, in order, in:\n"
                                                                                      << r.out;
}

TEST_F(SimrunProgram, StopsAtAnAddressOrACount) {
  // The instructions at 00, 02 and 10 run, and the trace stops before the one at 12, hence a count
  // of 3.
  MergedRun r = Spawn({SIMRUN, TOY_PLUGIN, Hex, "-q", "--no-dump", "-u", "0x12"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("end: instructions 3,"), std::string::npos) << r.out;
  r = Spawn({SIMRUN, TOY_PLUGIN, Hex, "-q", "--no-dump", "-n", "2"});
  EXPECT_NE(r.out.find("end: instructions 2,"), std::string::npos) << r.out;
  // An address never reached: the run ends at the HALT and the status says so.
  r = Spawn({SIMRUN, TOY_PLUGIN, Hex, "-q", "--no-dump", "-u", "0x40"});
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST_F(SimrunProgram, ReportsBadInput) {
  const std::string damaged = (Dir / "damaged.esi").string();
  EsiImage image;
  // Seven units of one byte in the toy's 8-bit code memory, against six bytes of data.
  image.Section.Size = 7;
  ASSERT_TRUE(image.Save(damaged));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Type names are matched with regard to case, so "toy" does not find "Toy". The hex file read as
  // raw bytes at 0xFE has only two places left in a 256-byte memory. In the last case the option
  // ends the command line and has no value.
  const Case cases[] = {
      {{SIMRUN, NOEXPORT_PLUGIN, Hex}, "has no export CreateDevices"},
      {{SIMRUN, TOY_PLUGIN, Hex, "-t", "toy"}, "cannot create a device of type 'toy'"},
      {{SIMRUN, TOY_PLUGIN, Hex, "-f", "bin", "-o", "0xFE"}, "lie outside memory 'Code'"},
      {{SIMRUN, TOY_PLUGIN, (Dir / "none.hex").string()}, "cannot open image"},
      {{SIMRUN, TOY_PLUGIN, damaged}, "is damaged"},
      {{SIMRUN, TOY_PLUGIN, Hex, "-r", "Q"}, "no resource 'Q'"},
      {{SIMRUN, TOY_PLUGIN, Hex, "-n"}, "bad or missing value for '-n'"},
  };
  for (const Case& c : cases) {
    const MergedRun r = Spawn(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_F(SimrunProgram, ReportsTheUnknownInstruction) {
  const std::string bin = (Dir / "bad.bin").string();
  // An INC followed by an instruction the toy does not know.
  std::ofstream(bin, std::ios::binary) << std::string("\x02\x00\xA5\x00", 4);
  const MergedRun r = Spawn({SIMRUN, TOY_PLUGIN, bin, "-q", "--no-dump"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Only the INC is counted, and the message must come directly before the end line. The status
  // stays 0 because a message from the processor is not a failure of simrun.
  EXPECT_NE(r.out.find("message (kind 2): Unknown instruction\nend: instructions 1,"), std::string::npos) << r.out;
}

TEST_F(SimrunProgram, FreeRunIsStoppedFromAnotherThread) {
  const std::string bin = (Dir / "loop.bin").string();
  // The program loops for ever, so the child ends only if the stopper thread's Stop takes effect.
  std::ofstream(bin, std::ios::binary) << std::string("\x02\x00\x03\x00", 4);  // INC; JMP 0
  const MergedRun r = Spawn({SIMRUN, TOY_PLUGIN, bin, "--free", "0.05", "--no-dump"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("free run: "), std::string::npos) << r.out;
  // A count of 0 would mean the processor was stopped before it had executed anything.
  EXPECT_EQ(r.out.find("free run: 0 instructions"), std::string::npos) << r.out;
}

TEST_F(SimrunProgram, LoadsAndUnloadsWithoutLeaks) {
#ifdef TARLIN_SANITIZED
  GTEST_SKIP() << "built with sanitizers: LeakSanitizer already checks the in-process tests";
#else
  // Running valgrind with --version finds out whether it can be started at all; without it the
  // test is skipped, not failed.
  if (Spawn({"valgrind", "--version"}).status != 0) GTEST_SKIP() << "valgrind is not installed";
  // Exit code 99 keeps a leak apart from simrun's own statuses 1 and 2. With -w the access sinks
  // are installed too, so their release is covered.
  const MergedRun r = Spawn({"valgrind", "--quiet", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                             "--error-exitcode=99", SIMRUN, TOY_PLUGIN, Hex, "-w"});
  EXPECT_EQ(r.status, 0) << r.out;
#endif
}

}  // namespace
