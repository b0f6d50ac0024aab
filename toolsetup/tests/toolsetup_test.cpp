// Toolsetup: description libraries found and read, platforms found by identifier, template
// files filled in, the two windows driven offscreen, and a project built with a platform
// that the set-up produced.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/messageboxes.h"
#include "project/tests/test_env.h"
#include "toolsetup/forms.h"
#include "toolsetup/setup.h"
#include "toolsetup/toolinfo/lookup.h"

using core::CStringList;
using gui::SetJobMode;

namespace fs = std::filesystem;
using namespace toolsetup;

namespace {

// A scratch folder for one test, deleted with all it holds when the object goes out of scope. The
// helpers take paths relative to Root and create missing parent folders when they write, so a test
// can name deep paths straight away.
struct TempTree {
  TempTree() {
    // A writable array, since mkdtemp puts the unique name in place of the X's.
    char tmpl[] = "/tmp/tarlin_toolsetup_XXXXXX";
    Root = mkdtemp(tmpl);
  }
  ~TempTree() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  std::string Path(const std::string& rel) const { return Root + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    // Binary mode lets "\r\n" and zero bytes reach the disk as given. The temporary stream closes
    // at the end of the statement, so the file is complete when Write returns.
    std::ofstream(Path(rel), std::ios::binary) << text;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    // A file that cannot be opened gives an empty string, so a missing file and an empty one look
    // alike here.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Tool(const std::string& rel) const {
    Write(rel, "#!/bin/sh\nexit 0\n");
    // The execute permission matters: FindInFolders passes over files without it.
    fs::permissions(Path(rel), fs::perms::owner_all);
  }
  void Library(const std::string& fixture, const std::string& rel) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    // copy_file throws when the target exists, so a test can put one library at a given path just
    // once.
    fs::copy_file(std::string(TOOLSETUP_FIXTURES) + "/" + fixture + "/toolinfo.so", Path(rel));
  }
  std::string Root;
};

// Points the settings file at a file of the test's own.
class SettingsHome {
 public:
  // The folder must be absolute, because toolinfo::SettingsFile ignores a value that does not
  // start with '/'. The old value is copied before setenv, which may invalidate the pointer getenv
  // returned.
  explicit SettingsHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) FOld = old, FHad = true;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~SettingsHome() {
    // FHad tells a variable that was unset from one that was set but empty, so both are restored
    // exactly.
    if (FHad)
      setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::string FOld;
  bool FHad = false;
};

// Runs each line through real files. For "/k/bin", "%bin_path_up%%bin_path%" becomes "/k/bin/.."
// followed directly by "/k/bin".
TEST(Toolsetup, TemplateLinesAreFilledIn) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"path=%bin_path%;%bin_path_up%\\lib", "path=/k/bin;/k/bin/..\\lib"},
      {"%bin_path%/a %bin_path%/b", "/k/bin/a /k/bin/b"},
      {"no placeholder", "no placeholder"},
      {"%bin_path_up%%bin_path%", "/k/bin/../k/bin"},
  };
  TempTree t;
  for (const auto& c : cases) {
    t.Write("P/platform.id", "x\n");
    // The template has a CR LF line and a last line with no end; the output is expected to have a
    // plain LF after both.
    t.Write("P/template/f.src", std::string(c.line) + "\r\nlast without an end");
    CPlatformSetup s;
    ASSERT_TRUE(s.SetupPlatform(t.Path("P/platform.id"), "/k/bin"));
    EXPECT_EQ(t.Read("P/f.src"), std::string(c.expected) + "\nlast without an end\n") << c.line;
  }
  std::string line = "aXaXa";
  // The replacement contains the pattern, yet the count is 3: text already put in is not searched
  // again, or this would not end.
  EXPECT_EQ(ReplaceAll(line, "a", "aa"), 3);
  EXPECT_EQ(line, "aaXaaXaa");
  line = "aaa";
  // The last two characters match first, which leaves a single "a" in front. A search from the
  // start would have given "ba".
  EXPECT_EQ(ReplaceAll(line, "aa", "b"), 1);  // from the end: "a" + "b"
  EXPECT_EQ(line, "ab");
}

