// The settings files of the view dialogs: each kind is written with its own keys and read
// back equal; a damaged or missing file gives a message and the defaults.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "views/settings.h"

using namespace views;

namespace {

namespace fs = std::filesystem;

// Gives each test a new folder of its own, so fixed names such as "bad" or "again" cannot meet
// files of another test or run.
struct SettingsFiles : ::testing::Test {
  std::string Folder;
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable string. The pointer it returns
    // leads into tmpl, and Folder copies the text before tmpl goes out of scope.
    std::string tmpl = (fs::temp_directory_path() / "viewsetXXXXXX").string();
    Folder = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // With an error code remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  std::string File(const std::string& name) const { return Folder + "/" + name; }
  std::string Read(const std::string& name) const {
    // Binary mode keeps the bytes as they are, since the expected texts compare the CR LF line
    // ends too.
    std::ifstream f(File(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Sets fields of several kinds at once, so the exact text also shows that a kind leaves out what
  // is not its own: Bits must not write Lines = 12. Columns stays 1 because Pins refuses 2 on
  // loading.
  static void Fill(CViewSettings& s) {
    s.WindowCaption = "Ports, \"all\"";
    s.Columns = 1;
    s.Lines = 12;
    s.Width = 300;
    s.Separator = 90;
    s.MemoryName = "Data";
    s.ViewType = "Panel";
    // The inner quotes go into the file unescaped, as "P1.0 "Led"", and must still come back as
    // one entry.
    s.FirstList.Add("P1.0 \"Led\"");
    s.FirstList.Add("P1.1");
    s.SecondList.Add("$cpu.Memory.Data[2..3] \"Two\"");
  }
};

TEST_F(SettingsFiles, EveryKindIsReadBackEqualUnderItsKeys) {
  struct Case {
    CSettingsKind Kind;
    const char* Extension;
    const char* Text;  // the file's keys and values
  } cases[] = {
      {CSettingsKind::Bits, "bits",
       "WindowCaption = Ports, \"all\"\r\nColumns = 1\r\nBitsList = (\"P1.0 \"Led\"\", \"P1.1\")\r\n"},
      {CSettingsKind::Pins, "pins",
       "WindowCaption = Ports, \"all\"\r\nColumns = 1\r\nPinsList = (\"P1.0 \"Led\"\", \"P1.1\")\r\n"},
      {CSettingsKind::Regs, "regs",
       "WindowCaption = Ports, \"all\"\r\nColumns = 1\r\nRegsList = (\"P1.0 \"Led\"\", \"P1.1\")\r\n"
       "FlgsList = (\"$cpu.Memory.Data[2..3] \"Two\"\")\r\n"},
      {CSettingsKind::Vars, "vars",
       "WindowCaption = Ports, \"all\"\r\nColumns = 1\r\nDbgsList = (\"P1.0 \"Led\"\", \"P1.1\")\r\n"
       "VarsList = (\"$cpu.Memory.Data[2..3] \"Two\"\")\r\n"},
      // clang-format off
      {CSettingsKind::Mem, "mem", "WindowCaption = Ports, \"all\"\r\nColumns = 1\r\nLines = 12\r\nMemoryName = Data\r\n"},
      {CSettingsKind::Win, "win", "WindowCaption = Ports, \"all\"\r\nViewType = Panel\r\nConfig = (\"P1.0 \"Led\"\", \"P1.1\")\r\n"},
      {CSettingsKind::Exps, "exps", "WindowCaption = Ports, \"all\"\r\nWidth = 300\r\nLines = 12\r\nSeparator = 90\r\n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(SettingsExtension(c.Kind), c.Extension);
    CViewSettings saved, loaded, defaults;
    Fill(saved);
    const std::string name = std::string("view.") + c.Extension;
    ASSERT_TRUE(SaveViewSettings(c.Kind, saved, File(name))) << c.Extension;
    const std::string text = Read(name);
    EXPECT_EQ(text, c.Text) << c.Extension;
    // Starts non-empty, so the check below proves that a successful load clears the message.
    std::string message = "old";
    ASSERT_TRUE(LoadViewSettings(c.Kind, loaded, defaults, File(name), message)) << c.Extension << "\n" << text;
    EXPECT_EQ(message, "");
    // Written again, the file is the same: every field of the kind came back.
    ASSERT_TRUE(SaveViewSettings(c.Kind, loaded, File("again")));
    EXPECT_EQ(Read("again"), text) << c.Extension;
  }
}

TEST_F(SettingsFiles, ADamagedFileGivesAMessageAndTheDefaults) {
  CViewSettings defaults;
  // These values differ from both "Mine" in the files and "Current" in the target, so equality
  // with the defaults shows that neither a half-read file nor the old contents remain.
  defaults.WindowCaption = "Registers";
  defaults.Columns = 2;
  struct Case {
    CSettingsKind Kind;
    const char* Text;
  } cases[] = {
      {CSettingsKind::Regs, "WindowCaption = Mine\r\nColumns = many\r\n"},  // no number
      {CSettingsKind::Regs, "WindowCaption = Mine\r\nColumns = 0\r\n"},     // out of range
      {CSettingsKind::Pins, "WindowCaption = Mine\nColumns = 2\n"},         // pins take one column
      {CSettingsKind::Mem, "WindowCaption = Mine\r\nLines = -4\r\n"},
      {CSettingsKind::Exps, "Width = 99999999999999999999\r\n"},
  };
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load. Opening it again truncates the previous case.
    std::ofstream(File("bad"), std::ios::binary) << c.Text;
    CViewSettings s;
    s.WindowCaption = "Current";
    std::string message;
    EXPECT_FALSE(LoadViewSettings(c.Kind, s, defaults, File("bad"), message)) << c.Text;
    EXPECT_NE(message.find(File("bad")), std::string::npos);
    EXPECT_TRUE(s.Equals(defaults)) << c.Text;
  }
  CViewSettings s;
  std::string message;
  EXPECT_FALSE(LoadViewSettings(CSettingsKind::Bits, s, defaults, File("missing.bits"), message));
  EXPECT_TRUE(s.Equals(defaults));
  // LF line ends, unknown keys and a dash load as well.
  std::ofstream(File("ok"), std::ios::binary) << "Unknown = 1\nColumns - 3\nWindowCaption = Mine\n";
  // Columns becomes 3, not -3: the dash stands in for the equals sign. The default is 2, so the
  // value must come from the file.
  EXPECT_TRUE(LoadViewSettings(CSettingsKind::Regs, s, defaults, File("ok"), message));
  EXPECT_EQ(s.Columns, 3);
  EXPECT_EQ(s.WindowCaption, "Mine");
}

}  // namespace
