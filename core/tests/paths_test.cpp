/*
 * Checks the path, file and command-line helpers, the pure text functions by tables and the others
 * against real scratch folders. Relative names are resolved against a current folder that the
 * library keeps itself, as a stack driven by BeginRelativeOperation and EndRelativeOperation, so
 * these calls have to be paired. The start path and program folder live in the shared AppContext;
 * tests that change them save the old values and put them back, because later tests in the same
 * process see the same state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "tools/dev/testsupport/childprocess.h"

using core::AppContext;
using core::BeginRelativeOperation;
using core::CBaseDir;
using core::CCmdSection;
using core::CFileDialogModel;
using core::ChangeExt;
using core::ChangeStartPathBase;
using core::CopyFiles;
using core::CorrectFileName;
using core::CorrectFilePath;
using core::CreateTempDir;
using core::CreateTempFile;
using core::DeleteFiles;
using core::EndRelativeOperation;
using core::ExpandFileName;
using core::faAnyFile;
using core::faArchive;
using core::faDirectory;
using core::faHidden;
using core::faNormal;
using core::GetAbsolutePath;
using core::GetBackupName;
using core::GetCurrentDir;
using core::GetEnvVariable;
using core::GetExt;
using core::GetFileName;
using core::GetFileNameParams;
using core::GetFilePath;
using core::GetFilePathName;
using core::GetFileTimeByName;
using core::GetName;
using core::GetPathLevelUp;
using core::GetRelativePath;
using core::GetShortPathNameA;
using core::GetValidName;
using core::GetValidPath;
using core::IsDOSExecutable;
using core::IsFileExists;
using core::IsMatchWildCard;
using core::IsPathExists;
using core::MakeFileList;
using core::MoveFileA;
using core::OpenSaveFile;
using core::ParseCmdLine;
using core::RegisterStartPathHandler;
using core::SetStartPath;
using core::SetUniqueNameIfNeed;
using core::UnRegisterStartPathHandler;

namespace {

// One row of the two path tables: a base folder, the path to convert and the expected text.
struct Case {
  const char* base;
  const char* path;
  const char* want;
};

TEST(Paths, RelativePath) {
  // Whole names are compared, not characters, so "/AB" and "/A/X" have only the root in common.
  // Each name left over in the base becomes one "..": from "/A/B" to "/A/C/F.TXT", B is left over,
  // which gives "../C/F.TXT". Equal folders give an empty text, with or without a closing slash.
  const Case cases[] = {
      {"/A", "/A", ""},
      {"/A", "/A/", ""},
      {"/A", "sub/f", "sub/f"},
      {"/A/B", "/A/C/F.TXT", "../C/F.TXT"},
      {"/A/B/", "/A/C/F.TXT", "../C/F.TXT"},
      {"/A", "/A/B/F", "B/F"},
      {"/A/", "/A/B/F", "B/F"},
      {"/A/B", "/A", ".."},
      {"/A/B/C", "/A", "../.."},
      {"/AB", "/A/X", "../A/X"},
      {"/", "/x", "x"},
      {"/A/B", "/X/Y", "../../X/Y"},
      {"/A", "/a", "../a"},                       // names are compared exactly
      {"\\A\\B", "\\A\\C\\F.TXT", "../C/F.TXT"},  // stored backslashes are translated
  };
  for (const Case& c : cases) EXPECT_EQ(GetRelativePath(c.base, c.path), c.want) << c.base << " " << c.path;
}

TEST(Paths, AbsolutePath) {
  // An empty path gives the base itself and a rooted path ignores the base. Each leading ".."
  // takes one name off the base: "/a/b" with "../../x" loses b and a and becomes "/x". A lone ".."
  // leaves the closing slash, as in "/a/".
  const Case cases[] = {
      {"/a/b", "", "/a/b"},
      {"/a/b", "/y", "/y"},
      {"/a/b", "../x", "/a/x"},
      {"/a/b", "../../x", "/x"},
      {"/a/b", "x.txt", "/a/b/x.txt"},
      {"/a/b/", "x.txt", "/a/b/x.txt"},
      {"/", "x.txt", "/x.txt"},
      {"/a/b", "..", "/a/"},
      {"/a/b", "sub/../x", "/a/b/sub/../x"},  // only leading ".." climbs
      {"/a/b", "a..b", "/a/b/a..b"},
      {"/a/b", "..\\x", "/a/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetAbsolutePath(c.base, c.path), c.want) << c.base << " " << c.path;
}

TEST(Paths, RelativeAndAbsoluteRoundTrip) {
  const char* bases[] = {"/a/b", "/a", "/", "/x/y/z"};
  // None of these is a parent of one of the bases. Such a path would become a bare ".." and come
  // back with a closing slash, so the comparison would fail.
  const char* paths[] = {"/a/b/c.txt", "/a/c/d", "/q", "/x/y/z/w", "/a/b"};
  for (const char* b : bases)
    for (const char* p : paths) {
      const std::string rel = GetRelativePath(b, p);
      EXPECT_EQ(GetAbsolutePath(b, rel), p) << b << " " << p << " via " << rel;
    }
}

TEST(Paths, SplittingAndChangingNames) {
  EXPECT_EQ(GetFilePath("/a/b.txt"), "/a");
  EXPECT_EQ(GetFilePath("/b.txt"), "");
  EXPECT_EQ(GetFilePath("b.txt"), "");
  // GetFilePathName splits its argument in place: it returns the folder and leaves the bare name
  // in the variable. For a file in the root it returns "/", where GetFilePath returns an empty
  // text.
  std::string p = "/b.txt";
  EXPECT_EQ(GetFilePathName(p), "/");
  EXPECT_EQ(p, "b.txt");
  p = "/a/b/c";
  EXPECT_EQ(GetFilePathName(p), "/a/b");
  EXPECT_EQ(p, "c");
  p = "c";
  EXPECT_EQ(GetFilePathName(p), "");
  EXPECT_EQ(p, "c");
  // The second argument is an output, the number of names in the path: a, b and c.x make 3.
  int depth = 0;
  EXPECT_EQ(GetFileName("/a/b/c.x", depth), "c.x");
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(GetFileName("c.x"), "c.x");
  // The last dot of the whole text counts, even one in a folder name. GetExt, ChangeExt and
  // GetName with the folder kept agree on this.
  EXPECT_EQ(GetExt("/a.b/file"), "b/file");
  EXPECT_EQ(GetExt("file"), "");
  EXPECT_EQ(ChangeExt("/a.b/file", "x"), "/a.x");
  EXPECT_EQ(ChangeExt("file", "obj"), "file.obj");
  EXPECT_EQ(GetName("/d/a.b.c"), "a.b");
  EXPECT_EQ(GetName("/d.e/a", true), "/d");
  EXPECT_EQ(GetName("/d/a", true), "/d/a");
  EXPECT_EQ(GetBackupName("x"), "x.~");
  // The tilde goes in front of the extension and the result is cut to three characters: "TKD"
  // becomes "~TK", while the short "c" just becomes "~c".
  EXPECT_EQ(GetBackupName("desk.TKD"), "desk.~TK");
  EXPECT_EQ(GetBackupName("x.abc"), "x.~ab");
  EXPECT_EQ(GetBackupName("x.c"), "x.~c");
  EXPECT_EQ(GetPathLevelUp(""), "..");
  EXPECT_EQ(GetPathLevelUp("/a/b"), "/a");
  EXPECT_EQ(GetPathLevelUp("ab"), "");
  EXPECT_EQ(CorrectFilePath("a\\b\\c"), "a/b/c");
  // Each forbidden character is replaced by itself, so ">:" gives two underscores. The slash is
  // kept in a path but replaced in a name.
  EXPECT_EQ(GetValidPath("a<b>:c|d*e?f\"g/h", '_'), "a_b__c_d_e_f_g/h");
  EXPECT_EQ(GetValidName("a/b\\c:d", '_'), "a_b_c_d");
  EXPECT_TRUE(IsMatchWildCard("*.*", "x.c"));
  // The folder in the mask is left out of the match; only "*.asm" is compared with the name.
  EXPECT_TRUE(IsMatchWildCard("/p/*.asm", "m.asm"));
  EXPECT_FALSE(IsMatchWildCard("*.asm", "m.c"));
}

TEST(Paths, ProgramAndParameters) {
  struct P {
    const char* command;
    const char* program;
    const char* params;
  } cases[] = {
      {"", "", ""},
      {"\"/my tools/as\" -x a", "/my tools/as", "-x a"},
      {"\"/my tools/as\"", "/my tools/as", ""},
      {"\"/unclosed x", "/unclosed x", ""},
      {"as -x a", "as", "-x a"},
      {"as", "as", ""},
  };
  for (const P& c : cases) {
    // Filled beforehand to show that the output is overwritten even when the command has no
    // parameters.
    std::string params = "junk";
    EXPECT_EQ(GetFileNameParams(c.command, params), c.program) << c.command;
    EXPECT_EQ(params, c.params) << c.command;
  }
}

// Reduces the sections to pairs of name and lines, which EXPECT_EQ can compare with nested
// literals.
std::vector<std::pair<std::string, std::vector<std::string>>> Flat(const std::vector<CCmdSection>& s) {
  std::vector<std::pair<std::string, std::vector<std::string>>> v;
  for (const CCmdSection& x : s) v.emplace_back(x.Name, x.Lines);
  return v;
}

TEST(Paths, ParseCmdLine) {
  using V = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // The section for words before the first "--name" exists even when there are none.
  EXPECT_EQ(Flat(ParseCmdLine("")), (V{{"no name", {}}}));
  // Hyphens inside a section name turn into spaces, so "--no-splash" is found as "no splash".
  EXPECT_EQ(Flat(ParseCmdLine("a --job x y --no-splash")),
            (V{{"no name", {"a"}}, {"job", {"x", "y"}}, {"no splash", {}}}));
  EXPECT_EQ(Flat(ParseCmdLine("\"a b\" --load \"c d\"")), (V{{"no name", {"a b"}}, {"load", {"c d"}}}));
  // A bare "--" and a single-hyphen word are ordinary lines, and a repeated name opens a second
  // section instead of joining the first.
  EXPECT_EQ(Flat(ParseCmdLine("-- -x --run --run")), (V{{"no name", {"--", "-x"}}, {"run", {}}, {"run", {}}}));
  // Every single space separates, so leading and double spaces produce empty lines; the closing
  // space adds none.
  EXPECT_EQ(Flat(ParseCmdLine(" a  b ")), (V{{"no name", {"", "a", "", "b"}}}));
  // In the argv form the program name in element 0 is skipped, and an element containing spaces
  // stays one line without quotes.
  const char* argv[] = {"Tarlin", "my desk.tkd", "--job", "--make", "p 1.prj"};
  EXPECT_EQ(Flat(ParseCmdLine(5, argv)), (V{{"no name", {"my desk.tkd"}}, {"job", {}}, {"make", {"p 1.prj"}}}));
}

// Receives the sections in place of a real ini list. It has no base class, so ParseCmdLine hands
// over its results through the AddSection member alone.
struct FakeIni {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> lines;
  void AddSection(const std::string& name, const std::vector<std::string>& l, int first, int last) {
    names.push_back(name);
    // The last index is inclusive, hence the + 1: first 0 and last 0 copy one line.
    lines.emplace_back(l.begin() + first, l.begin() + last + 1);
  }
};

TEST(Paths, ParseCmdLineIntoIniList) {
  FakeIni ini;
  ParseCmdLine("a --job x", ini);
  EXPECT_EQ(ini.names, (std::vector<std::string>{"no name", "job"}));
  EXPECT_EQ(ini.lines[1], (std::vector<std::string>{"x"}));
}

// A scratch folder removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string t = testing::TempDir() + "tarlinXXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs the writable buffer of a
    // local string and not a literal.
    path = mkdtemp(t.data());
  }
  ~TempFolder() { testsupport::RunChild({"rm", "-rf", path}); }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path + "/" + name) << text; }
  std::string path;
};

// A file that cannot be opened reads as an empty text, so only a comparison with non-empty text
// also shows that the file exists.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Paths, RelativeOperationsNestAndNeverTouchTheWorkingDirectory) {
  TempFolder t;
  mkdir((t.path + "/sub").c_str(), 0755);
  // The working directory of the process is noted here and compared at the end, to tell it apart
  // from the folder that GetCurrentDir reports.
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  const std::string start = GetCurrentDir();

  EXPECT_TRUE(BeginRelativeOperation(t.path));
  EXPECT_EQ(GetCurrentDir(), t.path);
  EXPECT_TRUE(BeginRelativeOperation("sub"));  // relative to the current folder
  EXPECT_EQ(GetCurrentDir(), t.path + "/sub");
  EXPECT_EQ(ExpandFileName("../x.txt"), t.path + "/x.txt");
  EXPECT_FALSE(BeginRelativeOperation("missing"));  // stays, but is pushed
  EXPECT_EQ(GetCurrentDir(), t.path + "/sub");
  EXPECT_FALSE(BeginRelativeOperation(""));
  EXPECT_FALSE(BeginRelativeOperation(CBaseDir::bdNone));
  // These three calls take back the three failed ones above, which each pushed an entry. Every
  // begin needs its end, whatever it returned: five of each in this test.
  EndRelativeOperation();
  EndRelativeOperation();
  EndRelativeOperation();
  EXPECT_EQ(GetCurrentDir(), t.path + "/sub");
  EndRelativeOperation();
  EXPECT_EQ(GetCurrentDir(), t.path);
  EndRelativeOperation();
  EXPECT_EQ(GetCurrentDir(), start);

  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(Paths, StartPathHandlers) {
  TempFolder t;
  const std::string oldStart = AppContext().StartPath, oldPred = AppContext().PredStartPath;
  AppContext().StartPath = t.path;
  AppContext().PredStartPath = "";
  std::vector<int> calls;
  // Only the addresses matter, as keys under which the handlers are registered; the values are
  // never read.
  int key1, key2;
  RegisterStartPathHandler(&key1, [&] { calls.push_back(1); });
  RegisterStartPathHandler(&key2, [&] { calls.push_back(2); });

  // A closing slash makes no difference. Setting the same folder neither calls the handlers nor
  // moves the start path to PredStartPath.
  SetStartPath(t.path + "/");  // the same folder
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(AppContext().PredStartPath, "");

  SetStartPath("/");
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));  // newest first
  EXPECT_EQ(AppContext().PredStartPath, t.path);
  EXPECT_EQ(AppContext().StartPath, "/");
  EXPECT_EQ(GetCurrentDir(), "/");
  // A name relative to the previous start path is rewritten for the new one. Seen from "/", the
  // file in the scratch folder is its full path without the first slash.
  EXPECT_EQ(ChangeStartPathBase("f.asm"), t.path.substr(1) + "/f.asm");
  EXPECT_EQ(ChangeStartPathBase(""), "");

  UnRegisterStartPathHandler(&key2);
  UnRegisterStartPathHandler(&key2);  // nothing left under that key
  calls.clear();
  SetStartPath(t.path);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  // Both handlers hold a reference to the local calls vector, so they must be gone before the test
  // returns.
  UnRegisterStartPathHandler(&key1);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  SetStartPath(cwd);  // the current folder back where it was
  // Set directly and after the call above, because SetStartPath itself changes both fields.
  AppContext().StartPath = oldStart;
  AppContext().PredStartPath = oldPred;
}

TEST(Paths, FileListsByMask) {
  TempFolder t;
  t.Write("b.asm", "b");
  t.Write("a.asm", "a");
  t.Write("c.lst", "c");
  t.Write(".hidden.asm", "h");
  mkdir((t.path + "/dir.asm").c_str(), 0755);
  // The old entry must disappear: the list is replaced, not extended.
  std::vector<std::string> list{"stale"};
  // The two masks at the end select by attribute: the first says what to take, the second what to
  // leave out, here the folder dir.asm and the dot file. The names come back sorted, although
  // b.asm was written first.
  MakeFileList(list, t.path + "/*.asm", true, false, faArchive, faDirectory | faHidden);
  EXPECT_EQ(list, (std::vector<std::string>{"a.asm", "b.asm"}));
  // With false as the third argument the extensions are cut off, for the folder as well.
  MakeFileList(list, t.path + "/*.asm", false, false, faAnyFile, faHidden);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "dir"}));
  // The last argument decides whether "." and ".." are listed among the folders.
  MakeFileList(list, t.path + "/*", true, false, faDirectory, 0, false);
  EXPECT_EQ(list, (std::vector<std::string>{"dir.asm"}));
  MakeFileList(list, t.path + "/*", true, false, faDirectory, 0, true);
  EXPECT_EQ(list, (std::vector<std::string>{".", "..", "dir.asm"}));
  // Plain files carry no attribute of their own and count as archive plus normal.
  MakeFileList(list, t.path + "/*.*", true, false, faNormal, 0);
  EXPECT_EQ(list, (std::vector<std::string>{"a.asm", "b.asm", "c.lst"}));
  MakeFileList(list, t.path + "/missing/*", true, false);
  EXPECT_TRUE(list.empty());

  TempFolder target;
  t.Write("a.asm", "new a");
  target.Write("a.asm", "old a");
  // The copy overwrites a.asm in the target and includes the dot file, which the mask matches like
  // the others.
  CopyFiles(t.path + "/*.asm", target.path);
  MakeFileList(list, target.path + "/*", true, false, faAnyFile, faDirectory);
  EXPECT_EQ(list, (std::vector<std::string>{".hidden.asm", "a.asm", "b.asm"}));
  EXPECT_EQ(ReadAll(target.path + "/a.asm"), "new a");
  CopyFiles(t.path + "/*.lst", target.path + "/missing");  // nothing happens

  ASSERT_TRUE(BeginRelativeOperation(t.path));
  DeleteFiles("*.asm");  // relative to the current folder; folders are kept
  EndRelativeOperation();
  // No attribute is left out here, so the missing .hidden.asm shows that the deletion took it too.
  MakeFileList(list, t.path + "/*", true, false, faAnyFile, 0);
  EXPECT_EQ(list, (std::vector<std::string>{"c.lst", "dir.asm"}));
}

TEST(Paths, FilesMovesAndTemporaries) {
  TempFolder t;
  t.Write("a.txt", "A");
  t.Write("b.txt", "B");
  EXPECT_TRUE(IsFileExists(t.path + "/a.txt"));
  EXPECT_FALSE(IsPathExists(t.path + "/a.txt"));
  EXPECT_TRUE(IsPathExists(t.path));
  EXPECT_FALSE(IsFileExists(t.path));
  EXPECT_FALSE(IsFileExists(""));
  // Without the overwrite flag an existing target makes the move fail and stays as it was. The
  // source stays too, since the next move still finds it.
  EXPECT_FALSE(MoveFileA(t.path + "/a.txt", t.path + "/b.txt", false));
  EXPECT_EQ(ReadAll(t.path + "/b.txt"), "B");
  EXPECT_TRUE(MoveFileA(t.path + "/a.txt", t.path + "/b.txt", true));
  EXPECT_EQ(ReadAll(t.path + "/b.txt"), "A");
  EXPECT_FALSE(IsFileExists(t.path + "/a.txt"));
  EXPECT_TRUE(MoveFileA(t.path + "/b.txt", t.path + "/c.txt", false));
  EXPECT_FALSE(MoveFileA(t.path + "/none", t.path + "/d.txt", true));

  ASSERT_TRUE(BeginRelativeOperation(t.path));
  // Temporary files and folders are created in the current folder, here the scratch folder. At
  // most three characters of the prefix are used, so "TKDX" gives a name starting with "TKD".
  const std::string tmp = CreateTempFile("TKDX");
  const std::string dir = CreateTempDir("BAT");
  const std::string tmp2 = CreateTempFile("x");
  // The same prefix must give another name each time.
  EXPECT_NE(tmp2, CreateTempFile("x"));
  EndRelativeOperation();
  EXPECT_EQ(GetFilePath(tmp), t.path);
  EXPECT_EQ(GetFileName(tmp).substr(0, 3), "TKD");
  EXPECT_TRUE(IsFileExists(tmp));
  EXPECT_EQ(GetFilePath(dir), t.path);
  EXPECT_TRUE(IsPathExists(dir));

  // The two letters "MZ" at the start mark a DOS executable.
  t.Write("mz.exe", "MZ\x90");
  EXPECT_TRUE(IsDOSExecutable(t.path + "/mz.exe"));
  EXPECT_FALSE(IsDOSExecutable(t.path + "/c.txt"));
  // An existing file gives its path back unchanged, a missing one an empty text.
  EXPECT_EQ(GetShortPathNameA(t.path + "/c.txt"), t.path + "/c.txt");
  EXPECT_EQ(GetShortPathNameA(t.path + "/none"), "");

  double write = 0, access = 0, created = 0;
  EXPECT_TRUE(GetFileTimeByName(t.path + "/c.txt", &write, &access, &created));
  // File times are counted in days: the seconds since 1970 are divided by 86400, and 25569 is the
  // day number of 1 January 1970.
  const double now = double(time(nullptr)) / 86400.0 + 25569.0;
  EXPECT_NEAR(write, now, 1.0);  // local time differs from UTC by less than a day
  // Each output may be null; the result then only tells whether the file was found.
  EXPECT_TRUE(GetFileTimeByName(t.path + "/c.txt", nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetFileTimeByName(t.path + "/none", &write, nullptr, nullptr));

  setenv("TARLIN_TEST_VAR", "v1", 1);
  EXPECT_EQ(GetEnvVariable("TARLIN_TEST_VAR"), "v1");
  EXPECT_EQ(GetEnvVariable("TARLIN_TEST_UNSET_VAR"), "");
}

TEST(Paths, SearchFindsBareNamesInTheProgramFolderAndPath) {
  TempFolder t;
  t.Write("tool.cfg", "x");
  const std::string oldExe = AppContext().ExePath;
  // A bare name is looked up in the program folder, so this is pointed at the scratch folder for
  // one call.
  AppContext().ExePath = t.path;
  EXPECT_EQ(GetAbsolutePath(std::string_view("tool.cfg")), t.path + "/tool.cfg");
  AppContext().ExePath = oldExe;
  EXPECT_EQ(GetAbsolutePath(std::string_view("sh")).empty(), false);  // found on PATH
  // A failed search gives an empty text and not a path built from the current folder.
  EXPECT_EQ(GetAbsolutePath(std::string_view("no-such-file-anywhere")), "");
  EXPECT_EQ(GetAbsolutePath(std::string_view(t.path + "/tool.cfg")), t.path + "/tool.cfg");
}

// The default name is the class name without its T plus a number, one above the highest in use:
// with Button0 and Button7 taken the next is Button8. If number 0 is free, it is used whatever
// else is taken. "Buttonx" has no number and does not count.
TEST(Paths, UniqueDefaultNames) {
  struct U {
    std::string name;
    std::vector<std::string> siblings;
    const char* want;
  } cases[] = {
      {"", {""}, "Button0"},
      {"", {"", "Button0"}, "Button1"},
      {"", {"", "Button0", "Button7", "Buttonx"}, "Button8"},
      {"", {"", "Button3"}, "Button0"},              // no 0 taken yet
      {"Button", {"Button", "Button0"}, "Button2"},  // "Button" itself counts as 1
      {"Ok", {"Ok", "Button0"}, "Ok"},               // a name of its own is kept
  };
  for (U& c : cases) {
    std::string name = c.name;
    SetUniqueNameIfNeed(name, "TButton", c.siblings);
    EXPECT_EQ(name, c.want);
  }
}

// Plays the user: Execute records the folder and name that the dialog was opened with, then either
// fills in the chosen files or reports a cancel and leaves them alone.
class FakeDialog : public CFileDialogModel {
 public:
  bool answer = true;
  std::vector<std::string> choose;
  std::string seenDir, seenName;
  bool Execute() override {
    // Recorded here because OpenSaveFile changes these fields again after Execute returns.
    seenDir = InitialDir;
    seenName = FileName;
    if (answer) {
      Files = choose;
      FileName = choose.empty() ? "" : choose[0];
    }
    return answer;
  }
};

TEST(Paths, OpenSaveWithRelativeNames) {
  FakeDialog d;
  d.Filter = "Sources|*.asm;*.inc|All|*.*";
  // The filter index counts from 1 and picks a pair of title and masks. A name without an
  // extension gets that of the first mask, here ".asm"; a dot in the folder does not count as one.
  // An index past the last pair, such as 3, leaves the name alone.
  d.FilterIndex = 1;
  EXPECT_EQ(CorrectFileName(d, "/p/x"), "/p/x.asm");
  EXPECT_EQ(CorrectFileName(d, "/p.d/x"), "/p.d/x.asm");
  EXPECT_EQ(CorrectFileName(d, "/p/x.c"), "/p/x.c");
  d.FilterIndex = 2;
  EXPECT_EQ(CorrectFileName(d, "x"), "x.*");
  d.FilterIndex = 3;
  EXPECT_EQ(CorrectFileName(d, "x"), "x");
  d.FilterIndex = 1;

  d.choose = {"/proj/src/main", "/proj/lib/util.inc"};
  // The relative name is joined to the base and split into folder and name for the dialog.
  // Afterwards each chosen file gets a missing extension and is made relative to the base again,
  // and so is the initial folder.
  EXPECT_TRUE(OpenSaveFile(d, "/proj", "src/old.asm"));
  EXPECT_EQ(d.seenDir, "/proj/src");
  EXPECT_EQ(d.seenName, "old.asm");
  EXPECT_EQ(d.Files, (std::vector<std::string>{"src/main.asm", "lib/util.inc"}));
  EXPECT_EQ(d.FileName, "src/main.asm");
  EXPECT_EQ(d.InitialDir, "src");

  d.answer = false;
  d.InitialDir = "lib";
  EXPECT_FALSE(OpenSaveFile(d, "/proj", ""));
  EXPECT_EQ(d.seenDir, "/proj/lib");
  EXPECT_EQ(d.seenName, "");
  // After a cancel the folder is back in its relative form, although the dialog saw the full one.
  EXPECT_EQ(d.InitialDir, "lib");
  EXPECT_EQ(d.FileName, "");
  EXPECT_FALSE(OpenSaveFile(d, CBaseDir::bdNone));
}

}  // namespace
