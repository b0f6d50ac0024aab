#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "project/tester/packetdialogmodel.h"

namespace fs = std::filesystem;

namespace {
class PacketDialogModel : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/pktdlg_XXXXXX";
    Dir = mkdtemp(name);
    Model.StartDir = Dir.string();
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
  CPacketTestingModel Model;
};
}  // namespace

// The up-down fields: delays 0 to 32767, passes 1 to 32767 (a packet of no passes would
// report every program passed without building it).
TEST(PacketDialogRanges, NumbersAreBroughtIntoTheFieldsRanges) {
  struct {
    int delay, passes, wantDelay, wantPasses;
  } cases[] = {{-1, 0, 0, 1}, {0, 1, 0, 1}, {32767, 32767, 32767, 32767}, {32768, 40000, 32767, 32767}, {60, 3, 60, 3}};
  for (const auto& c : cases) {
    CPacketSettings s;
    s.CompileDelay = s.ExecuteDelay = c.delay;
    s.PassCount = c.passes;
    const CPacketSettings r = CPacketTestingModel::InRange(s);
    EXPECT_EQ(r.CompileDelay, c.wantDelay) << c.delay;
    EXPECT_EQ(r.ExecuteDelay, c.wantDelay) << c.delay;
    EXPECT_EQ(r.PassCount, c.wantPasses) << c.passes;
  }
}

// A chosen folder replaces the mask's folder and keeps its name part; it is shown relative
// to the start folder, and the start folder itself as ".".
TEST_F(PacketDialogModel, TheMaskKeepsItsNameWhenItsFolderIsChosen) {
  struct {
    const char* mask;
    std::string chosen;
    const char* want;
  } cases[] = {{"src/*.asm", (Dir / "programs").string(), "programs/*.asm"},
               {"*.a51", (Dir / "a" / "b").string(), "a/b/*.a51"},
               {"old\\sub\\*.asm", Dir.string(), "./*.asm"},
               {"src/*.asm", "/elsewhere/progs", "../../elsewhere/progs/*.asm"},
               {"src/*.asm", Dir.parent_path().string() + "/other", "../other/*.asm"}};
  for (const auto& c : cases) {
    Model.Settings.FilesMask = c.mask;
    Model.SetMaskFolder(c.chosen);
    EXPECT_EQ(Model.Settings.FilesMask, c.want) << c.mask << " " << c.chosen;
  }
  Model.Settings.FilesMask = "src\\*.asm";
  EXPECT_EQ(Model.MaskFolder(), (Dir / "src").string());
  Model.Settings.FilesMask = "*.asm";
  EXPECT_EQ(Model.MaskFolder(), Dir.string());
  EXPECT_EQ(Model.Shown((Dir / "r" / "packet.txt").string(), false), "r/packet.txt");
}

// Saved and loaded under the setting names, relative to the start folder; a damaged file
// gives its messages and leaves every setting as it was.
TEST_F(PacketDialogModel, SettingsFileRoundTrip) {
  Model.Settings = {"src/*.asm", "work", "res", "packet.txt", true, 5, 7, 3};
  Model.Save("sub.pkt");
  std::ifstream in(Dir / "sub.pkt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "FilesMask = src/*.asm\r\nTempDir = work\r\nResultDir = res\r\nReportName = packet.txt\r\n"
            "AppendReport = true\r\nCompileDelay = 5\r\nExecuteDelay = 7\r\nPassCount = 3\r\n");

  CPacketTestingModel other;
  other.StartDir = Dir.string();
  EXPECT_TRUE(other.Load("sub.pkt").empty());
  EXPECT_EQ(WritePacketSettings(other.Settings), WritePacketSettings(Model.Settings));

  std::ofstream(Dir / "zero.pkt") << "PassCount = 0\n";
  EXPECT_TRUE(other.Load("zero.pkt").empty());
  EXPECT_EQ(other.Settings.PassCount, 1);

  std::ofstream(Dir / "bad.pkt") << "TempDir = elsewhere\nPassCount = many\n";
  const CPacketSettings before = other.Settings;
  const std::vector<std::string> messages = other.Load("bad.pkt");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Line 2"), std::string::npos);
  EXPECT_EQ(WritePacketSettings(other.Settings), WritePacketSettings(before));

  EXPECT_ANY_THROW(other.Load("missing.pkt"));
}

// A settings file names its folders and files relative to its own folder: loaded from a
// sub-folder they are those beside it, as the start folder names them; saved there they
// are written relative to it again. A mask without a folder and an empty work folder stay
// so (they mean "none"); absolute names stay absolute.
TEST_F(PacketDialogModel, NamesInASettingsFileAreRelativeToItsFolder) {
  fs::create_directories(Dir / "testing");
  std::ofstream(Dir / "testing" / "packet.pkt")
      << "FilesMask = programs/*.asm\nTempDir = work\nResultDir = ../results\nReportName = report.txt\n";
  EXPECT_TRUE(Model.Load("testing/packet.pkt").empty());
  EXPECT_EQ(Model.Settings.FilesMask, "testing/programs/*.asm");
  EXPECT_EQ(Model.Settings.TempDir, "testing/work");
  EXPECT_EQ(Model.Settings.ResultDir, "results");
  EXPECT_EQ(Model.Settings.ReportName, "testing/report.txt");

  Model.Save("testing/again.pkt");
  std::ifstream in(Dir / "testing" / "again.pkt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.substr(0, text.find("AppendReport")),
            "FilesMask = programs/*.asm\r\nTempDir = work\r\nResultDir = ../results\r\nReportName = report.txt\r\n");

  // Settings the file does not name keep what they held.
  std::ofstream(Dir / "testing" / "mask.pkt") << "FilesMask = *.asm\nTempDir = /abs/work\n";
  EXPECT_TRUE(Model.Load("testing/mask.pkt").empty());
  EXPECT_EQ(Model.Settings.FilesMask, "*.asm");
  EXPECT_EQ(Model.Settings.TempDir, "/abs/work");
  EXPECT_EQ(Model.Settings.ResultDir, "results");
  EXPECT_EQ(Model.Settings.ReportName, "testing/report.txt");
}
