#include <gtest/gtest.h>

#include <memory>

#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "core/components/tests/testcomponents.h"
#include "core/components/tests/testui.h"
#include "core/stdstream.h"
#include "platform/runfiles.h"

using core::AppContext;
using core::CConfiguration;
using core::CStringList;
using core::CTextList;
using core::EReadError;
using core::FindComponent;
using core::LoadFromFile;
using core::SafeWriteComponentResFile;

namespace {

struct CLanguageFixture : ::testing::Test {
  CLanguageFixture() { AppContext().GlobalLanguage = &language; }
  ~CLanguageFixture() override { AppContext().GlobalLanguage = nullptr; }

  void SetScript(const CTextList& lines) {
    CStringList list;
    list.AddStrings(lines);
    language.SetList(&list);
  }
  // A language file holding the script.
  std::string WriteLanguage(const std::string& name, const CTextList& lines) {
    CConfiguration holder;
    holder.List()->AddStrings(lines);
    const std::string file = dir.File(name);
    SafeWriteComponentResFile(file, &holder, CConfiguration::FileSignature, 0, nullptr);
    return file;
  }
  // A form with a label and a button on a panel, registered as forms are.
  std::unique_ptr<CTestForm> MakeForm() {
    auto form = std::make_unique<CTestForm>();
    auto* label = new CTestItem(form.get());
    label->setObjectName("Label1");
    auto* panel = new CTestItem(form.get());
    panel->setObjectName("Panel1");
    auto* button = new CTestButton(panel);
    button->setObjectName("Button1");
    return form;
  }
  static CTestItem* Item(QObject* form, const char* name) {
    return qobject_cast<CTestItem*>(FindComponent(form, name));
  }

