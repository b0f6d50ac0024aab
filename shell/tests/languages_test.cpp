// Every window, dialog and box a user can reach, opened as tools/dev/screens opens them, in
// each language: with the English interface no text holds a Cyrillic letter; with the Russian
// one no text is still its English entry.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/forms.h"
#include "controls/numsystems.h"
#include "gui/messageboxes.h"
#include "schematic/view/schemeview.h"
#include "shell/langtables.h"
#include "shell/splash.h"
#include "shell/systemobject.h"
#include "shell/tests/formfixture.h"
#include "toolsetup/forms.h"
#include "views/cellviews.h"
#include "views/deviceview.h"
#include "views/memviews.h"
#include "views/editor/srcview.h"
#include "views/frame/statusbar.h"

using controls::CForm;
using controls::CNumSystems;
using controls::LoadErrorExecute;
using controls::NumSystemsPropertiesExecute;
using controls::SetDialogDriver;
using controls::SetEditorExecute;
using core::CAppContext;
using core::CStringList;

using gui::SetBoxDriver;
using gui::SetJobMode;

namespace {

using namespace shelltest;

// Where each text sits ("dialog DebugOptions/TDebugOptions/PageControl1/Label3.text") and the text.
using CTexts = std::map<std::string, QString>;

class CTextWalk {
 public:
  CTexts Texts;

  // Every text of a window that a user can see, or reach through its tabs and menus.
  void Window(const std::string& tag, QWidget* root) {
    std::string key = tag + "/" + root->metaObject()->className();
    for (int n = 2; Seen.count(key); ++n) key = tag + "/" + root->metaObject()->className() + "#" + std::to_string(n);
    Seen.insert(key);
    Add(key + ".windowTitle", root->windowTitle());
    Widget(root, key);
    // Popup menus are hidden until asked for: they are read from their owners.
    for (QMenu* menu : root->findChildren<QMenu*>())
      if (!qobject_cast<QMenuBar*>(menu->parentWidget()))
        Actions(menu, key + "/" + (menu->parent() ? Segment(menu->parent()) + "/" : "") + Segment(menu));
  }

 private:
  std::set<std::string> Seen;
  std::set<const QMenu*> Menus;

  void Add(const std::string& key, QString text) {
    text = text.trimmed();
    // A copy of its own: a library's literal texts go when the library is unloaded.
    if (!text.isEmpty()) Texts[key] = QString(text.constData(), text.size());
  }

  static std::string Segment(const QObject* o) {
    if (!o->objectName().isEmpty()) return o->objectName().toStdString();
    int index = 0;
    if (const QObject* parent = o->parent())
      for (const QObject* sibling : parent->children()) {
        if (sibling == o) break;
        if (sibling->metaObject() == o->metaObject()) ++index;
      }
    return std::string(o->metaObject()->className()) + "#" + std::to_string(index);
  }

  void Actions(const QWidget* owner, const std::string& key) {
    if (auto* menu = qobject_cast<const QMenu*>(owner)) {
      if (Menus.count(menu)) return;
      Menus.insert(menu);
    }
    int i = 0;
    for (QAction* a : owner->actions()) {
      const std::string at = key + "/" + (a->objectName().isEmpty() ? "action#" + std::to_string(i) : Segment(a));
      ++i;
      if (!a->isVisible() || a->isSeparator()) continue;
      Add(at + ".text", QString(a->text()).remove('&'));
      if (a->toolTip() != QString(a->text()).remove('&')) Add(at + ".toolTip", a->toolTip());
      Add(at + ".statusTip", a->statusTip());
      if (a->menu()) Actions(a->menu(), at);
    }
  }

