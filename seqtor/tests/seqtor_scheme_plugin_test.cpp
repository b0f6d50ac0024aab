// The scheme exports of the plug-in as an editor loads and calls them, and the generator's two windows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "seqtor/plugin/schemeexports.h"
#include "seqtor/plugin/schemewindows.h"
#include "seqtor/tests/fake_editor.h"
#include "seqtor/tests/scheme_program.h"

namespace seqtor::scheme {
namespace {

namespace fs = std::filesystem;

// Looks the exports up by name at run time. A symbol that is not found stays null for the test to
// assert on. Nothing closes the library, so the pointers stay valid after the struct is gone.
struct CExports {
  void* lib = nullptr;
  GenerateSchemeFn Generate = nullptr;
  EraseSchemeFn Erase = nullptr;
  MakeCorpusFn MakeCorpus = nullptr;
  SeqtorCreatorFn Creator = nullptr;
  SeqtorEditorFn Editor = nullptr;
  // These two exports are variables, not functions: the lookup gives the address of a window
  // pointer, and *show is the window itself or null.
  QWidget** show = nullptr;
  QWidget** editor = nullptr;
  CExports() {
    lib = dlopen(SEQTOR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    Generate = reinterpret_cast<GenerateSchemeFn>(dlsym(lib, GenerateSchemeName));
    Erase = reinterpret_cast<EraseSchemeFn>(dlsym(lib, EraseSchemeName));
    MakeCorpus = reinterpret_cast<MakeCorpusFn>(dlsym(lib, MakeCorpusName));
    Creator = reinterpret_cast<SeqtorCreatorFn>(dlsym(lib, SeqtorCreatorName));
    Editor = reinterpret_cast<SeqtorEditorFn>(dlsym(lib, SeqtorEditorName));
    show = static_cast<QWidget**>(dlsym(lib, "_GUIshow"));
    editor = static_cast<QWidget**>(dlsym(lib, "_GUIeditor"));
  }
};

TEST(SeqtorSchemeExports, AnEditorDrivesTheGeneratorThroughThem) {
  CExports x;
  ASSERT_NE(nullptr, x.lib) << dlerror();
  // Checks the lot before the first call, since the lines below call and dereference them without
  // further tests.
  ASSERT_TRUE(x.Generate && x.Erase && x.MakeCorpus && x.Creator && x.Editor && x.show && x.editor);
  EXPECT_EQ(nullptr, *x.show);
  EXPECT_EQ(nullptr, *x.editor);

  fake::CEditor ed;
  fake::CCorpus* top = ed.NewCorpus("top");
  fake::CDesigner designer(ed, top);
  fs::path dir = fs::path(TARLIN_BINARY_DIR) / "tests" / "seqtor_scheme_exports";
  // Clears what an earlier run left, so the results come from this run alone.
  fs::remove_all(dir);
  fs::create_directories(dir);
  designer.ProjectPath = dir.string() + "/";
  CountingProgram().Write(dir / "count");

  // A null designer is refused by every export.
  x.Generate(nullptr);
  // Generate and Editor return nothing, so their refusal shows only in the editor's lines staying
  // empty; the other three report it as 1.
  x.Editor(nullptr);
  EXPECT_EQ(1u, x.Erase(nullptr));
  EXPECT_EQ(1u, x.MakeCorpus(nullptr));
  EXPECT_EQ(1u, x.Creator(nullptr));
  EXPECT_TRUE(ed.Lines.empty());

  // Creator has to come first: it gives the new corpus its eight parameters, and the first of them
  // then takes the source file name that Generate works from.
  EXPECT_EQ(0u, x.Creator(&designer));
  ASSERT_EQ(8u, top->Parameters.size());
  top->Parameters[0]->Value = "count.sq";
  x.Generate(&designer);
  // The corpus is named after the source file, without its extension: count.sq gives count_Seqtor.
  EXPECT_EQ("count_Seqtor", top->Name);
  // The exported pointer must not be left aimed at a progress window once generation has ended.
  EXPECT_EQ(nullptr, *x.show);
  EXPECT_EQ(0u, x.MakeCorpus(&designer));
  EXPECT_EQ(0u, x.Erase(&designer));
  EXPECT_TRUE(top->Contacts.empty());

  // Without a person to press a button the editor window counts as closed: nothing runs.
  ed.Lines.clear();
  x.Editor(&designer);
  EXPECT_TRUE(ed.Lines.empty());
  // An empty list means that the whole sequence of calls left no editor object unreleased.
  EXPECT_EQ(std::vector<std::string>{}, ed.Leaks());
}

TEST(SeqtorSchemeExports, NothingIsThrownBackIntoTheEditor) {
  CExports x;
  ASSERT_NE(nullptr, x.lib) << dlerror();
  fake::CEditor ed;
  fake::CCorpus* top = ed.NewCorpus("top");
  fake::CDesigner designer(ed, top);
  fs::path dir = fs::path(TARLIN_BINARY_DIR) / "tests" / "seqtor_scheme_throw";
  fs::remove_all(dir);
  fs::create_directories(dir);
  designer.ProjectPath = dir.string() + "/";
  top->Param("File,src", "count.sq");
  CountingProgram().Write(dir / "count");
  // Set after the corpus and its parameter are ready, so the failure can strike only inside the
  // exports. It stays set for all three calls.
  ed.ThrowOn = "SetName";
  // These checks cover just what escapes the call; whatever status the exports return is not
  // looked at.
  EXPECT_NO_THROW(x.Generate(&designer));
  EXPECT_NO_THROW(x.Creator(&designer));
  EXPECT_NO_THROW(x.MakeCorpus(&designer));
}

// ---------------------------------------------------------------- windows

QApplication& App() {
  // QApplication keeps references to argc and argv, so both must live as long as the application;
  // locals would dangle after the first call.
  static int argc = 1;
  static char name[] = "seqtor_scheme_tests";
  static char* argv[] = {name, nullptr};
  // Qt reads the platform when the application is constructed, so this must come first. Offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt allows one application object per process. A static built on first use lets each window
  // test call App() and run alone or in any order.
  static QApplication app(argc, argv);
  return app;
}

TEST(SeqtorSchemeWindows, ProgressWindowShowsTheStep) {
  App();
  TGUIshow show;
  EXPECT_EQ(QSize(368, 145), show.size());
  EXPECT_EQ("Step 1 of 7", show.Label1->text());
  EXPECT_EQ("Please wait...", show.Label2->text());
  // The window is not shown yet, and isVisible() would be false for any child of it. isVisibleTo()
  // tells whether the bar would appear once its parent does.
  EXPECT_FALSE(show.ProgressBar->isVisibleTo(&show));
  EXPECT_EQ(QRect(16, 104, 337, 13), show.ProgressBar->geometry());
  show.show();
  show.SetStep("Loading HEX");
  EXPECT_EQ("Loading HEX", show.Label1->text());
}

TEST(SeqtorSchemeWindows, EditorButtonsChooseTheCommand) {
  App();
  struct {
    int button, result;
  } const cases[] = {{1, 101}, {2, 102}, {3, 103}};
  for (const auto& c : cases) {
    TGUIeditor editor;
    EXPECT_EQ("Seqtor Editor", editor.windowTitle());
    QPushButton* b = c.button == 1 ? editor.Button1 : c.button == 2 ? editor.Button2 : editor.Button3;
    // exec() blocks until the dialog ends, so the click is queued beforehand and fires once the
    // dialog's event loop is running.
    QTimer::singleShot(0, b, [b] { b->click(); });
    EXPECT_EQ(c.result, editor.exec()) << b->text().toStdString();
  }
  TGUIeditor closed;
  QTimer::singleShot(0, &closed, [&closed] { closed.reject(); });
  // Rejecting gives 0, which is distinct from the three command codes 101 to 103, so a caller can
  // tell a closed window from a choice.
  EXPECT_EQ(0, closed.exec());
}

// The windows and the error box speak the language the editor names, from the devices
// folder's language file, and go back to English with it; the plug-in takes the language
// through its export.
TEST(SeqtorSchemeWindows, TextsFollowTheEditorsLanguage) {
  App();
  const std::string devices = TARLIN_DIST_DIR "/Devices";
  struct CTexts {
    QString Title, Build, Clear, Contacts, Wait, Error;
  };
  // Builds fresh windows on each call and returns copies of their texts, so the result shows the
  // language in force at that moment and outlives the windows.
  auto shown = [] {
    TGUIeditor editor;
    TGUIshow show;
    return CTexts{editor.windowTitle(),     editor.Button1->text(), editor.Button2->text(),
                  editor.Button3->text(),   show.Label2->text(),    TSchemeTexts::Get().ErrorCaption};
  };
  EXPECT_FALSE(SetSchemeLanguage(devices, "Klingon"));
  EXPECT_FALSE(SetSchemeLanguage(devices, "../Russian"));
  EXPECT_FALSE(SetSchemeLanguage("", "Russian"));  // a folder not known is not the root folder
  // The refused calls come first, so this success also shows that they did not spoil a later valid
  // choice.
  ASSERT_TRUE(SetSchemeLanguage(devices, "Russian"));
  CTexts russian = shown();
  EXPECT_EQ(russian.Title, QString::fromUtf8("Редактор Seqtor"));
  EXPECT_EQ(russian.Build, QString::fromUtf8("Построить схему"));
  EXPECT_EQ(russian.Clear, QString::fromUtf8("Очистить всё"));
  EXPECT_EQ(russian.Contacts, QString::fromUtf8("Добавить контакты в корпус"));
  EXPECT_EQ(russian.Wait, QString::fromUtf8("Подождите..."));
  EXPECT_EQ(russian.Error, QString::fromUtf8("Ошибка"));
  {
    // The longer words widen their buttons so that they show whole.
    TGUIeditor editor;
    editor.show();
    for (QPushButton* b : {editor.Button1, editor.Button2, editor.Button3})
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
  }
  // A window open while the language changes follows it.
  TGUIeditor open;
  // The window above was built in Russian, so an English title proves that it was updated in
  // place. The switch also puts back the language that the other window tests expect.
  ASSERT_TRUE(SetSchemeLanguage(devices, "English"));
  EXPECT_EQ(open.windowTitle(), "Seqtor Editor");
  CTexts english = shown();
  EXPECT_EQ(english.Title, "Seqtor Editor");
  EXPECT_EQ(english.Build, "Build scheme");
  EXPECT_EQ(english.Contacts, "Add contacts to corpus");
  EXPECT_EQ(english.Wait, "Please wait...");
  EXPECT_EQ(english.Error, "Error");
  // The plug-in's export finds the file beside the plug-in.
  CExports e;
  ASSERT_NE(e.lib, nullptr);
  auto setLanguage = reinterpret_cast<SeqtorSetLanguageFn>(dlsym(e.lib, "Seqtor_SetLanguage"));
  ASSERT_NE(setLanguage, nullptr);
  // The export reports success as 0. English comes last, so the plug-in is left in that language.
  EXPECT_EQ(setLanguage("Russian"), 0u);
  EXPECT_EQ(setLanguage("English"), 0u);
  // A language is given by its bare name: empty, dot and path forms are refused along with the
  // unknown name, even where a path might lead to a real language file.
  for (const char* bad : {"Klingon", "", ".", "..", "../Languages/Russian", "/Russian"})
    EXPECT_NE(setLanguage(bad), 0u) << bad;
  EXPECT_NE(setLanguage(nullptr), 0u);
}

}  // namespace
}  // namespace seqtor::scheme
