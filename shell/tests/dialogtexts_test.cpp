// The dialogs of the views, of the projects and of the tester in both languages: once a language file is
// loaded, no text of theirs is left in the other language (each text has its entry).
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/dialogs/dialogsupport.h"
#include "core/paths.h"
#include "project/dialogs/projectdialogs.h"
#include "project/tester/windows/testedit.h"
#include "shell/mainform.h"
#include "shell/tests/shellenv.h"
#include "views/viewdialogs.h"

using controls::CFileDialogTexts;
using core::AppContext;

namespace {

using namespace shelltest;

// Every user-visible text of a dialog, each with where it sits.
std::vector<std::pair<std::string, QString>> Texts(QWidget* form) {
  std::vector<std::pair<std::string, QString>> texts;
  // Empty texts are left out, so a text that appears or vanishes with a language changes the
  // length of the list.
  auto add = [&texts](const QObject* o, const char* what, const QString& text) {
    if (!text.isEmpty()) texts.emplace_back(o->objectName().toStdString() + "." + what, text);
  };
  // The kinds are gathered in a fixed order. Two lists taken from the same dialog therefore match
  // position by position, which the comparison at the end of the test relies on.
  add(form, "windowTitle", form->windowTitle());
  for (QLabel* l : form->findChildren<QLabel*>()) add(l, "text", l->text());
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) add(b, "text", b->text());
  for (QGroupBox* g : form->findChildren<QGroupBox*>()) add(g, "title", g->title());
  // The tab titles belong to the tab widget, not to the pages, so they are read by index and
  // listed under the page's object name.
  for (QTabWidget* t : form->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) add(t->widget(i), "tab", t->tabText(i));
  for (QComboBox* c : form->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) add(c, "item", c->itemText(i));
  for (QTreeWidget* t : form->findChildren<QTreeWidget*>())
    for (int i = 0; i < t->columnCount(); ++i) add(t, "column", t->headerItem()->text(i));
  // The title and filter of a file dialog are held by a child object, not by a widget, so the
  // loops above do not find them.
  for (CFileDialogTexts* f : form->findChildren<CFileDialogTexts*>()) {
    add(f, "Title", f->GetTitle());
    add(f, "Filter", f->GetFilter());
  }
  return texts;
}

bool IsCyrillic(const QString& text) {
  // One letter from the Unicode block 0x400 to 0x4FF is enough, so a mixed text such as "Порт A"
  // counts: its first letter is 0x41F. An empty text does not.
  for (QChar c : text)
    if (c.unicode() >= 0x400 && c.unicode() <= 0x4FF) return true;
  return false;
}

struct CDialogCase {
  const char* Name;
  // Makes a new dialog at each call; the caller owns it and must delete it.
  std::function<QWidget*()> Make;
};

const std::vector<CDialogCase>& Dialogs() {
  // The table is built once, but it holds functions and not dialogs. Each dialog is thus made
  // inside the test, after the language is loaded and the fixture has set ExePath.
  static const std::vector<CDialogCase> dialogs = {
      {"TSelectBits", [] { return new TSelectBits; }},
      {"TSelectPins", [] { return new TSelectPins; }},
      {"TSelectRegs", [] { return new TSelectRegs; }},
      {"TEditName", [] { return new TEditName; }},
      {"TMemoryProperties", [] { return new TMemoryProperties; }},
      {"TStatsProperties", [] { return new TStatsProperties; }},
      {"TWatchProperties", [] { return new TWatchProperties; }},
      {"TCustomProperties", [] { return new TCustomProperties; }},
      {"TSelectVars", [] { return new TSelectVars; }},
      {"TEditVar", [] { return new TEditVar; }},
      {"TSelectVar", [] { return new TSelectVar; }},
      {"TCommandLine", [] { return new TCommandLine; }},
      {"TEditTranslator", [] { return new TEditTranslator; }},
      {"TProjectOptions", [] { return new TProjectOptions; }},
      {"TExportHEX", [] { return new TExportHEX; }},
      {"TTestsEdit", [] { return new TTestsEdit(AppContext()); }},
      {"TTestEdit", [] { return new TTestEdit; }},
  };
  return dialogs;
}

class DialogTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context outlives the test, so its path is saved before it is overwritten. The new path
    // has to be in place before the main form is constructed.
    SavedExe = AppContext().ExePath;
    AppContext().ExePath = ProgramFolder();
    Form = std::make_unique<TMainForm>(ProgramContexts());
  }
  void TearDown() override {
    // The form goes first, so that it is never alive with the restored path.
    Form.reset();
    AppContext().ExePath = SavedExe;
  }
  std::unique_ptr<TMainForm> Form;
  std::string SavedExe;
};

// Each dialog made under one language and switched to the other: every text follows.
TEST_F(DialogTextsTest, EveryTextFollowsTheLanguage) {
  for (const CDialogCase& c : Dialogs()) {
    SCOPED_TRACE(c.Name);
    // Loaded before the dialog is made, so each dialog starts out in English.
    Form->LoadLanguage("English");
    std::unique_ptr<QWidget> dialog(c.Make());
    auto texts = Texts(dialog.get());
    // Without this an empty list would pass the loop below with nothing checked.
    ASSERT_FALSE(texts.empty());
    for (const auto& [where, text] : texts) EXPECT_FALSE(IsCyrillic(text)) << where << " = " << text.toStdString();

    Form->LoadLanguage("Russian");
    bool russian = false;
    // One Cyrillic text in the dialog is enough here, so texts that read the same in both
    // languages do not fail the test.
    for (const auto& [where, text] : Texts(dialog.get())) russian = russian || IsCyrillic(text);
    EXPECT_TRUE(russian);
    Form->LoadLanguage("English");
    const auto back = Texts(dialog.get());
    // Stops the test on a different length, since the loop below uses one index for both lists.
    ASSERT_EQ(back.size(), texts.size());
    // After the round trip each text must equal the one first collected, so a text stuck in
    // Russian is reported with its object name.
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].second, texts[i].second) << back[i].first;
  }
}

}  // namespace