  void Widget(QWidget* w, const std::string& key) {
    Add(key + ".toolTip", w->toolTip());
    if (auto* l = qobject_cast<QLabel*>(w)) Add(key + ".text", l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) Add(key + ".text", QString(b->text()).remove('&'));
    if (auto* g = qobject_cast<QGroupBox*>(w)) Add(key + ".title", g->title());
    if (auto* e = qobject_cast<QLineEdit*>(w)) Add(key + ".placeholder", e->placeholderText());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w); e && e->isReadOnly()) Add(key + ".text", e->toPlainText());
    if (auto* s = qobject_cast<QStatusBar*>(w)) Add(key + ".message", s->currentMessage());
    if (auto* s = qobject_cast<CStatusBar*>(w)) Add(key + ".status", QString::fromStdString(s->Text()));
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) {
        Add(key + ".tab" + std::to_string(i), QString(t->tabText(i)).remove('&'));
        Add(key + ".tabToolTip" + std::to_string(i), t->tabToolTip(i));
      }
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) Add(key + ".item" + std::to_string(i), c->itemText(i));
    if (auto* l = qobject_cast<QListWidget*>(w))
      for (int i = 0; i < l->count(); ++i) Add(key + ".item" + std::to_string(i), l->item(i)->text());
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      if (!t->isHeaderHidden())
        for (int i = 0; i < t->columnCount(); ++i) Add(key + ".column" + std::to_string(i), t->headerItem()->text(i));
      for (QTreeWidgetItemIterator it(t); *it; ++it)
        for (int i = 0; i < t->columnCount(); ++i)
          Add(key + ".tree/" + (*it)->text(0).toStdString() + "." + std::to_string(i), (*it)->text(i));
    }
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QToolBar*>(w)) Actions(w, key);
    for (QObject* child : w->children()) {
      auto* c = qobject_cast<QWidget*>(child);
      // A hidden control is not read, but the pages of a page control are (behind their tabs);
      // windows of their own are read as such.
      if (!c || c->isWindow() || qobject_cast<QMenu*>(c)) continue;
      if (c->isHidden() && !qobject_cast<QStackedWidget*>(w)) continue;
      Widget(c, key + "/" + Segment(c));
    }
  }
};

bool IsCyrillic(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x400 && c.unicode() <= 0x4FF) return true;
  return false;
}

// The texts that the Russian interface shows as the English one does on purpose. names: the
// names of the desktop's processors and devices, which name their windows too.
bool SameInBothLanguages(const std::string& key, const QString& text, const std::set<QString>& names) {
  // Names of registers, bits and plug-ins, numbers, key names and signs carry no word of a
  // language: a text without a lower-case Latin word is data. File names and paths go first.
  static const QRegularExpression path("[^\\s\"']*(/|\\.[A-Za-z0-9_~])[^\\s\"']*"),
      word("(^|[^A-Za-z0-9_])[A-Za-z]?[a-z]{2,}");
  if (!word.match(QString(text).remove(path)).hasMatch()) return true;
  if (names.count(text)) return true;
  static const std::set<QString> words = {
      "Ok",                  // the dialogs' accept button keeps its name in both languages
      "OK",                  // and so does the boxes' one
      "Tarlin",              // the program
      "English", "Russian",  // the language files, named in the language menu
  };
  if (words.count(text)) return true;
  static const char* const places[] = {
      "toolsetup/",                     // a program of its own, without a language setting
      ".tree/",                         // the index trees: processors, devices, device types, project folders
      "TSelectDesktop/QListWidget",     // desktop files
      "TSelectDesktop/ComboBox1.item",  // language files
      "TMemoryProperties/QListWidget",  // the memories of the processor model
      "TCustomProperties/QListWidget",  // the view types of the device library
      "TProjectOptions/PageControl1/qt_tabwidget_stackedwidget/TabSheet1/ListBox1.item",  // the platform's translators
      "TSelectDev/ListBox1.item",       // the device types of the plain-C library, named by it
      "TSaveLoadDevice/ListBox2.item",  // device windows, named by the user
      "TEditParameters/Table.tree/",    // parameter names and values
      "SelectPlatform/controls::TSelectString/QListWidget",  // the platforms, named by their folders
  };
  // A window opened more than once is numbered ("TEditParameters#2/"): the places hold for each.
  const std::string at = std::regex_replace(key, std::regex("#[0-9]+/"), "/");
  for (const char* place : places)
    if (at.find(place) != std::string::npos) return true;
  return false;
}

class LanguagesTest : public MainFormFixture {
 protected:
  std::set<QString> Names;

  void TearDown() override {
    SetDialogDriver(nullptr);
    SetBoxDriver(nullptr);
    SetJobMode(true);
    MainFormFixture::TearDown();
  }