// Leading white space and words after the first do not matter, but a difference in case (B) or a
// longer word that begins with the identifier (E) rules a platform out.
TEST(Toolsetup, PlatformsAreFoundByTheirFirstWord) {
  TempTree t;
  t.Write("platform.id", "keil-8051\n");  // in the root itself: an empty line
  t.Write("A/platform.id", " keil-8051 more words\n");
  t.Write("B/platform.id", "Keil-8051\n");  // another identifier
  t.Write("C/D/platform.id", "keil-8051");
  t.Write("E/platform.id", "keil-80511\n");
  fs::create_directory_symlink(t.Root, t.Path("C/loop"));  // ends, and is not counted twice
  CPlatformSetup s;
  s.FindPlatforms(t.Root, "keil-8051");
  std::vector<std::string> lines = s.PlatformLines();
  // A folder's own matches come before those of its sub-folders, so the root's empty line is
  // first. The order of the sub-folders is up to the file system, so the rest is sorted before
  // comparing.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "A", "C/D"}));
  EXPECT_EQ(s.Full.front(), t.Path("platform.id"));
}

// One template file is written before, between or after two that fail, in whatever order the
// folder is listed, and the good ones must still come out.
TEST(Toolsetup, AnUnwritableFileFailsAloneAndAMissingTemplateIsNoError) {
  TempTree t;
  t.Write("P/platform.id", "id\n");
  t.Write("P/template/a.src", "A=%bin_path%\n");
  t.Write("P/template/b.src", "B=%bin_path%\n");
  t.Write("P/template/c.src", "C=%bin_path%\n");
  fs::create_directories(t.Path("P/b.src"));         // a folder where the file would go
  fs::create_directories(t.Path("P/template/sub"));  // a folder of the template: no file made
  t.Write("P/kept.src", "kept\n");
  // The target P/kept.src already exists, so this also shows that a template which cannot be read
  // does not empty the earlier output.
  ASSERT_EQ(mkfifo(t.Path("P/template/kept.src").c_str(), 0600), 0);  // cannot be read as a file
  std::vector<std::string> errors;
  CPlatformSetup s;
  s.OnWriteError = [&](const std::string& f) { errors.push_back(f); };
  EXPECT_FALSE(s.SetupPlatform(t.Path("P/platform.id"), "/bin"));
  std::sort(errors.begin(), errors.end());
  // The paths reported are those of the files to be written, not of the templates they come from.
  EXPECT_EQ(errors, (std::vector<std::string>{t.Path("P/b.src"), t.Path("P/kept.src")}));
  EXPECT_EQ(t.Read("P/kept.src"), "kept\n");  // left as it was
  EXPECT_FALSE(fs::exists(t.Path("P/sub")));
  EXPECT_EQ(t.Read("P/a.src"), "A=/bin\n");
  EXPECT_EQ(t.Read("P/c.src"), "C=/bin\n");

  t.Write("Q/platform.id", "id\n");
  errors.clear();
  // Q has no template folder: nothing to write counts as success, and the folder stays as it was.
  EXPECT_TRUE(s.SetupPlatform(t.Path("Q/platform.id"), "/bin"));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path("Q")), fs::directory_iterator()), 1);  // platform.id
}

TEST(Toolsetup, ThePlatformSearchStaysOutOfSystemFolders) {
  TempTree t;
  fs::create_directories(t.Path("X/bin"));
  // Both sides are made canonical so that a different spelling of the same folder does not fail
  // the test.
  EXPECT_EQ(fs::canonical(SearchRoot(t.Path("X/bin"))), fs::canonical(t.Path("X")));
  // The parent /usr is a system folder and the parent of /opt is the root, so in both cases the
  // program's own folder is the answer.
  EXPECT_EQ(SearchRoot("/usr/bin"), "/usr/bin");
  EXPECT_EQ(SearchRoot("/opt"), "/opt");
  EXPECT_EQ(SearchRoot("/"), "/");
}

