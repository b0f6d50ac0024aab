// Pictures of the debugger's dialogs (breakpoint list, breakpoint editor, condition builder,
// value entry, options), each filled as a debugging session of the 8051 counter would fill
// it, saved as <folder>/<name>.png and again as <folder>/<name>_en.png in English.
#include <QApplication>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/flatstartup.h"
#include "core/components/language.h"
#include "core/langtexts.h"
#include "debugger/dialogs/dialogs.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;
using core::AppContext;
using core::ArrayValueToString;
using core::CCompareType;
using core::CConfiguration;
using core::CDefaultLanguageTexts;
using core::CValueFormat;
using core::CVariableType;
using core::SetLanguageTexts;

namespace {

QString Folder;
// Counted up by Save and turned into the exit code at the end of main.
int Failures = 0;

// Shows the widget, saves its picture and hides it again, so the same dialog can be filled anew
// and saved under another name. The first round of events delivers the show and layout work, the
// repaint and second round bring the contents up to date before grab.
void Save(QWidget* w, const std::string& name) {
  w->show();
  QApplication::processEvents();
  w->repaint();
  QApplication::processEvents();
  const QString file = Folder + "/" + QString::fromStdString(name) + ".png";
  const bool ok = w->grab().save(file);
  std::printf("%s %s\n", ok ? "saved" : "could not save", file.toLocal8Bit().constData());
  if (!ok) ++Failures;
  w->hide();
}

// Stands in for a real processor: it ignores its arguments and returns the same names for
// whichever one is asked for. main installs it before a dialog is made.
CDialogProcessor Counter(CProcessor*, std::uint32_t, std::uint32_t) {
  CDialogProcessor p;
  p.Name = "cpu";
  p.Sources = {"counter8051.asm", "delay8051.asm"};
  p.Variables = {"count", "counter", "delay_steps", "flags", "start"};
  p.Resources = {"Pin.P1",      "Memory.Code", "Memory.Data", "Register.A", "Register.B", "Register.R6",
                 "Register.R7", "Register.SP", "Register.PC", "Flag.C",     "Bit.[P1.0]"};
  // Answers with first address, number of cells and bits per cell, and accepts any name.
  // "Memory.Data" gives 96 cells from 0x20, that is 0x20 to 0x7F, of 8 bits; "Flag.C" gives one
  // cell of 1 bit; "Register.PC" one of 16 bits.
  p.ResourceInfo = [](const std::string& q, unsigned& base, unsigned& count, unsigned& width) {
    base = q == "Memory.Data" ? 0x20 : 0;
    count = q == "Memory.Data" ? 96 : q == "Memory.Code" ? 4096 : 1;
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    width = q.rfind("Flag.", 0) == 0 || q.rfind("Bit.", 0) == 0 ? 1 : q == "Register.PC" ? 16 : 8;
    return true;
  };
  return p;
}

CLineBreakEdit Row(int line, const std::string& condition, int pass, int action, const std::string& text, int state) {
  CLineBreakEdit r;
  r.File = "counter8051.asm";
  r.Line = line;
  r.Condition = condition;
  r.PassCount = pass;
  r.Action = action;
  r.ActionText = text;
  r.State = state;
  return r;
}

// Fills and saves each dialog once; the suffix keeps the pictures of the two languages apart. Each
// dialog lives in its own block and is built anew on every call, so none made under the first
// language is reused under the second.
void ShowAll(const std::string& suffix) {
  // The conditions and values are produced by the debugger's own functions and not typed in, so
  // the dialogs receive text in the form those functions write.
  const std::string r7 = ConditionToString("cpu", "R7", "Register", 0, 0, 0, 7, CVariableType::vtUnsigned,
                                           CCompareType::ctEqual, 2, nullptr);
  const std::string above = ConditionToString("cpu", "R7", "Register", 0, 0, 0, 7, CVariableType::vtSigned,
                                              CCompareType::ctGreater, 9, nullptr);
  const std::string set =
      ArrayValueToString("cpu", "R7", "Register", "0", "0", "0", "7", "20", "1", CValueFormat::vfDec, nullptr);
  // Cells 40 to 47 lie within the range of 32 to 127 that Counter reports for "Memory.Data".
  const std::string data = ConditionToString("cpu", "Data", "Memory", 40, 0, 47, 7, CVariableType::vtSigned,
                                             CCompareType::ctGreaterEqual, 100, nullptr);
  // Cells 32 to 35 hold four bytes, filled here as two words of four hex digits each.
  const std::string words =
      ArrayValueToString("cpu", "Data", "Memory", "32", "0", "35", "7", "1234 5600", "2", CValueFormat::vfHex, nullptr);
  {
    TBreaksEdit f;
    f.Setup(nullptr,
            {Row(11, "", 0, baStop, "", bsActive), Row(10, r7, 0, baSet, set, bsActive),
             Row(11, above, 1, baStop, "", bsActive), Row(8, "count >= 5", 3, baUpdate, "", bsDisabled),
             Row(12, "", 0, baVerify, "flags == 0", bsInvalid)},
            true);
    Save(&f, "breakslist" + suffix);
  }
  {
    TSourceBreakEdit f;
    f.Setup(nullptr, "counter8051.asm", 10, r7, 2, baSet, set, bsActive, true);
    Save(&f, "breakeditor" + suffix);
    // The second Setup works on the dialog already used, so it has to replace all that the first
    // one filled in.
    f.Setup(nullptr, "counter8051.asm", 12, "", 0, baVerify, "", bsInvalid, false);
    Save(&f, "breakeditor_invalid" + suffix);
  }
  {
    TBuildCondition f;
    f.Setup(nullptr, data);
    Save(&f, "condition_manual" + suffix);
    // A plain expression over a name from the Variables of Counter, in contrast to the generated
    // text above.
    f.Setup(nullptr, "counter != 3");
    Save(&f, "condition_file" + suffix);
  }
  {
    TEnterValue f;
    f.Setup(nullptr, words);
    Save(&f, "value_manual" + suffix);
    f.Setup(nullptr, "counter bin: 10100000");
    Save(&f, "value_file" + suffix);
  }
  {
    TDebugOptions f;
    CDebugOptionsValues v;
    v.AnimateDelay = 1000;
    v.AnimatePass = 1;
    v.OpenSources = true;
    v.OpenOnlyCurrent = true;
    v.HasTracer = true;
    v.SkipStartUp = true;
    f.Setup(v);
    Save(&f, "options" + suffix);
    // Only these two fields change; the others keep the values of the first picture.
    v.HasTracer = false;
    v.OpenSources = false;
    f.Setup(v);
    Save(&f, "options_noprocessor" + suffix);
  }
}

// The state and action names as the environment's language tables give them.
struct CTexts : CDefaultLanguageTexts {
  // Texts line up by position in both languages, and position 0 is an empty entry in each list. A
  // new text has to go to the same place in all of them.
  explicit CTexts(bool english) {
    States = english ? std::vector<std::string>{"", "Active", "Disabled", "Invalid"}
                     : std::vector<std::string>{"", "Активна", "Запрещена", "Неверна"};
    Actions = english
                  ? std::vector<std::string>{"", "stop", "update", "set", "check", "error", "ok"}
                  : std::vector<std::string>{"", "остановить", "обновить", "установить", "проверить", "ошибка", "ok"};
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: debugdialogsshow <folder>\n");
    return 2;
  }
  CApplication app(argc, argv);
  FlatStartup();
  Folder = QString::fromLocal8Bit(argv[1]);
  SetDialogProcessorMaker(Counter);
  // SetLanguageTexts receives only addresses, so both objects live in main and the setting is
  // cleared before they go.
  const CTexts russian(false), english(true);
  SetLanguageTexts(&russian);
  ShowAll("");
  SetLanguageTexts(&english);
  CConfiguration language;
  // The language object is filled after it is made current, and DoChange comes once its text is
  // complete, ahead of the second round of pictures.
  AppContext().GlobalLanguage = &language;
  std::ifstream file(ENGLISH_SCRIPT);
  std::stringstream text;
  text << file.rdbuf();
  language.List()->SetText(text.str());
  language.DoChange();
  ShowAll("_en");
  // Both settings point to locals of main and are taken back before those locals are destroyed.
  AppContext().GlobalLanguage = nullptr;
  SetLanguageTexts(nullptr);
  FlatShutdown();
  return Failures ? 1 : 0;
}