  CTestUI ui;
  CTempFolder dir;
  CConfiguration language;
};

const CTextList English = {
    "[First]",
    "CTestForm {",
    "  Caption = 'Main window'",
    "  Button1 {",
    "    Caption = 'Go'",
    "}",
    "  Label1.Caption <=> ('on', 'off')",
    "}",
};

// A module's language file lies in the module's folder: an unknown folder or a name that leaves it
// names no file (an unknown folder is not the root folder).
TEST(LanguageFilePath, NamesOnlyAFileInTheKnownFolder) {
  struct {
    const char *folder, *language, *file;
  } const cases[] = {
      {"/opt/t/Devices", "Russian", "/opt/t/Devices/Russian.Lng"},
      {"/opt/t/Devices/", "Russian", "/opt/t/Devices/Russian.Lng"},
      {"/", "English", "/English.Lng"},
      {"", "Russian", ""},
      {"/opt/t", "", ""},
      {"/opt/t", ".", ""},
      {"/opt/t", "..", ""},
      {"/opt/t", "../Languages/Russian", ""},
      {"/opt/t", "/etc/Russian", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::LanguageFilePath(c.folder, c.language), c.file)
        << "\"" << c.folder << "\" \"" << c.language << "\"";
}

TEST_F(CLanguageFixture, ScriptAppliedThenSecondLanguageReplacesWords) {
  SetScript(English);
  auto form = MakeForm();
  // Registration happens in the constructor, before the children exist; registering the
  // finished form again is what the form classes do at the end of their constructor.
  language.UnRegister(form.get());
  language.Register(form.get(), "CTestForm");
  EXPECT_EQ(form->Caption, "Main window");
  EXPECT_EQ(Item(form.get(), "Button1")->Caption, "Go");
  // The program composes a text with this language's word.
  Item(form.get(), "Label1")->Caption = "Power on, fan off";

  const std::string german = WriteLanguage("German.Lng", {
                                                             "[First]",
                                                             "CTestForm {",
                                                             "  Caption = 'Hauptfenster'",
                                                             "  Button1 {",
                                                             "    Caption = 'Los'",
                                                             "}",
                                                             "  Label1.Caption <=> ('an', 'aus')",
                                                             "}",
                                                         });
  EXPECT_TRUE(language.LoadFromFile(german, true));
  EXPECT_TRUE(language.IsLoaded());
  EXPECT_EQ(form->Caption, "Hauptfenster");
  EXPECT_EQ(Item(form.get(), "Button1")->Caption, "Los");
  EXPECT_EQ(Item(form.get(), "Label1")->Caption, "Power an, fan aus");

  // A third language whose list has another length stops the block at that line.
  Item(form.get(), "Label1")->Tag = 0;
  // Replacement lines are paired by their place in the block.
  const std::string odd = WriteLanguage("Odd.Lng", {
                                                       "[First]",
                                                       "CTestForm {",
                                                       "  Caption = 'Hauptfenster'",
                                                       "  Button1 {",
                                                       "    Caption = 'Los'",
                                                       "}",
                                                       "  Label1.Caption <=> ('one')",
                                                       "  Label1.Tag = 3",
                                                       "}",
                                                   });
  EXPECT_TRUE(language.LoadFromFile(odd, true));
  EXPECT_EQ(Item(form.get(), "Label1")->Caption, "Power an, fan aus");
  EXPECT_EQ(Item(form.get(), "Label1")->Tag, 0);
}

TEST_F(CLanguageFixture, FileOfAnotherKindIsRefusedWhole) {
  SetScript(English);
  auto form = MakeForm();
  const std::string file = dir.File("desktop.TKD");
  SafeWriteComponentResFile(file, form.get(), CConfiguration::FileSignature, 0, nullptr);
  EXPECT_THROW(language.LoadFromFile(file, true), EReadError);
  EXPECT_EQ(language.List()->ToVector(), English);
  EXPECT_TRUE(language.children().isEmpty());
  // The script still reacts to changes afterwards.
  auto later = MakeForm();
  language.Register(later.get(), "CTestForm");
  EXPECT_EQ(later->Caption, "Main window");
}

TEST_F(CLanguageFixture, LanguageAppliedLaterWhenNotAtOnce) {
  auto form = MakeForm();
  language.Register(form.get(), "CTestForm");
  const std::string file = WriteLanguage("Later.Lng", English);
  EXPECT_TRUE(language.LoadFromFile(file, false));
  EXPECT_TRUE(form->Caption.isEmpty());
  // A form registering now gets the new script.
  auto second = MakeForm();
  language.Register(second.get(), "CTestForm");
  EXPECT_EQ(second->Caption, "Main window");
}

TEST_F(CLanguageFixture, BlocksFirstOrderingUnclosedAndMissing) {
  SetScript({
      "CTestButton {",
      "  Reset()",
      "}",
      "[Read, First]",
      "CTestItem {",
      "  Reset()",
      "}",
      "[]",
      "CTestForm {",
      "  Caption = 'never'",
  });
  int end, options;
  EXPECT_EQ(language.GetRange("CTestItem", end, options), 4);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(options, CConfiguration::optRead | CConfiguration::optFirst);
  EXPECT_EQ(language.GetRange("CTestForm", end, options), 8);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(language.GetRange("CNone", end, options), -1);

  CTestButton button;  // registers as CTestButton
  CTestItem item;      // registers as CTestItem
  CTestForm form;      // unclosed block: never applied
  EXPECT_EQ(button.Resets, 1);
  EXPECT_EQ(item.Resets, 1);
  EXPECT_TRUE(form.Caption.isEmpty());
  // A class without a block is registered without change.
  CTestItem plain(nullptr, "CNoBlock");
  EXPECT_EQ(plain.Resets, 0);

  // When the script changes, the First block's objects come first.
  CTestItem::ResetLog().clear();
  language.List()->Add("");
  ASSERT_EQ(CTestItem::ResetLog().size(), 2u);
  EXPECT_EQ(CTestItem::ResetLog()[0], &item);
  EXPECT_EQ(CTestItem::ResetLog()[1], &button);
}

TEST_F(CLanguageFixture, ControlsLoadedWithTheirFormAreConfiguredAfterTheFile) {
  SetScript({
      "CTestButton {",
      "  Caption = 'scripted'",
      "}",
  });
  // A form file whose button carries its own caption.
  std::string file;
  {
    AppContext().GlobalLanguage = nullptr;
    auto form = MakeForm();
    Item(form.get(), "Button1")->Caption = "streamed";
    file = dir.File("form.frm");
    SafeWriteComponentResFile(file, form.get(), 4, 0, nullptr);
    AppContext().GlobalLanguage = &language;
  }
  CTestForm target;
  QObject* root = &target;
  LoadFromFile(file, root, 4, 0, nullptr);
  auto* button = Item(&target, "Button1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Caption, "scripted");
  EXPECT_EQ(language.LoadingComponent(), nullptr);

  // A failed load drops the deferred registrations.
  const std::string broken = dir.File("broken.frm");
  ASSERT_TRUE(WriteReplacingFile(broken, "not a container"));
  CTestForm other;
  QObject* otherRoot = &other;
  EXPECT_THROW(LoadFromFile(broken, otherRoot, 4, 0, nullptr), EReadError);
  EXPECT_EQ(language.LoadingComponent(), nullptr);
}

TEST_F(CLanguageFixture, ScriptChangingItselfDoesNotRecurse) {
  CTestItem item(nullptr, "CSelf");
  item.setObjectName("Self");
  auto* inner = new CConfiguration(&item);
  inner->setObjectName("Inner");
  AppContext().GlobalLanguage = inner;
  CStringList script;
  script.AddStrings(CTextList{"CSelf {", "  Inner.List.Strings = ('CSelf {', '  Tag = 1', '}')", "  Tag = 2", "}"});
  inner->SetList(&script);
  inner->Register(&item, "CSelf");
  EXPECT_EQ(item.Tag, 2);  // the block ran to its end as it stood
  EXPECT_EQ(inner->List()->Count(), 3);
  inner->List()->Add("");  // the script written by the first pass now applies
  EXPECT_EQ(item.Tag, 1);
  AppContext().GlobalLanguage = &language;
}

TEST_F(CLanguageFixture, LastObjectOfAClassTakesItsCacheAlong) {
  SetScript(English);
  const int before = language.SectionCount();
  {
    auto form = MakeForm();
    EXPECT_EQ(language.SectionCount(), before + 3);  // form, item, button
  }
  EXPECT_EQ(language.SectionCount(), before);
  // Objects destroyed without unregistering are dropped too.
  auto* stray = new QObject;
  language.Register(stray, "CStray");
  EXPECT_EQ(language.SectionCount(), before + 1);
  delete stray;
  EXPECT_EQ(language.SectionCount(), before);
}

}  // namespace
