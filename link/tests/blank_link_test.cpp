// Sources assembled with AsmBlank and linked with linkcmd: the linked file against a golden
// listing and the HEX image against what srec_cat makes of the expected bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "objfile/esi.h"
#include "objfile/esi_dump.h"
#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class BlankLink : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::copy(fs::path(TARLIN_SOURCE_DIR) / "link/tests/blank", dir_, fs::copy_options::recursive);
  }
  std::string Dump(const std::string& name) {
    IESIFile* f = esi::CreateFileObject(true);
    std::ostringstream out;
    if (f->LoadFromFile((dir_ / name).c_str())) esi::DumpFile(f, out);
    f->Release();
    return out.str();
  }
  static bool Have(const char* tool) { return testsupport::HaveProgram(tool); }
};

}  // namespace

TEST_F(BlankLink, LinkedFileAndImage) {
  RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmBlank.so"), "src/a.asm", "src/b.asm"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-B" + dir_.string(), "-HCODE=hex", "src/a.obj", "src/b.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(StripElapsed(r.out), "Linkcore : src/a.obj src/b.obj\nDone (T sec)\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.err"));

  // Placement: code1 (16 bytes of a, then 5 of b) goes into the hole after a's block at 0.
  const std::string golden = ReadFile(fs::path(TARLIN_SOURCE_DIR) / "link/tests/golden/blank.dump");
  const std::string dump = Dump("out.esi");
  EXPECT_EQ(dump, golden);
  if (dump != golden) WriteFile(dir_ / "blank.dump", dump);

  if (!Have("srec_cat")) GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
  // The bytes a and b place: a's block at 0, code1 after it, b's block at 40h.
  const std::string low = std::string("\x00\xFF\x00\xFF\x00\x00\xFF\xFF\x00\x00\x00\xFF\xFF\xFF\x00\xFF", 16) +
                          std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\xFF\xFF\x00\x00", 16) +
                          std::string("\x00\xFF\x00\xFF\xFF", 5);
  WriteFile(dir_ / "low.bin", low);
  WriteFile(dir_ / "high.bin", std::string("\xFF\x00\xFF", 3));
  r = RunProgram(
      {"/bin/sh", "-c", "srec_cat low.bin -binary high.bin -binary -offset 0x40 -o expected.hex -intel -obs=16"}, dir_);
  ASSERT_EQ(r.status, 0);
  // srec_cat starts with an extended-address record even below 64 KB and ends lines with LF;
  // the linker's writer gives one only for addresses above 64 KB and ends lines with CR LF.
  std::string expected = ReadFile(dir_ / "expected.hex");
  const std::string ext = ":020000040000FA\n";
  if (expected.rfind(ext, 0) == 0) expected.erase(0, ext.size());
  std::string image = ReadFile(dir_ / "out.hex");
  for (std::size_t at; (at = image.find("\r\n")) != std::string::npos;) image.replace(at, 2, "\n");
  EXPECT_EQ(image, expected);
}

TEST_F(BlankLink, MessagesOfLinkcmd) {
  RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmBlank.so"), "src/a.asm"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  // b is missing: its public helper is undefined.
  r = RunProgram({Dist("linkcmd"), "-Pout.esi", "src/a.obj"}, dir_);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(StripElapsed(r.out),
            "Linkcore : src/a.obj\nError : helper : undefined external symbol\n1 Errors 0 Warnings (T sec)\n");
  EXPECT_EQ(ReadFile(dir_ / "out.err"), Record(0, 0, 1, "helper : undefined external symbol"));
  // The same module twice: its absolute block overlaps itself before its publics are read.
  r = RunProgram({Dist("linkcmd"), "-Pout.esi", "src/a.obj", "src/a.obj"}, dir_);
  EXPECT_EQ(StripElapsed(r.out),
            "Linkcore : src/a.obj src/a.obj\nError : CODE : segment bounds violation (overlapping)\n1 Errors 0 "
            "Warnings (T sec)\n");
}