TEST(Toolsetup, DescriptionLibrariesAreReadInSearchOrder) {
  TempTree t;
  t.Write("settings/tarlin/translators.ini",
          "; where the tools are\nfixture-id = " + t.Path("tools") + "\nsecond-id=" + t.Path("none") + "\n");
  // Must come before LoadTranslators, because the BinFolder expected below is the one given in
  // this settings file.
  SettingsHome home(t.Path("settings"));
  // The libraries are put in place deepest first, so the expected order can come only from the
  // search and not from the time of creation.
  t.Library("fixture2", "prog/b/deeper/toolinfo.so");
  t.Library("noexport", "prog/a/toolinfo.so");
  t.Library("fixture", "prog/toolinfo.so");
  t.Tool("tools/fixture-tool");
  auto list = LoadTranslators(t.Path("prog"));
  ASSERT_EQ(list.size(), 2u);  // the library without FreeTranslatorInfo is skipped
  EXPECT_EQ(list[0]->Name, "Fixture translator");
  EXPECT_EQ(list[0]->Identifier, "fixture-id");
  EXPECT_EQ(list[0]->Executable, "fixture-tool");
  EXPECT_EQ(list[0]->BinFolder, t.Path("tools"));
  EXPECT_TRUE(IsDetected(*list[0]));
  EXPECT_EQ(list[1]->Identifier, "second-id");
  // The settings give this translator a folder that does not exist, and a folder being named is
  // not enough to count as detected.
  EXPECT_FALSE(IsDetected(*list[1]));
  // A folder passed in is tested for this translator's own program, and tools holds just
  // fixture-tool.
  EXPECT_TRUE(IsDetected(*list[1], t.Path("tools")) == false);
  EXPECT_FALSE(list[0]->Applied);
}

TEST(Toolsetup, SettingsLinesAreBoundedAndEndAtAZeroByte) {
  TempTree t;
  std::string text = "long = " + std::string(10000, 'x') + "\n";
  // The zero byte is added as a character, because a string literal with one inside would end
  // there when converted.
  text += std::string("cut = /a/b") + '\0' + "/hidden\n";
  text += "plain=/p\n";
  t.Write("s.ini", text);
  // The first 4096 bytes of the line count, and "long = " takes 7 of them, which leaves 4089 of
  // the 10000 x's. The rest of the line is dropped, not taken for a line of its own.
  EXPECT_EQ(toolinfo::SettingFolder(t.Path("s.ini"), "long").size(), toolinfo::MaxSettingBytes - 7);
  EXPECT_EQ(toolinfo::SettingFolder(t.Path("s.ini"), "cut"), "/a/b");
  EXPECT_EQ(toolinfo::SettingFolder(t.Path("s.ini"), "plain"), "/p");
  EXPECT_EQ(toolinfo::SettingFolder(t.Path("s.ini"), "missing"), "");
  EXPECT_EQ(toolinfo::SettingFolder(t.Path("no-such.ini"), "plain"), "");
  // The search: the first folder holding an executable of that name.
  t.Tool("b/tool");
  // Comes first in the search but has no execute permission, so the search must go on to b.
  t.Write("a/tool", "not executable");
  EXPECT_EQ(toolinfo::FindInFolders({t.Path("a"), t.Path("b")}, "tool"), t.Path("b"));
  // The path a/../b/tool would lead to a real program, but a name containing '/' is refused before
  // any folder is tried.
  EXPECT_EQ(toolinfo::FindInFolders({t.Path("a"), t.Path("b")}, "../b/tool"), "");
}

// Depends on what the machine has. A translator is checked only when the plain folder search finds
// its program, and the test reports itself skipped when that happens for neither.
TEST(Toolsetup, InstalledTranslatorsAreDetected) {
  const std::string dist = TARLIN_DIST_DIR;
  auto list = LoadTranslators(dist + "/Toolsetup");
  bool any = false;
  for (const auto& tr : list) {
    if (tr->Identifier == "sdcc-8051" || tr->Identifier == "avra") {
      const std::string found = toolinfo::FindInFolders(toolinfo::SearchFolders({}), tr->Executable);
      if (found.empty()) continue;
      any = true;
      EXPECT_TRUE(IsDetected(*tr)) << tr->Name;
    }
  }
  if (!any) GTEST_SKIP() << "neither sdcc nor avra is installed";
}

