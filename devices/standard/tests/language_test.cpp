// Language switching of the device library, in process: the system object's texts, the
// devices that show them, and what a failed switch leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "devices/standard/monitor.h"
#include "devices/standard/ports.h"
#include "devices/standard/systemobject.h"

using core::AppContext;
using core::CConfiguration;
using core::CLoadErrorAnswer;
using core::CTextList;
using core::IComponentUI;
using core::SafeWriteComponentResFile;
using core::SetComponentUI;

namespace {

using bp::Library;
using bp::SetLibraryLanguage;
using bp::SystemObject;

// Records the boxes the component model would show.
struct CCaptureUI final : IComponentUI {
  // Keeps one text per box in the order shown, so a test can check both how many boxes a switch
  // raised and which file each one names.
  std::vector<std::string> Fatals;
  void Fatal(const std::string& text) override { Fatals.push_back(text); }
  bool Continue(const std::string&) override { return false; }
  // Nothing waits for a user: this answer ends the load, just as Continue above declines to go on.
  CLoadErrorAnswer LoadError(const std::string&, const std::string&, const std::string&, bool) override {
    return CLoadErrorAnswer::Abort;
  }
};

// Gives each test its own folder with a running language engine and no language selected.
// Library() and AppContext() are shared by the whole process, so TearDown has to undo what SetUp
// changed, or the next test would start from leftovers.
struct LibraryLanguage : ::testing::Test {
  std::filesystem::path Dir;
  std::string SavedFolder;
  CCaptureUI UI;