  void WaitStopped() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->Env.IsRunning(); }, 20000));
  }

  // Opens what the user can open on a desktop, reading each window, dialog and box.
  void OpenEverything(const std::string& desktop, CTextWalk& walk) {
    Open(desktop);
    const std::string at = desktop + "/";
    Form->resize(1000, 680);
    Form->show();
    Form->Env.Build();
    Form->RunCommand("ReLoadMIClick");
    WaitStopped();
    for (const char* view : {"DumpMIClick", "RegisterMIClick", "BitMIClick", "StackMIClick", "PinMIClick",
                             "DisAsmMIClick", "VariablesMIClick", "WatchMIClick", "StatisticsMIClick",
                             "NumSystemsMIClick", "MessagesMIClick", "StatusBarMIClick"})
      if (QAction* a = Form->CommandAction(view); a && !(a->isCheckable() && a->isChecked())) Form->RunCommand(view);
    for (const char* bar : {"MainButtonsMIClick", "DebugButtonsMIClick", "ObjectButtonsMIClick"})
      if (QAction* a = Form->CommandAction(bar); a && !a->isChecked()) Form->RunCommand(bar);
    Form->RunCommand("DevicesListMIClick");
    Form->RunCommand("TarlinDescribeMIClick");
    QApplication::processEvents();
    walk.Window(at + "main", Form.get());
    for (CForm* f : Form->ViewWindows())
      walk.Window(at + "view " + f->objectName().toStdString(), f->parentWidget() ? f->parentWidget() : f);
    if (CForm* help = Form->HelpViewer()) walk.Window(at + "help/", help);

    // The dialogs and boxes: each is read as it opens and closed without a choice.
    SetJobMode(false);
    std::string opened;
    SetDialogDriver([&walk, &opened](QDialog* d) {
      walk.Window(opened, d);
      // A device's own settings dialog belongs to its library, which runs it modally itself:
      // it is read as it opens and closed.
      if (auto* change = d->findChild<QPushButton*>("Button1");
          d->inherits("TDeviceProperties") && change && change->isEnabled()) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          if (auto* own = qobject_cast<QDialog*>(QApplication::activeModalWidget()); own && own != d) {
            walk.Window(opened + " of the library", own);
            own->reject();
          }
        });
        watch.start(0);
        change->click();
      }
      d->reject();
    });
    SetBoxDriver([&walk, &opened](QMessageBox& box) { walk.Window(opened + "box", &box); });
    for (const char* command : {"BreaksEdit", "DebugOptions", "ProcessorParametersEdit", "ProjectOptions", "ExportHEX",
                                "LinksEdit", "DevicesOptions", "DeviceManager", "FileOperations", "SelectPlatform",
                                "WindowsList", "ShowMessages", "TestsEdit", "PacketTesting", "Device"}) {
      opened = at + "command " + command;
      Form->RunCommand(std::string(command) + "MIClick");
    }
    // The processors' and devices' own dialogs and their parameters.
    std::vector<std::string> devices = Form->Env.ProcessorNames();
    for (const std::string& d : Form->Env.DeviceNames()) devices.push_back(d);
    for (const CEnvironment::COutsideWindow& w : Form->Env.OutsideWindows())
      Names.insert(QString::fromStdString(w.DeviceNick));
    for (const std::string& d : devices) {
      Names.insert(QString::fromStdString(d));
      for (const char* command : {"Properties", "Parameters"}) {
        opened = at + "device " + command;
        Form->Env.DeviceCommand(command, d);
      }
    }
    for (CForm* f : Form->ViewWindows())
      for (CDeviceView* view : f->findChildren<CDeviceView*>()) {
        opened = at + "properties " + view->metaObject()->className();
        view->Properties();
      }
    for (CForm* f : Form->ViewWindows())
      for (CNumSystems* n : f->findChildren<CNumSystems*>())
        if (auto* item = n->findChild<QAction*>("PropertiesMI")) {
          opened = at + "number systems";
          item->trigger();
        }
    // Run to a comment line of the source: the warning that the line holds no code.
    for (CForm* f : Form->ViewWindows())
      for (CSrcView* source : f->findChildren<CSrcView*>()) {
        opened = at + "run to a comment";
        // The document area's current window holds the processor's active source.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(f->parentWidget())) Form->Area()->setActiveSubWindow(sub);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(source->window(), &activate);
        source->SetCursorY(1);
        Form->RunCommand("RunToMIClick");
        WaitStopped();
      }
    // The source editor's pop-up menu: the view's items and the editing items of the editor
    // component.
    for (CForm* f : Form->ViewWindows())
      for (CSrcView* source : f->findChildren<CSrcView*>()) {
        QWidget holder;
        std::unique_ptr<QMenu> menu(source->CreatePopup(&holder));
        walk.Window(at + "editor menu", &holder);
      }
    // Qt's own file dialog, as the program runs it.
    opened = at + "file dialog";
    controls::CQtFileDialog fileDialog(controls::CQtFileDialog::CKind::fdOpen, "", "", "", true);
    fileDialog.Execute();
    // Boxes the main window shows of its own.
    Form->FullWindowTipFlag = true;  // the tip of the full window mode is shown
    opened = at + "full window";
    Form->RunCommand("FullWindowMIClick");
    Form->RunCommand("FullWindowMIClick");
    opened = at + "close";
    Form->ShowSaveConfirm = true;
    Form->CloseQuery();
    opened = at + "select desktop";
    std::string file = desktop;
    Form->ChooseDesktop(file);
    // Dialogs reached from other dialogs.
    opened = at + "set editor";
    CStringList items;
    items.Add("1");
    SetEditorExecute("", items, false);
    opened = at + "number systems of a value";
    int bits = 32;
    const int radices[] = {2, 10, 10, 256};
    uint32_t flags[] = {'+', '+' | 's' << 8, '+' | 'f' << 16, '+'};
    NumSystemsPropertiesExecute(bits, radices, flags, 4, false);
    opened = at + "load error";
    bool erase = false;
    LoadErrorExecute("CForm", "Form1", "", erase, true);
    SetDialogDriver(nullptr);
    SetBoxDriver(nullptr);
    SetJobMode(true);
  }

  CTexts Walk() {
    CTextWalk walk;
    OpenEverything("counter8051.TKD", walk);
    OpenEverything("display8051.TKD", walk);
    OpenEverything("ledpanel8051.TKD", walk);
    OpenEverything("serial8051.TKD", walk);
    // The schematic editor's window with its File menu.
    schematic::CSchDocument doc;
    schematic::CSchemeWindow scheme(doc);
    scheme.FileMenu();
    walk.Window("schematic", &scheme);
    // Toolsetup's main window and its set-up dialog.
    toolsetup::TMainForm setup(TARLIN_DIST_DIR "/Toolsetup");
    walk.Window("toolsetup/", &setup);
    if (!setup.Translators().empty()) {
      setup.SetupForm->Prepare(setup.Translators().front().get());
      walk.Window("toolsetup/", setup.SetupForm);
    }
    return walk.Texts;
  }
};