// Compares the shipped files byte for byte with a fresh set-up given an empty folder, so a
// template edited without renewing the file made from it fails here.
TEST(Toolsetup, ShippedPlatformsAreWhatTheSetUpWritesWithoutAFolder) {
  const std::string dist = TARLIN_DIST_DIR;
  for (const char* platform : {"Platforms/English/8051-sdcc", "Platforms/English/AVR-avra"}) {
    TempTree t;
    const std::string from = dist + "/" + platform;
    // Works on a copy, since the set-up writes next to platform.id and would otherwise overwrite
    // the files it is compared with.
    fs::copy(from, t.Path("P"), fs::copy_options::recursive);
    CPlatformSetup s;
    ASSERT_TRUE(s.SetupPlatform(t.Path("P/platform.id"), ""));
    for (const auto& e : fs::directory_iterator(from + "/template")) {
      const std::string name = e.path().filename().string();
      std::ifstream shipped(from + "/" + name, std::ios::binary);
      EXPECT_EQ(t.Read("P/" + name), std::string(std::istreambuf_iterator<char>(shipped), {}))
          << platform << " " << name;
    }
  }
}

class ToolsetupProject : public ptest::ProjectEnv {};

TEST_F(ToolsetupProject, AProjectBuildsWithThePlatformTheSetUpProduced) {
  TempTree t;
  // Translators that are only in the folder the set-up is given, not in PATH.
  fs::create_directories(t.Path("bin"));
  fs::copy_file(ptest::Fixture("fakeasm.sh"), t.Path("bin/ts-asm.sh"));
  fs::copy_file(ptest::Fixture("fakelink.sh"), t.Path("bin/ts-link.sh"));
  t.Write("P/platform.id", "fixture-id the fixture\n");
  t.Write("P/template/Assembler.src",
          "Describe = Test assembler\nMasks = *.asm\nTranslator = ts-asm.sh $RelSourceFileName $RelSourceName.obj\n"
          "ExecuteDir = project\nPath = %bin_path%\nOutputExt = obj\n");
  t.Write("P/template/Linker.src",
          "Describe = Test linker\nMasks = *.obj\nTranslator = ts-link.sh $RelTargetFileName $RelObjectFiles\n"
          "ExecuteDir = project\nPath = %bin_path%\nOutputExt = esi\n");
  auto useProduced = [&] {
    CStringList list;
    // The produced files have no section headings, so they are added here. The text is read at the
    // time of the call, so this has to be repeated after each SetupPlatform.
    list.SetText("[Assembler]\n" + t.Read("P/Assembler.src") + "[Linker]\n" + t.Read("P/Linker.src"));
    Project->SetTranslators(list);
  };
  Project->SetName("prog.esi");
  CPlatformSetup s;
  // With an empty folder the files say "Path = " and nothing more, so the build below has to fail
  // to find ts-asm.sh.
  ASSERT_TRUE(s.SetupPlatform(t.Path("P/platform.id"), ""));
  useProduced();
  AddSources({{"a.asm", "A\n"}});
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Messages.All().GetText().find("ts-asm.sh not found"), std::string::npos) << Messages.All().GetText();

  ASSERT_TRUE(s.SetupPlatform(t.Path("P/platform.id"), t.Path("bin")));
  useProduced();
  // Drops the messages of the failed build, so a failure below prints just those of the second
  // one.
  Messages.Clear();
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText();
  EXPECT_EQ(ptest::ReadFile(Path("prog.esi")), "A\n");
}

// ---- the windows, offscreen

class ToolsetupForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      // The last argument 0 keeps a platform the caller has already chosen.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      // QApplication keeps references to argc and argv for as long as it lives, so they are
      // static. The application is left alive until the process ends, and the tests share it.
      static int argc = 1;
      static char arg0[] = "toolsetup_tests";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    SetJobMode(true);
  }
};

TEST_F(ToolsetupForms, WithoutDescriptionsTheListIsEmptyAndSetupEnds) {
  TempTree t;
  TMainForm form(t.Root);
  EXPECT_EQ(form.TranslatorsListBox->topLevelItemCount(), 0);
  EXPECT_EQ(form.windowTitle(), "External translators support setup");
  // With no item to set up, nothing can be refused, so the click ends the program.
  form.Button1Click();
  EXPECT_TRUE(form.Terminated());
}