  void SetUp() override {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/tarlin_bplang_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    // The English file the build ships beside the library.
    std::filesystem::copy_file(TARLIN_DIST_DIR "/Devices/English.Lng", Dir / "English.Lng");
    SavedFolder = Library().Folder;
    Library().Folder = Dir.string();
    // Set before the engine starts, so that a box raised during the start is recorded too.
    SetComponentUI(&UI);
    // Catches an engine left running by an earlier test before this one builds on it.
    ASSERT_EQ(AppContext().GlobalLanguage, nullptr);
    bp::StartLibraryLanguage();
    ASSERT_NE(AppContext().GlobalLanguage, nullptr);
    ASSERT_NE(SystemObject(), nullptr);
  }
  void TearDown() override {
    bp::StopLibraryLanguage();
    EXPECT_EQ(AppContext().GlobalLanguage, nullptr);
    EXPECT_EQ(SystemObject(), nullptr);
    // UI is a member of the fixture and dies with it, so the component model must not keep its
    // address.
    SetComponentUI(nullptr);
    Library().Folder = SavedFolder;
    std::filesystem::remove_all(Dir);
  }
  // Writes a file that SetLibraryLanguage(language) can load: the lines go into a configuration's
  // list, which is saved with the configuration signature as <language>.Lng in Dir.
  void WriteLanguage(const std::string& language, const CTextList& lines) {
    CConfiguration holder;
    holder.List()->AddStrings(lines);
    SafeWriteComponentResFile((Dir / (language + ".Lng")).string(), &holder, CConfiguration::FileSignature, 0, nullptr);
  }
  // Reads through SystemObject() at each call, because stopping and starting the library replaces
  // the object. It must not be called while the library is stopped.
  static std::string Monitor() { return SystemObject()->MonitorName.toStdString(); }
};

TEST_F(LibraryLanguage, EnglishTextsTheSystemObjectAndTheDevices) {
  EXPECT_EQ(Monitor(), "");
  ASSERT_EQ(SetLibraryLanguage("English"), S_OK);
  EXPECT_EQ(Library().Language, "English");
  EXPECT_EQ(bp::HelpIndex(), "Help/English/Corekit.Idx");
  const bp::CDevicesSystemObject& s = *SystemObject();
  EXPECT_EQ(s.MonitorName, "Monitor");
  EXPECT_EQ(s.IndicatorsName, "Indicators");
  EXPECT_EQ(s.IndicatorName, "Indicator");
  EXPECT_EQ(s.KeyboardName, "Keyboard");
  EXPECT_EQ(s.ButtonsName, "Buttons");
  EXPECT_EQ(s.PortsName, "Ports");
  EXPECT_EQ(s.PortName, "Port");
  EXPECT_EQ(s.MenuItemNames.ToVector(), (CTextList{"Align to grid...", "Sizes...", "Properties..."}));

  auto* monitor = new bp::CMonitor("m");
  auto* ports = new bp::CPorts("p");
  // Kind 3 lies just past the known kinds and gives an empty name. For the ports device below,
  // kinds 0 and 1 share one text.
  const std::pair<int, const char*> names[] = {{0, "Monitor"}, {1, "Indicators"}, {2, "Indicator"}, {3, ""}};
  for (const auto& [kind, text] : names) EXPECT_EQ(monitor->GetItemName(kind), text) << kind;
  const std::pair<int, const char*> portNames[] = {{0, "Ports"}, {1, "Ports"}, {2, "Port"}, {3, ""}};
  for (const auto& [kind, text] : portNames) EXPECT_EQ(ports->GetItemName(kind), text) << kind;

  // A new system object (a later factory) is texted as it registers.
  bp::StopLibraryLanguage();
  // The devices outlive the system object; without it they answer with an empty name.
  EXPECT_EQ(monitor->GetItemName(0), "");
  bp::StartLibraryLanguage();
  // The restart forgets the language. Otherwise the next call would count as the same language
  // again and leave the new object without texts.
  EXPECT_EQ(Library().Language, "");
  ASSERT_EQ(SetLibraryLanguage("English"), S_OK);
  EXPECT_EQ(monitor->GetItemName(0), "Monitor");
  monitor->Release();
  ports->Release();
}

TEST_F(LibraryLanguage, SameLanguageAgainDoesNotReload) {
  ASSERT_EQ(SetLibraryLanguage("English"), S_OK);
  // Two traps for a reload: it would either overwrite this text or fail on the file removed below.
  SystemObject()->MonitorName = "changed";
  std::filesystem::remove(Dir / "English.Lng");
  EXPECT_EQ(SetLibraryLanguage("English"), S_OK);
  EXPECT_EQ(Monitor(), "changed");
  EXPECT_TRUE(UI.Fatals.empty());
}

TEST_F(LibraryLanguage, FailedSwitchKeepsTheCurrentLanguage) {
  ASSERT_EQ(SetLibraryLanguage("English"), S_OK);
  std::ofstream(Dir / "Foreign.Lng") << "not a language file";
  // Klingon has no file at all, while Foreign has one with unusable contents.
  for (const char* language : {"Klingon", "Foreign"}) {
    SCOPED_TRACE(language);
    UI.Fatals.clear();
    // Blanked so that finding "Monitor" again proves a reload and not merely an untouched text.
    SystemObject()->MonitorName = "";
    EXPECT_EQ(SetLibraryLanguage(language), E_FAIL);
    EXPECT_EQ(Library().Language, "English");
    EXPECT_EQ(bp::HelpIndex(), "Help/English/Corekit.Idx");
    // The previous file was loaded again.
    EXPECT_EQ(Monitor(), "Monitor");
    // Only the failed file raises a box; going back to English adds none.
    ASSERT_EQ(UI.Fatals.size(), 1u);
    EXPECT_NE(UI.Fatals[0].find(std::string(language) + ".Lng"), std::string::npos) << UI.Fatals[0];
  }
  // The list is cleared at the start of each pass, so this is the box for Foreign, the last one
  // tried.
  EXPECT_NE(UI.Fatals[0].find("Wrong contents"), std::string::npos) << UI.Fatals[0];
  // Names that reach outside the library's folder are no languages: nothing is read.
  UI.Fatals.clear();
  for (const char* language : {"", "../English", "/tmp/English", ".", ".."})
    EXPECT_EQ(SetLibraryLanguage(language), E_FAIL) << language;
  EXPECT_EQ(SetLibraryLanguage(nullptr), E_FAIL);
  EXPECT_TRUE(UI.Fatals.empty());
  EXPECT_EQ(Library().Language, "English");
}

TEST_F(LibraryLanguage, NothingLoadedYet) {
  // The language part of the path is empty until a load succeeds, which leaves two slashes in a
  // row.
  EXPECT_EQ(bp::HelpIndex(), "Help//Corekit.Idx");
  EXPECT_EQ(SetLibraryLanguage(""), E_FAIL);
  EXPECT_EQ(SetLibraryLanguage(nullptr), E_FAIL);
  // A missing file with no previous language: one box, nothing to go back to.
  EXPECT_EQ(SetLibraryLanguage("Klingon"), E_FAIL);
  // The empty and null names above were refused without a box, so the one counted here belongs to
  // Klingon.
  EXPECT_EQ(UI.Fatals.size(), 1u);
  EXPECT_EQ(Library().Language, "");
  EXPECT_EQ(bp::HelpIndex(), "Help//Corekit.Idx");
  EXPECT_EQ(SetLibraryLanguage(""), E_FAIL);
  // Without a language engine nothing can load.
  bp::StopLibraryLanguage();
  EXPECT_EQ(SetLibraryLanguage("English"), E_FAIL);
  bp::StartLibraryLanguage();
}

// Replacement words are paired between the language loaded last and the next one; a
// failed switch in between must not lose the current language's words.
TEST_F(LibraryLanguage, ReplacementWordsSurviveAFailedSwitch) {
  // Builds the object's block with one replacement rule; script("on", "off") gives the middle line
  // PortName <=> ('on', 'off').
  const auto script = [](const char* on, const char* off) {
    return CTextList{"CDevicesSystemObject {", std::string("  PortName <=> ('") + on + "', '" + off + "')", "}"};
  };
  WriteLanguage("A", script("on", "off"));
  WriteLanguage("B", script("an", "aus"));
  ASSERT_EQ(SetLibraryLanguage("A"), S_OK);
  // The words are paired by position in the two lists: on becomes an and off becomes aus, while
  // the rest of the text stays as it is.
  SystemObject()->PortName = "P1 on, P2 off";
  ASSERT_EQ(SetLibraryLanguage("B"), S_OK);
  EXPECT_EQ(SystemObject()->PortName, "P1 an, P2 aus");
  EXPECT_EQ(SetLibraryLanguage("Missing"), E_FAIL);
  EXPECT_EQ(SystemObject()->PortName, "P1 an, P2 aus");
  // Going back needs B's words. Had the failed switch dropped them, an and aus would have no
  // partners in A and the text would not change.
  ASSERT_EQ(SetLibraryLanguage("A"), S_OK);
  EXPECT_EQ(SystemObject()->PortName, "P1 on, P2 off");
}

}  // namespace