TEST_F(LanguagesTest, TheEnglishInterfaceHasNoRussianText) {
  const CTexts texts = Walk();
  EXPECT_GT(texts.size(), 500u);
  for (const auto& [key, text] : texts) EXPECT_FALSE(IsCyrillic(text)) << key << " = " << text.toStdString();
  // The walk reached the windows it is meant to read.
  for (const char* window :
       {"/controls::TWindowsList", "/controls::TBoolListEdit", "/controls::TSetEditor", "/controls::TEditParameters",
        "/controls::TSelectDesktop", "/controls::TNumSystemsProperties", "/controls::TLoadError",
        "/controls::TConditionMessage", "/controls::TConditionConfirm", "command Devicebox/QMessageBox",
        "run to a commentbox/QMessageBox", "schematic/", "toolsetup/", "/TTestsEdit", "/TBreaksEdit",
        "of the library/bp::TTerminalOptions", "of the library/disp::TDisplayProperties",
        "file dialog/QFileDialog", "editor menu/QWidget/"}) {
    bool seen = false;
    for (const auto& entry : texts) seen = seen || entry.first.find(window) != std::string::npos;
    EXPECT_TRUE(seen) << window;
  }
}

// The windows and dialogs made under English, and those opened after the switch, all speak
// Russian.
TEST_F(LanguagesTest, TheRussianInterfaceHasNoEnglishTextLeft) {
  const CTexts english = Walk();
  Form->SetLanguage("Russian");
  ASSERT_EQ(Form->CurrentLanguage, "Russian");
  // The device host's texts, which no window of the walk shows, reach the context the main
  // window was handed.
  const CAppContext::CDeviceTexts& device = Form->Context.App.DeviceTexts;
  EXPECT_EQ(device.NameExists, "Устройство с именем %s уже есть");
  EXPECT_EQ(device.FrequencyDescribe, "Частота процессора (МГц)");
  const CTexts russian = Walk();
  size_t compared = 0;
  for (const auto& [key, text] : russian) {
    auto it = english.find(key);
    if (it == english.end()) continue;
    ++compared;
    if (text == it->second && !SameInBothLanguages(key, text, Names))
      ADD_FAILURE() << key << " = " << text.toStdString();
  }
  EXPECT_GT(compared, 500u);
}