TEST_F(ToolsetupForms, CancellingASecondSetUpKeepsTheWindowOpen) {
  TempTree t;
  SettingsHome home(t.Path("settings"));
  t.Write("settings/tarlin/translators.ini", "fixture-id = " + t.Path("tools") + "\n");
  t.Tool("tools/fixture-tool");
  t.Library("fixture", "prog/toolinfo.so");
  t.Library("fixture2", "prog/x/toolinfo.so");
  TMainForm form(t.Path("prog"));
  ASSERT_EQ(form.TranslatorsListBox->topLevelItemCount(), 2);
  // Items start checked whether or not their program was found.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(form.TranslatorsListBox->topLevelItem(i)->checkState(0), Qt::Checked);
  EXPECT_EQ(form.TranslatorsListBox->topLevelItem(0)->data(0, TMainForm::ImageRole).toInt(), 0);  // found
  EXPECT_EQ(form.TranslatorsListBox->topLevelItem(1)->data(0, TMainForm::ImageRole).toInt(), 1);  // not found
  int shown = 0;
  // The second translator's dialog is cancelled.
  form.RunSetup = [&](toolsetup::CTranslatorInfo* tr) {
    ++shown;
    // Stands in for the dialog: it sets Applied and returns the matching result, as the real one
    // does.
    tr->Applied = tr->Identifier != "second-id";
    return tr->Applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
  form.Button1Click();
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(form.Terminated());
  EXPECT_EQ(form.TranslatorsListBox->topLevelItem(0)->data(0, TMainForm::ImageRole).toInt(), 0);
  EXPECT_EQ(form.TranslatorsListBox->topLevelItem(1)->data(0, TMainForm::ImageRole).toInt(), 1);
  // Unchecked items are not set up; with nothing refused the program ends.
  form.TranslatorsListBox->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  form.Button1Click();
  // Two calls came from the first click and one from this one, for the item still checked.
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(form.Terminated());
}

TEST_F(ToolsetupForms, TheDialogListsPlatformsAndAppliesTheChosenFolder) {
  TempTree t;
  t.Tool("tools/fixture-tool");
  t.Write("P1/platform.id", "fixture-id\n");
  t.Write("P1/template/x.src", "Path = %bin_path%\n");
  t.Write("Q/P2/platform.id", "fixture-id\n");
  t.Write("Q/P2/template/y.src", "Up = %bin_path_up%\n");
  fs::create_directories(t.Path("prog"));
  // BinFolder is empty, so the folder used is the one given through SetFolder below.
  toolsetup::CTranslatorInfo tr{"Fixture translator", "fixture-id", "fixture-tool", "", {}, false};
  // The platforms lie beside prog, not in it: they are found because the search starts at its
  // parent.
  TSetupForm dlg(t.Path("prog"));
  dlg.Prepare(&tr);
  EXPECT_EQ(dlg.windowTitle(), "Please select Fixture translator binaries folder");
  EXPECT_EQ(dlg.TranslatorLabel->text(), "Fixture translator");
  QStringList lines = dlg.PlatformsList->toPlainText().split('\n');
  lines.sort();
  EXPECT_EQ(lines, (QStringList{"P1", "Q/P2"}));

  // Not found here: in a run without a person the question is answered Cancel and nothing
  // is written.
  dlg.SetFolder(t.Path("prog"));
  EXPECT_EQ(dlg.message->text(), "not found");
  EXPECT_TRUE(dlg.ImageErr->isVisibleTo(&dlg));
  dlg.Button1Click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(t.Path("P1/x.src")));
  EXPECT_FALSE(tr.Applied);

  dlg.SetFolder(t.Path("tools"));
  EXPECT_EQ(dlg.message->text(), "DETECTED");
  EXPECT_TRUE(dlg.ImageOk->isVisibleTo(&dlg));
  dlg.Button1Click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(tr.Applied);
  EXPECT_EQ(t.Read("P1/x.src"), "Path = " + t.Path("tools") + "\n");
  EXPECT_EQ(t.Read("Q/P2/y.src"), "Up = " + t.Path("tools") + "/..\n");

  // Cancelling clears Applied even after a successful set-up.
  dlg.Button2Click();
  EXPECT_FALSE(tr.Applied);
}

}  // namespace
