// Pictures of the source editor and the project dialogs with realistic contents: the 8051
// example with a line of code, a breakpoint of each kind, the instruction pointer and a
// message line in the gutter; the AVR example and a C source coloured by their scripts; the
// find dialog; the project options, translator, command-line and HEX export dialogs.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "project/dialogs/projectdialogs.h"
#include "views/editor/findreplace.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srcview.h"

using core::AppContext;
using core::CStringList;
using core::CTextList;

namespace {

// main sets this before the first picture is taken. SavePicture reads it for each file name,
// including the pictures ShowPanes takes.
QString Folder;

}  // namespace

// Has external linkage because editorpanes.cpp declares and calls it too. The events are processed
// between show() and grab() so that the widget is laid out and polished before it is drawn. The
// widget stays shown afterwards; hiding or destroying it is left to the caller.
void SavePicture(QWidget* w, const char* name) {
  w->show();
  QApplication::processEvents();
  const QString file = Folder + "/" + name + ".png";
  if (!w->grab().save(file))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  else
    std::printf("%s\n", qPrintable(file));
}
void ShowPanes();

namespace {
void Save(QWidget* w, const char* name) { SavePicture(w, name); }

// Finds the first line that contains the text, matching case and blanks exactly, and returns its
// zero-based index. A text that is not found gives 0, so its mark would land on the first line.
int LineOf(QsciScintilla* e, const char* text) {
  for (int i = 0; i < e->lines(); ++i)
    if (e->text(i).contains(text)) return i;
  return 0;
}

// The file name is set before InitView, and the marks are added only after it. The view is local,
// so the picture is taken before it is destroyed on return.
void ShowSource(const std::string& file, const char* picture, bool marks) {
  CSrcView view;
  view.resize(720, 420);
  view.SetFileName(QString::fromStdString(file));
  view.InitView(nullptr);
  QsciScintilla* e = view.Editor();
  if (marks) {
    // The marks as the debugger gives them: code lines, breakpoints of each kind, the
    // instruction pointer, and the line of a translator message.
    for (const char* code : {"ljmp", "mov   sp", "mov   r7", "acall", "sjmp", "mov   r6", "ret"})
      e->markerAdd(LineOf(e, code), mkCode);
    e->markerAdd(LineOf(e, "inc   r7"), mkBreak);
    e->markerAdd(LineOf(e, "djnz"), mkBreakKind2);
    e->markerAdd(LineOf(e, "Waits"), mkBreakLoaded);
    e->markerAdd(LineOf(e, "cseg"), mkBreakKind3);
    e->markerAdd(LineOf(e, "loop:"), mkIP);
    // LineOf counts from 0 and the call gets one more: a match at index 4 is passed as 5.
    view.DoSelectMessage(LineOf(e, "org") + 1, 9);
    // Comes after the message selection, so the cursor ends at column 0 of the instruction
    // pointer's line.
    e->setCursorPosition(LineOf(e, "loop:"), 0);
  }
  Save(&view, picture);
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the arguments are counted, because QApplication removes the options Qt itself
  // understands from argc and argv.
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: editorshow <folder>\n");
    return 2;
  }
  Folder = argv[1];
  QDir().mkpath(Folder);
  AppContext().ExePath = TARLIN_DIST_DIR;
  AppContext().StartPath = std::string(TARLIN_SOURCE_DIR) + "/examples";

  ShowSource("counter8051.asm", "editor_8051_marks", true);
  ShowPanes();
  // Set again after ShowPanes, so the sources below do not depend on the start folder it leaves
  // behind.
  AppContext().StartPath = std::string(TARLIN_SOURCE_DIR) + "/examples";
  ShowSource("counter_avr.asm", "editor_avr", false);
  const std::string c = QDir::tempPath().toStdString() + "/editorshow_example.c";
  // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
  // closed before ShowSource opens it.
  std::ofstream(c) << "#include <stdint.h>\n\n/* Counts on port 1,\n   with a delay. */\nstatic volatile "
                      "uint8_t count = 0;\n\nint main(void) {\n  for (;;) {\n    count++;  // next\n    if (count == "
                      "0x10) count = 0;\n  }\n  return 0;\n}\n";
  ShowSource(c, "editor_c", false);

  {
    CSrcView view;
    view.resize(720, 420);
    view.SetFileName("counter8051.asm");
    view.InitView(nullptr);
    SrcSearchHistory().Add("acall delay");
    SrcReplaceHistory().Add("lcall delay");
    view.show();
    // Declared after the view it points to, so it is destroyed first. The histories are filled
    // before it is built.
    CFindDialog find(&view, true);
    find.SetText("acall");
    Save(&find, "editor_find_replace");
  }

  CProjectOptionsData d;
  d.OutputName = "counter8051.esi";
  d.Backup = true;
  d.IncludeDir = "Platforms/English/8051";
  d.Translators = {"[$Assembler]", "[$Linker]", "[Packer]", "Describe = Packs the program", "Masks = *.hex"};
  d.RunAfterBuild = true;
  d.AfterBuild = {"cp $RelTargetFileName backup/"};
  // The dialog is used through a reference and not owned here, so it is hidden when done, not
  // deleted.
  TProjectOptions& options = ProjectOptionsDialog();
  options.Fill(d);
  Save(&options, "project_options");
  options.Pages->setCurrentIndex(2);
  Save(&options, "project_options_after_build");
  options.hide();

  TEditTranslator& translator = EditTranslatorDialog();
  CStringList merged, defaults;
  // Reads the options dialog's own model, so this has to stay after options.Fill(d).
  options.Model.SectionData(0, merged, defaults);
  // Fill receives the address of this list, so it is a named local that lives until main returns.
  const CTextList defs = defaults.ToVector();
  translator.Fill("Assembler", merged.ToVector(), &defs, false);
  Save(&translator, "translator");
  translator.hide();

  TCommandLine& picker = CommandLineDialog();
  // The descriptions and the macro names pair up by position: the first text describes
  // RelSourceFileName, the third ExeRelative.
  picker.Fill("$ExeRelative(asmcmd) -E- $RelSourceFileName",
              {"The source file, relative", "The output file", "A program beside Tarlin"},
              {"RelSourceFileName", "RelTargetFileName", "ExeRelative"});
  Save(&picker, "command_line");
  picker.hide();

  TExportHEX& hex = ExportHEXDialog();
  hex.Fill("counter8051.hex", {"0 : 2", "48 : 63"});
  Save(&hex, "export_hex");
  return 0;
}