// A desktop keeps the captions of its windows: those the program made take the language the
// desktop opens in and follow every later switch; one the user typed stays as typed.
TEST_F(LanguagesTest, StoredCaptionsFollowTheLanguageUnlessTyped) {
  auto view = [this](const char* cls) -> CDeviceView* {
    for (CForm* f : Form->ViewWindows())
      for (CDeviceView* v : f->findChildren<CDeviceView*>())
        if (v->inherits(cls)) return v;
    return nullptr;
  };
  auto captions = [&] {
    std::vector<std::string> shown;
    for (const char* cls : {"CRegView", "CDisAsmView", "CMemView"}) {
      CDeviceView* v = view(cls);
      shown.push_back(v ? v->GetWindowCaption() : std::string("(none)"));
      // The window around the view shows the same caption.
      if (v && v->parentWidget()) {
        EXPECT_EQ(v->parentWidget()->windowTitle().toStdString(), shown.back()) << cls;
      }
    }
    return shown;
  };
  Open("counter8051.TKD");
  ASSERT_EQ(captions(), (std::vector<std::string>{"Registers", "Disassembly: Code Memory", "Memory: Internal Data Memory"}));
  view("CMemView")->SetWindowCaption("Counter's memory");
  view("CMemView")->UpdateCaptionIfNeed();
  Form->WriteDesktopAs(Folder.File("saved.TKD"));
  Form = std::make_unique<TMainForm>(ProgramContexts());
  Form->LoadLanguage("Russian");
  Open("saved.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Регистры", "Дизассемблер: Code Memory", "Counter's memory"}));
  // The statistics' labels and the status shown follow the switch back as well.
  Form->RunCommand("StatisticsMIClick");
  auto* stats = qobject_cast<CStatsView*>(view("CStatsView"));
  ASSERT_NE(stats, nullptr);
  auto labels = [&] { return stats->Model().Cells.at(0).Label + "|" + stats->Model().Cells.at(1).Label; };
  auto* status = Form->findChild<CStatusBar*>("ProgramStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(labels(), "Такты|Команды");
  EXPECT_EQ(status->Text(), "Готов");
  Form->SetLanguage("English");
  EXPECT_EQ(captions(), (std::vector<std::string>{"Registers", "Disassembly: Code Memory", "Counter's memory"}));
  EXPECT_EQ(labels(), "Ticks|Instructions");
  EXPECT_EQ(status->Text(), "Ready");
}

// The lists the language files take from the tables of code, English and Russian text reach
// the application-wide object as the tables hold them, in each language.
TEST_F(LanguagesTest, ListsWrittenFromTheTextTablesReachTheProgram) {
  for (const char* language : {"Russian", "English"}) {
    Form->SetLanguage(language);
    ASSERT_EQ(Form->CurrentLanguage, language);
    for (const CLanguageTable& table : LanguageTables()) {
      auto* list = ShellContext().TarlinSystemObject->property(table.name).value<core::CStrings*>();
      ASSERT_NE(list, nullptr) << table.name;
      std::vector<std::string> shown;
      for (int i = 0; i < list->Count(); ++i) shown.push_back((*list)[i]);
      EXPECT_EQ(shown, table.column(std::string(language) == "Russian")) << language << " " << table.name;
    }
  }
}

// The script's marked lines become the lists, each quote doubled; other lines stay as they
// are, and a mark naming no table is refused.
TEST(LanguageTables, MarkedLinesBecomeTheTablesLists) {
  const std::vector<std::string> script = {"CTarlinSystemObject {", "  ProgressMessages = @table",
                                           "  X = '@table'", "}"};
  const std::vector<std::string> filled = FillLanguageTables(script, true);
  ASSERT_EQ(filled.size(), script.size());
  EXPECT_EQ(filled[1], "  ProgressMessages = ('', 'Загрузка устройств...', 'Сборка...', 'Тестирование...')");
  EXPECT_EQ(filled[2], script[2]);
  EXPECT_EQ(LanguageTableLine("L", {"Can't", ""}), "  L = ('Can''t', '')");
  EXPECT_THROW(FillLanguageTables({"  Unknown = @table"}, false), std::runtime_error);
}

}  // namespace
