/*
 * Plays the user of the packet testing dialog without a screen: the tests set fields and click
 * buttons, then compare the resulting settings, fields and files. Lambdas installed as dialog
 * driver, folder picker and file picker give the answers a person would give. The fixture points
 * the start folder at a fresh temporary one, so relative names resolve there, and takes the hooks
 * away afterwards. Tests that use PacketTestingWindow call Fill first, so they do not depend on
 * what the fields held before.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/components/language.h"

#include "controls/dialogs/dialogsupport.h"
#include "gui/messageboxes.h"
#include "project/tester/windows/packettesting.h"

using controls::CQtFileDialog;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using controls::SetFolderPicker;
using core::AppContext;
using core::CConfiguration;
using core::SetStartPath;

using gui::SetJobMode;

namespace fs = std::filesystem;

namespace {
// Qt keeps references to argc and argv for the life of the application, hence the statics. The
// last argument of setenv is 0, so a platform already chosen in the environment wins. An
// application that exists already is reused, since a process may have only one.
void PacketApp() {
  static int argc = 1;
  static char name[] = "tester_windows_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class PacketTestingDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    PacketApp();
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/pktwin_XXXXXX";
    Dir = mkdtemp(name);
    SetStartPath(Dir.string());
  }
  // The hooks outlive a test, and their lambdas refer to its local variables; left installed, they
  // would be called with dangling references.
  void TearDown() override {
    SetDialogDriver({});
    SetFilePicker({});
    SetFolderPicker({});
    SetJobMode(false);
    fs::remove_all(Dir);
  }
  fs::path Dir;
};

// The two folders and the three numbers all differ, so fields that were swapped on the way through
// the dialog would show up.
const CPacketSettings kSettings = {"src/*.asm", "work", "res", "packet.txt", false, 60, 10, 2};
}  // namespace

// OK writes the fields back; Cancel leaves the settings as they were; the up-down fields
// keep to their ranges.
TEST_F(PacketTestingDialog, OkWritesTheFieldsBackAndCancelChangesNothing) {
  CPacketSettings settings = kSettings;
  SetDialogDriver([](QDialog* dialog) {
    auto& d = *static_cast<TPacketTesting*>(dialog);
    EXPECT_EQ(d.Edit1->text(), "src/*.asm");
    EXPECT_EQ(d.SpinEdit3->value(), 2);
    d.Edit2->setText("tmp");
    d.CheckBox1->setChecked(true);
    // The spin boxes clamp what they are given: 40000 becomes 32767, -5 becomes 0, and 0 passes
    // become 1.
    d.SpinEdit1->setValue(40000);
    d.SpinEdit2->setValue(-5);
    d.SpinEdit3->setValue(0);
    d.Button1->click();
  });
  ASSERT_TRUE(PacketTestingExecute(AppContext(), settings));
  EXPECT_EQ(settings.TempDir, "tmp");
  EXPECT_TRUE(settings.AppendReport);
  EXPECT_EQ(settings.CompileDelay, 32767);
  EXPECT_EQ(settings.ExecuteDelay, 0);
  EXPECT_EQ(settings.PassCount, 1);
  EXPECT_EQ(settings.FilesMask, "src/*.asm");

  const CPacketSettings before = settings;
  SetDialogDriver([](QDialog* dialog) {
    auto& d = *static_cast<TPacketTesting*>(dialog);
    d.Edit1->setText("other/*.a51");
    d.Button2->click();
  });
  EXPECT_FALSE(PacketTestingExecute(AppContext(), settings));
  // Comparing the written text covers the settings in one step, not just the field edited before
  // Cancel.
  EXPECT_EQ(WritePacketSettings(settings), WritePacketSettings(before));

  // Unattended, the dialog is never shown and answers Cancel.
  SetJobMode(true);
  SetDialogDriver([](QDialog*) { ADD_FAILURE() << "shown in job mode"; });
  EXPECT_FALSE(PacketTestingExecute(AppContext(), settings));
}

// The folder buttons offer the field's folder and show the choice relative to the start
// folder; the mask keeps its file pattern; the report file is chosen the same way.
TEST_F(PacketTestingDialog, FolderAndFileButtons) {
  TPacketTesting& d = PacketTestingWindow(AppContext());
  d.Fill(kSettings);
  std::string offered;
  SetFolderPicker([&](const std::string&, std::string& folder) {
    offered = folder;
    folder = (Dir / "programs" / "lab1").string();
    return true;
  });
  d.Button3->click();
  EXPECT_EQ(offered, (Dir / "src").string());
  EXPECT_EQ(d.Edit1->text(), "programs/lab1/*.asm");
  d.Button5->click();
  EXPECT_EQ(offered, (Dir / "res").string());
  EXPECT_EQ(d.Edit3->text(), "programs/lab1");
  // A picker that returns false stands for Cancel, and the field must keep "work".
  SetFolderPicker([](const std::string&, std::string&) { return false; });
  d.Button4->click();
  EXPECT_EQ(d.Edit2->text(), "work");

  std::string title;
  SetFilePicker([&](CQtFileDialog& dialog) {
    title = dialog.Title;
    dialog.FileName = (Dir / "reports" / "all.txt").string();
    return true;
  });
  d.Button6->click();
  EXPECT_EQ(title, "Выбор файла с отчетом");
  EXPECT_EQ(d.Edit4->text(), "reports/all.txt");
}

// "Сохранить..." writes the dialog's fields as a settings file and "Загрузить..." reads
// them back into it; a damaged file is reported and changes no field.
TEST_F(PacketTestingDialog, SettingsFileThroughTheDialog) {
  TPacketTesting& d = PacketTestingWindow(AppContext());
  d.Fill(kSettings);
  d.Edit3->setText("results");
  d.SpinEdit2->setValue(7);
  // The picker reads this variable by reference, so assigning to it later redirects the next
  // click. The name has no extension here, to show that "lab" is saved as "lab.pkt".
  std::string chosen = (Dir / "lab").string(), defaultExt;
  SetFilePicker([&](CQtFileDialog& dialog) {
    defaultExt = dialog.DefaultExt;
    dialog.FileName = chosen;
    return true;
  });
  d.Button7->click();
  EXPECT_EQ(defaultExt, "pkt");
  ASSERT_TRUE(fs::exists(Dir / "lab.pkt"));
  std::ifstream in(Dir / "lab.pkt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("ResultDir = results\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ExecuteDelay = 7\r\n"), std::string::npos) << text;

  // Emptying the fields first means that the values checked below can only have come from the
  // file.
  d.Fill({});
  EXPECT_EQ(d.Edit3->text(), "");
  chosen = (Dir / "lab.pkt").string();
  d.Button8->click();
  EXPECT_EQ(d.Edit1->text(), "src/*.asm");
  EXPECT_EQ(d.Edit3->text(), "results");
  EXPECT_EQ(d.SpinEdit2->value(), 7);
  EXPECT_EQ(d.SpinEdit3->value(), 2);

  // The first line is a valid setting and only the second is unknown. The result folder staying
  // "results" shows that nothing is applied from a file that is refused later on.
  std::ofstream(Dir / "bad.pkt") << "ResultDir = elsewhere\nSpeed = 3\n";
  chosen = (Dir / "bad.pkt").string();
  SetJobMode(true);  // the message box is answered and logged
  d.Button8->click();
  EXPECT_EQ(d.Edit3->text(), "results");
}

// The language blocks give the dialog's captions and the texts of its file dialogs.
TEST_F(PacketTestingDialog, LanguageBlocksGiveEveryText) {
  struct {
    const char* script;
    const char* title;
    const char* save;
    const char* passes;
  } cases[] = {{"/English.Lng.txt", "Packet testing", "Save the packet testing settings", "Passes"},
               {"/Russian.Lng.txt", "Пакетное тестирование", "Сохранение настройки пакетного тестирования",
                "Количество проходов"}};
  for (const auto& c : cases) {
    CConfiguration language;
    CConfiguration* saved = AppContext().GlobalLanguage;
    AppContext().GlobalLanguage = &language;
    {
      // The dialog is built while the language is still empty, so the English texts can reach it
      // only through DoChange. The inner block destroys it before the previous language is put
      // back.
      TPacketTesting d(AppContext());
      std::ifstream file(std::string(LANGUAGE_SCRIPTS) + c.script);
      std::stringstream text;
      text << file.rdbuf();
      ASSERT_FALSE(text.str().empty());
      language.List()->SetText(text.str());
      language.DoChange();
      EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title));
      EXPECT_EQ(d.SaveCaption, QString::fromUtf8(c.save));
      EXPECT_EQ(d.Label9->text(), QString::fromUtf8(c.passes));
      EXPECT_TRUE(d.SettingsFilter.endsWith("|*.pkt"));
    }
    AppContext().GlobalLanguage = saved;
  }
}
