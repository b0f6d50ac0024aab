/*
 * Implements the source editor window around a QsciScintilla editor: text, file, breakpoint and
 * message marks, the instruction pointer's line, key bindings, popup menu and the two panes below
 * the text. InitView builds the editor and signs the view up with the tracer, the processor and
 * the project; ResetView undoes this and keeps the caret, styles and open panes for a later
 * InitView. From then on control mostly arrives through callbacks: the tracer reports line records
 * and breakpoints, the processor its instruction pointer, the project its requests. FMarks ties
 * editor marker handles to the tracer's line records, and FMoveEventOn blocks the reporting of
 * moved lines while the view itself changes marks or text.
 */
#include "views/editor/srcview.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "controls/flatinit.h"
#include "controls/forms.h"
#include "core/components/language.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "debugger/debugger.h"
#include "debugger/dialogs/dialogs.h"
#include "debugger/evalbridge.h"
#include "debugger/processor.h"
#include "debugger/projectsbridge.h"
#include "debugger/tracer.h"
#include "platform/runfiles.h"
#include "project/manager.h"
#include "project/project.h"
#include "views/editor/findreplace.h"
#include "views/editor/keysdialog.h"
#include "views/editor/parsercache.h"
#include "views/editor/srcboxes.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srclexer.h"
#include "views/frame/messagesview.h"
#include "views/memviews.h"

using controls::CForm;
using controls::ControlsContext;
using core::AddLogLine;
using core::CallEvent;
using core::CBaseDir;
using core::ChangeStartPathBase;
using core::CStrings;
using core::GetAbsolutePath;
using core::GetBackupName;
using core::GetFilePath;
using core::GetRelativePath;
using core::IsFileExists;
using core::RegisterComponentClass;
using core::RegisterStartPathHandler;
using core::Trim;
using core::UnRegisterStartPathHandler;

namespace {

// The caption of the control library's warning box, in the user's language.
std::string WarningCaption() {
  // The list has to hold more than two captions before entry 2 is read; without the library's
  // object, or with a short list or an empty entry, the English word is used.
  if (ControlsContext().FlatSystemObject && ControlsContext().FlatSystemObject->MessageCaption.Count() > 2 &&
      !ControlsContext().FlatSystemObject->MessageCaption[2].empty())
    return ControlsContext().FlatSystemObject->MessageCaption[2];
  return "Warning";
}

std::string S(const QString& text) { return text.toStdString(); }

// Replaces the first "%s" and leaves the rest alone, so a translated text is never used as a
// printf format. The pattern 'File "%s" has changed.' with main.c gives 'File "main.c" has
// changed.'; a pattern without the placeholder comes back unchanged.
std::string Format1(const std::string& pattern, const std::string& arg) {
  std::string s = pattern;
  const size_t p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, arg);
  return s;
}

// The view's processor answers the engine's questions through this face of the view.
constexpr int MarginNumbers = 0, MarginMarks = 1;

// The marks of the marks margin: symbol, background and (where drawn) outline colour.
struct CMarker {
  QsciScintilla::MarkerSymbol Symbol;
  int Mark;
  QRgb Back;
  // Empty for a mark without an outline; InitView then leaves the marker's foreground colour
  // untouched.
  std::optional<QRgb> Fore;
};
// clang-format off
const CMarker Markers[] = {
    {QsciScintilla::Background,      mkMessage,     qRgb(255, 255, 160), std::nullopt},
    {QsciScintilla::SmallRectangle,  mkCode,        qRgb(140, 140, 140), qRgb(140, 140, 140)},
    {QsciScintilla::Circle,          mkBreakLoaded, qRgb(255, 255, 255), qRgb(220, 0, 0)},
    {QsciScintilla::Circle,          mkBreakKind3,  qRgb(128, 128, 128), qRgb(220, 0, 0)},
    {QsciScintilla::Circle,          mkBreakKind2,  qRgb(255, 190, 190), qRgb(160, 0, 0)},
    {QsciScintilla::RightArrow,      mkIP,          qRgb(0, 160, 0),     qRgb(0, 90, 0)},
    {QsciScintilla::Circle,          mkBreak,       qRgb(220, 0, 0),     qRgb(140, 0, 0)},
};
// clang-format on

// The bar above a pane: dragging it gives the pane a new height.
class CPaneSplitter final : public QFrame {
 public:
  CPaneSplitter(QWidget* parent, std::function<void(int dy)> moved) : QFrame(parent), FMoved(std::move(moved)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::SplitVCursor);
    setFixedHeight(Height);
  }
  static constexpr int Height = 5;

 protected:
  // Screen coordinates are used on both press and release, so the difference does not depend on
  // where the bar itself lies.
  void mousePressEvent(QMouseEvent* e) override { FStart = e->globalPosition().toPoint().y(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int dy = e->globalPosition().toPoint().y() - FStart;
    // The pane is resized once, on release; a click without movement reports nothing.
    if (dy) FMoved(dy);
  }

 private:
  std::function<void(int)> FMoved;
  int FStart = 0;
};

}  // namespace

// The face the processor sees of the view. Its address is also the key under which the active
// control, the instruction pointer handlers and the breakpoint switch are registered, so it has to
// live until ResetView has taken those registrations back. Most of the interface has no meaning
// for a text and is left empty.
class CSrcView::CHostedView final : public IHostedView {
 public:
  explicit CHostedView(CSrcView& view) : FView(view) {}
  std::string GetWindowCaption() override { return FView.GetFileName().toStdString(); }
  std::string GetClassName() override { return "CSrcView"; }
  bool GetCustom() override { return false; }
  bool GetRedraw() override { return FRedraw; }
  void SetRedraw(bool value) override { FRedraw = value; }
  void GetProps(CStrings&) override {}
  void RefreshProperties() override {}
  void Draw() override {}
  void Done() override {}
  void DoDone() override {}
  void Init() override {}
  void SetManager(CDevicesManager*) override {}

 private:
  CSrcView& FView;
  bool FRedraw = true;
};

// Nothing is built here: until InitView runs there is no editor, and the setters for caret and
// styles only keep their values.
CSrcView::CSrcView(QWidget* owner) : QWidget(owner) {}

// ResetView takes the view off the lists of the tracer, processor and project, whose callbacks
// hold a plain pointer to it.
CSrcView::~CSrcView() { ResetView(); }

// ---------------------------------------------------------------- life cycle

std::string CSrcView::ProcessorType() const {
  // Without a project or host the type is empty, and the script family is then chosen from an
  // empty type and the file name.
  if (FProject && FProject->GetHost()) return FProject->GetHost()->GetProcessorType();
  return {};
}

bool CSrcView::InitView(CProcessor* processor) {
  // A second call on a running view changes nothing, not even its processor; ResetView has to come
  // first.
  if (FEditor) return true;
  FProcessor = processor;
  // The tracer and the project are reached through the processor's companion. If there is none of
  // this kind, the blocks below that test FTracer and FProject are skipped and the view remains a
  // text editor.
  if (processor)
    if (auto* companion = dynamic_cast<CProcessorCompanion*>(processor->GetCompanion())) {
      FTracer = &companion->Tracer;
      FProject = CRunProjects::GetProject(companion->Project);
    }
  core::RegisterTexts(this, "CSrcView");
  FEditor = new QsciScintilla(this);
  FEditor->setObjectName("SynMemo");
  FEditor->setUtf8(true);
  // The editor claims keys of its own commands (Esc among them) before any shortcut is
  // looked at: the view's items keep theirs.
  FEditor->installEventFilter(this);
  FEditor->viewport()->installEventFilter(this);  // its mouse-up
  FLexer = new CSrcLexer(FEditor);

  // A project may name several scripts separated by commas: "a,b" is cut to "a".
  std::string script = FProject ? FProject->GetScriptName(FFileName.toStdString()) : std::string();
  if (const size_t comma = script.find(','); comma != std::string::npos) script.resize(comma);  // the first one
  FScriptName = Trim(script);
  // FScriptName has to keep naming the acquired script, because ResetView and DoTranslatorChanged
  // pass it to Release.
  FScript = CParserCache::Instance().Acquire(FScriptName, FamilyOf(ProcessorType(), FFileName.toStdString()));
  ApplyScript(FScript);
  // Styles given before the editor existed were put aside by SetStyles; they can be parsed into
  // the script only now that it is acquired.
  if (!FKeptStyles.isEmpty()) {
    SetStyles(FKeptStyles);
    FKeptStyles.clear();
  }

  FEditor->setMarginType(MarginNumbers, QsciScintilla::NumberMargin);
  FEditor->setMarginWidth(MarginNumbers, QStringLiteral("000000"));
  FEditor->setMarginType(MarginMarks, QsciScintilla::SymbolMargin);
  FEditor->setMarginWidth(MarginMarks, 16);
  FEditor->setMarginSensitivity(MarginMarks, true);
  // 0xFE has bits 1 to 7 set, so this margin shows markers 1 to 7 and not marker 0. The mask 0 on
  // the number margin keeps symbols out of it.
  FEditor->setMarginMarkerMask(MarginMarks, 0xFE);
  FEditor->setMarginMarkerMask(MarginNumbers, 0);
  for (const CMarker& m : Markers) {
    FEditor->markerDefine(m.Symbol, m.Mark);
    FEditor->setMarkerBackgroundColor(QColor(m.Back), m.Mark);
    if (m.Fore) FEditor->setMarkerForegroundColor(QColor(*m.Fore), m.Mark);
  }
  // After the mouse has rested for 500 milliseconds the editor sends SCN_DWELLSTART, which
  // BindEditor answers with the value hint.
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);

  // Loaded before BindEditor connects textChanged, so filling the editor is not announced through
  // OnChange or Changed as an edit.
  LoadFile();
  BindEditor();
  FEditor->setReadOnly(FReadOnly);
  LayoutPanes();
  FEditor->show();
  // The line goes first: SetCursorX places the column on the line the caret is on at that moment.
  SetCursorY(FKeptY);
  SetCursorX(FKeptX);
  ApplyKeys();
  HookHost();
  // Applied again with its own value, because the check for a form as the window is made only once
  // there is an editor.
  SetChangeBorder(FChangeBorder);
  CreateItems();

  // The processor names its active view by the hosted side: the breakpoint switch is kept
  // under the same owner, so that the switch command finds this view.
  FHosted = std::make_unique<CHostedView>(*this);
  // The first debug callback drops the marks, which point at line records; the second looks the
  // block up again and marks it anew. FMoveEventOn is off meanwhile, so that placing marks is not
  // taken for lines moved by an edit.
  if (FTracer) {
    FTracer->AddToDebugList(
        this, [this](CTracer&) { ClearBreakInfo(); },
        [this](CTracer&) {
          FetchLineBlock();
          if (FBlock) {
            FMoveEventOn = false;
            SetBreakpoints();
            FMoveEventOn = true;
          }
        });
    FTracer->AddToBreakList(this, [this](CTracer&, esi::CLineInfo** entry, int kind) { DoBreakChange(entry, kind); });
    // Switches a breakpoint only where the caret's line already has a mark. A gutter click goes
    // further and adds a line record when there is none.
    FTracer->AddToSwitchList(FHosted.get(), [this](CTracer& t) {
      if (CMark* m = MarkOnLine(GetCursorY() - 1)) t.SwitchSourceBreak(m->Entry);
    });
    // The program may have been loaded before this view opened, so its lines are marked at once
    // and not just on the next debug callback.
    FetchLineBlock();
    SetBreakpoints();
  }
  {
    // The panes a desktop asks for, before the instruction pointer is shown: stopped inside a
    // line it would open the listing as the view's own, and the desktop's pane found open
    // would then be neither recorded as shown nor kept at the next line's start.
    const bool disAsm = IsDisAsmView, messages = IsMessages;
    // The flags are cleared and set again by ShowPane, so a pane that cannot be opened is left
    // recorded as closed.
    IsDisAsmView = IsMessages = false;
    if (disAsm) OpenDisAsm();
    if (messages) OpenMessages();
  }
  if (FProcessor) {
    FProcessor->SetActiveControl(
        FHosted.get(), [this](dev::CResourceData** m, unsigned* s, unsigned* a) { return DoNeedCurrentIP(m, s, a); },
        FSourceMode);
    FProcessor->AddIPHandler(
        FHosted.get(), [this](dev::CResourceData* code, unsigned, unsigned) { DoHideIPSelection(code); },
        [this](dev::CResourceData* code, unsigned s, unsigned a) { return DoIPChanged(code, s, a); });
  }
  CallEvent(OnSelectSource, static_cast<QObject*>(this), FFileName);
  // The callbacks hold a plain pointer to the view and stay registered until ResetView calls
  // UnRegister. A view without a file name is not registered.
  if (FProject && !FFileName.isEmpty()) {
    CProject::CTextInfo info;
    info.FileName = FFileName.toStdString();
    info.View = this;
    info.Save = [this] { DoSave(); };
    info.Show = [this] { DoShow(); };
    info.SelectMessage = [this](int line, int column) { DoSelectMessage(line, column); };
    info.GoToLine = [this](int line) { DoGoToLine(line); };
    info.ShowDisAsm = [this](bool show) { DoShowDisAsm(show); };
    info.ShowMessages = [this](bool show) { DoShowMessages(show); };
    info.TranslatorChanged = [this] { DoTranslatorChanged(); };
    info.IsActive = [this] { return IsActiveView(); };
    // ResetView runs before the close and takes the event filter off the host, so the window
    // closes without DoCloseQuery being asked.
    info.Close = [this] {
      ResetView();
      if (FHost) FHost->close();
    };
    info.Detach = [this] {
      FProject = nullptr;  // it is going: nothing to unregister from
      ResetView();
    };
    FProject->Register(std::move(info));
  }
  // When the start path changes, the relative file name is rebased so that it goes on naming the
  // same file, and the caption follows.
  RegisterStartPathHandler(this, [this] {
    FFileName = QString::fromStdString(ChangeStartPathBase(FFileName.toStdString()));
    SetParentCaptionIfNeed();
  });
  SetParentCaptionIfNeed();
  LoadIcon();
  return true;
}

// Undoes InitView while the editor and FHosted still exist, since they are needed to sign off and
// to read what is kept. Once FEditor is null a further call returns at once, so the destructor may
// follow an earlier reset.
void CSrcView::ResetView() {
  if (!FEditor) return;
  core::UnRegisterTexts(this);
  UnRegisterStartPathHandler(this);
  {
    // The panes go with the editor; a view started again opens them again.
    const bool disAsm = IsDisAsmView, messages = IsMessages;
    // Closing a pane clears its flag through HidePane; the flags are put back afterwards, because
    // InitView reads them to decide which panes to open.
    CloseDisAsm();
    CloseMessages();
    IsDisAsmView = disAsm;
    IsMessages = messages;
  }
  // The list holds null entries for the separators; deleting null does nothing.
  for (QAction* a : FItems) delete a;
  FItems.clear();
  UnhookHost();
  if (FTracer) {
    FTracer->RemoveFromSwitchList(FHosted.get());
    FTracer->RemoveFromDebugList(this);
    FTracer->RemoveFromBreakList(this);
  }
  if (FProject) FProject->UnRegister(this);
  if (FProcessor && FHosted) {
    FProcessor->RemoveIPHandler(FHosted.get());
    FProcessor->RemoveActiveControl(FHosted.get());
  }
  // Caret and styles are read while the editor exists: afterwards the getters answer from the kept
  // values, and GetStyles gives an empty string.
  FKeptX = GetCursorX();
  FKeptY = GetCursorY();
  FKeptStyles = GetStyles();
  // The marks go without touching the editor, which is deleted just below together with its
  // markers.
  FMarks.clear();
  FIPEntry = nullptr;
  FBlock = nullptr;
  FEditor->setLexer(nullptr);
  delete FEditor;
  FEditor = nullptr;
  FLexer = nullptr;
  // Released after the lexer is detached and the editor deleted, so no styling can still read the
  // script.
  CParserCache::Instance().Release(FScriptName);
  FScript = nullptr;
  FTracer = nullptr;
  FProject = nullptr;
  FProcessor = nullptr;
  FHosted.reset();
}

// Setting the lexer again makes the editor take over the script's styles. The selection colours
// and the margin font are not part of the lexer's styles and are set on the editor itself.
void CSrcView::ApplyScript(CHighlightScript* script) {
  FLexer->SetScript(script);
  FEditor->setLexer(FLexer);
  const CStyleSet& s = script->Styles;
  FEditor->setSelectionForegroundColor(CSrcLexer::FromColorRef(s.SelFore));
  FEditor->setSelectionBackgroundColor(CSrcLexer::FromColorRef(s.SelBack));
  QFont margin(QString::fromStdString(s.FontName), s.FontSize);
  margin.setStyleHint(QFont::TypeWriter);
  FEditor->setMarginsFont(margin);
}

void CSrcView::BindEditor() {
  connect(FEditor, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
    // The editor counts lines from 0 and DoGutterClick from 1. Clicks in the number margin are
    // ignored.
    if (margin == MarginMarks) DoGutterClick(line + 1, Qt::LeftButton);
  });
  connect(FEditor, &QsciScintilla::marginRightClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
    if (margin == MarginMarks) DoGutterClick(line + 1, Qt::RightButton);
  });
  // An edit first removes the message mark and reports moved lines to the tracer, so that
  // listeners of OnChange and Changed find the line records already adjusted.
  connect(FEditor, &QsciScintilla::textChanged, this, [this] {
    if (FMessageLine) DoSelectMessage(0, 0);
    CheckMovedMarks();
    CallEvent(OnChange, static_cast<QObject*>(this));
    emit Changed();
  });
  connect(FEditor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
    // A negative position names no character, and without a loaded program there are no values to
    // show.
    if (position < 0 || !FTracer || !FProcessor || !FTracer->GetProgramLoaded()) return;
    // Words of comments and quoted texts are no names of the program.
    const int style =
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    if (FLexer && FLexer->Script() && FLexer->Script()->IsCommentOrString(style)) return QToolTip::hideText();
    const QString word = FEditor->wordAtLineIndex(
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))),
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, static_cast<unsigned long>(position))));
    if (word.isEmpty()) return QToolTip::hideText();
    // The word is looked up in the area the program is in now, or in the global one if there is no
    // current area.
    const dbg::CAreaInfo* scope = FTracer->GetCurrentAreaInfo();
    if (!scope) scope = FTracer->GetGlobalAreaInfo();
    bool refused = false;
    std::string value = CalcExpression(word.toStdString(), BinHint, FProcessor, scope, &refused);
    // Only a word the evaluator takes gets a hint; its refusal is no hint.
    if (value.empty() || refused) return QToolTip::hideText();
    if (FullHint) {
      // The value's description: a program variable of the scope, else a resource.
      CDebugLoader* loader = FTracer->GetLoader();
      const dbg::CValueInfo* info = loader && scope ? loader->GetValueInfo(word.toStdString(), scope) : nullptr;
      if (!info) info = FProcessor->GetValueInfo(word.toStdString());
      constexpr std::uint32_t ConstantValue = 0x20000000;  // the value stands in its record
      // A value standing in its own record gets no description; for other values it is added on a
      // line of its own.
      if (info && !(info->Flags & ConstantValue)) value += "\n" + FProcessor->GetValueDescribe(*info);
    }
    // The word on the first line, the value below it.
    QToolTip::showText(FEditor->viewport()->mapToGlobal(QPoint(x, y)), word + "\n" + QString::fromStdString(value));
  });
  connect(FEditor, &QsciScintillaBase::SCN_DWELLEND, this, [](int, int, int) { QToolTip::hideText(); });
  FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click in the margins is the breakpoints' (the gutter click).
    if (FEditor->viewport()->mapFrom(FEditor, at).x() <
        FEditor->marginWidth(MarginNumbers) + FEditor->marginWidth(MarginMarks))
      return;
    // The menu is freed at the end of this scope. The view's own items survive it, since a menu
    // does not own actions that were inserted into it.
    std::unique_ptr<QMenu> menu(CreatePopup(nullptr));
    menu->exec(FEditor->mapToGlobal(at));
  });
  // Coming back to the application is the moment a change made by another program is noticed.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) CheckFileChanged();
  });
}

// The editor's key bindings are the view's own: a bound key is taken by the editor before
// any shortcut of the windows around it is looked at (the main window's menu has keys of
// the same name), so each key does one thing in the editor.
void CSrcView::ApplyKeys() {
  FKeys.clear();
  // Takes the first combination of a key sequence: a binding "Ctrl+K, B" reacts to Ctrl+K alone. A
  // command with no keys, or with a text that gives no sequence, is left unbound.
  auto bind = [this](const char* command, std::function<void()> action) {
    const std::string keys = SrcKeyBindings().Keys(command);
    if (keys.empty()) return;
    const QKeySequence sequence(QString::fromStdString(keys));
    if (!sequence.isEmpty()) FKeys.emplace_back(sequence[0], std::move(action));
  };
  bind("Find", [this] { ShowFindDialog(false); });
  bind("Replace", [this] { ShowFindDialog(true); });
  bind("FindNext", [this] { FindNext(); });
  // Takes the front entry of the search history and looks backward, ignoring case and accepting
  // parts of words.
  bind("FindPrevious", [this] {
    if (!SrcSearchHistory().Items().empty())
      Find(QString::fromStdString(SrcSearchHistory().Items().front()), false, false, false);
  });
  bind("Save", [this] { DoSave(); });
  bind("GoToLine", [this] {
    bool ok = false;
    // The answer is limited to 1 up to the number of lines and starts with the caret's line.
    const int line = QInputDialog::getInt(this, SrcTexts().GoToLineCaption, SrcTexts().LineLabel, GetCursorY(), 1,
                                          std::max(1, FEditor->lines()), 1, &ok);
    if (ok) DoGoToLine(line);
  });
  // Acts like a left click in the marks margin beside the caret's line, so it may add a line
  // record too.
  bind("ToggleBreakpoint", [this] { DoGutterClick(GetCursorY(), Qt::LeftButton); });
  bind("OpenFileAtCursor", [this] {
    // The name around the caret: up to blanks, quotes and angle brackets.
    int line = 0, index = 0;
    FEditor->getCursorPosition(&line, &index);
    const QString text = FEditor->text(line);
    auto stop = [](QChar c) { return c.isSpace() || c == '"' || c == '<' || c == '>' || c == ',' || c == ';'; };
    // The ends b and e start at the caret and move apart until a stop character. With the caret
    // inside src/a.h in '#include <src/a.h>' they halt at the angle brackets and yield src/a.h.
    int b = std::min<int>(index, int(text.size())), e = b;
    while (b > 0 && !stop(text[b - 1])) --b;
    while (e < text.size() && !stop(text[e])) ++e;
    DoOpenFile(text.mid(b, e - b).toStdString());
  });
}

void CSrcView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panes' heights are fractions of the view's height, so they are worked out again for the
  // new size.
  LayoutPanes();
}

namespace {
// The sub-window of a document area that holds the widget, or null.
QMdiSubWindow* SubWindowOf(const QWidget* w) {
  // The search starts at the parent and climbs, so it finds the innermost sub-window around the
  // widget.
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
  return nullptr;
}
}  // namespace

// The host window asks the view before it closes.
void CSrcView::HookHost() {
  // For a view without a parent, window() is the view itself; no filter is installed then.
  FHost = window();
  if (FHost && FHost != this) FHost->installEventFilter(this);
  if (auto* form = qobject_cast<CForm*>(FHost.data())) form->setFocusProxy(FEditor);
  // In a document area the view's window is activated as a sub-window of it.
  if (QMdiSubWindow* sub = SubWindowOf(this); sub && sub->mdiArea()) {
    if (auto* form = qobject_cast<CForm*>(parentWidget())) form->setFocusProxy(FEditor);
    // Drops a connection left from an earlier call, so that one activation is not handled twice.
    disconnect(FActivation);
    FActivation = connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* activated) {
      QMdiSubWindow* own = SubWindowOf(this);
      // A change between two other windows does not concern this view: if B gives way to C while
      // this view is in A and inactive, nothing happens. If this view was active, the change is
      // passed on as its deactivation.
      if (!own || (activated != own && !FActive)) return;
      Activated(activated == own);
    });
  }
}

// An activated view becomes the processor's active control again, since another view may have
// taken that place. OnSelectSource gets the file name on activation and an empty one on
// deactivation.
void CSrcView::Activated(bool active) {
  FActive = active;
  if (FActive && FProcessor && FHosted)
    FProcessor->SetActiveControl(
        FHosted.get(), [this](dev::CResourceData** m, unsigned* s, unsigned* a) { return DoNeedCurrentIP(m, s, a); },
        FSourceMode);
  CallEvent(OnSelectSource, static_cast<QObject*>(this), FActive ? FFileName : QString());
}

void CSrcView::UnhookHost() {
  disconnect(FActivation);
  if (FHost && FHost != this) FHost->removeEventFilter(this);
}

// The keypad modifier is masked out, so a keypad key matches a binding written without it. The
// result points into FKeys and is good until ApplyKeys rebuilds that list.
const std::function<void()>* CSrcView::BoundKey(const QKeyEvent* key) const {
  const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
  for (const auto& [combination, action] : FKeys)
    if (combination == pressed) return &action;
  return nullptr;
}

void CSrcView::SetOnMouseUp(const core::CMethodRef& event) {
  FOnMouseUp = event;
  // An open listing gets the handler now; one opened later receives it in OpenDisAsm.
  if (FDisAsm) FDisAsm->SetOnMouseUp(event);
}

bool CSrcView::eventFilter(QObject* watched, QEvent* event) {
  // The event's type first: while the editor is torn down its last events still come here,
  // and it no longer answers for its viewport then.
  if (event->type() == QEvent::MouseButtonRelease && FEditor && watched == FEditor->viewport() &&
      FOnMouseUp.IsAssigned()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    CallEvent(FOnMouseUp, static_cast<QObject*>(FEditor), mouse->button(), int(mouse->modifiers().toInt()),
              int(mouse->position().x()), int(mouse->position().y()));
  }
  if (watched == FEditor && FEditor && event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The bindings are tested before the menu items, so a key used by both goes to the binding.
    if (BoundKey(key)) {
      event->accept();  // the editor's own: it comes as a key press
      return true;
    }
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* a : FItems)
      if (a && a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
        // Returning true keeps the editor from seeing the event and claiming the key, so Qt goes
        // on to fire the item's shortcut.
        event->ignore();  // left to the shortcut
        return true;
      }
  }
  if (watched == FEditor && FEditor && event->type() == QEvent::KeyPress)
    if (const std::function<void()>* action = BoundKey(static_cast<QKeyEvent*>(event))) {
      const std::function<void()> run = *action;  // the action may rebind the keys
      run();
      return true;
    }
  if (watched == FHost) {
    // When the question is answered with Cancel, or saving fails, the close event stops here and
    // the window stays.
    if (event->type() == QEvent::Close && !DoCloseQuery()) {
      event->ignore();
      // A form that was told to go away stays.
      FHost->setAttribute(Qt::WA_DeleteOnClose, false);
      return true;
    }
    // The frame around the editor depends on whether the form is maximized.
    if (event->type() == QEvent::WindowStateChange) AdjustBorder();
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
      // A view in a document area follows its sub-window; the frame's activation counts for
      // the current sub-window only.
      const bool active = event->type() == QEvent::WindowActivate && (!SubWindowOf(this) || IsActiveView());
      // A deactivation is passed on only if the view was active, so listeners do not get an empty
      // file name repeatedly.
      if (active || FActive) Activated(active);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- popup menu and panes

void CSrcView::CreateItems() {
  // The position of an entry matters: CheckItems pairs the list by index with its table of texts,
  // and a null stands for a separator. An item added here needs its row there at the same place.
  if (!PopupEnabled || !FItems.empty()) return;
  auto item = [this](const char* name, const QKeySequence& keys, bool checkable, auto action) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    if (!keys.isEmpty()) {
      // The action is added to the view as well, since a shortcut works only for an action that
      // belongs to a widget; this way it also works while no popup is open. The scope limits it to
      // the view and its children.
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, action);
    FItems.push_back(a);
  };
  item("DisAsmMI", QKeySequence(QStringLiteral("Alt+F2")), true, [this] { SwitchDisAsm(); });
  item("MessagesMI", QKeySequence(Qt::Key_Escape), true, [this] { SwitchMessages(); });
  item("SourceModeMI", {}, true, [this] { SetSourceMode(!FSourceMode); });
  FItems.push_back(nullptr);
  item("FullHintMI", {}, true, [this] { FullHint = !FullHint; });
  item("BinHintMI", {}, true, [this] { BinHint = !BinHint; });
  FItems.push_back(nullptr);
  item("KeysMI", {}, false, [this] { EditKeys(); });
  CheckItems();
}

// The items' texts (the language may have changed) and check marks.
void CSrcView::CheckItems() {
  // The table below has eight rows matching the entries made by CreateItems; a shorter list means
  // the items were not created.
  if (FItems.size() < 8) return;
  const CSrcTexts& t = SrcTexts();
  const std::pair<const QString*, const bool*> items[] = {
      {&t.DisAsmItem, nullptr}, {&t.MessagesItem, nullptr},   {&t.SourceModeItem, &FSourceMode},
      {nullptr, nullptr},       {&t.FullHintItem, &FullHint}, {&t.BinHintItem, &BinHint},
      {nullptr, nullptr},       {&t.KeysItem, nullptr}};
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (!FItems[i]) continue;
    FItems[i]->setText(*items[i].first);
    if (items[i].second) FItems[i]->setChecked(*items[i].second);
  }
  // The check marks of the two panes come from the pane pointers, so they are right however a pane
  // was opened or closed.
  FItems[0]->setChecked(FDisAsm != nullptr);
  FItems[1]->setChecked(FMessages != nullptr);
}

// The caller owns the menu. It is the editor's standard menu with the view's items put before it,
// or an empty menu with those items before there is an editor.
QMenu* CSrcView::CreatePopup(QWidget* parent) {
  QMenu* menu = FEditor ? FEditor->createStandardContextMenu() : nullptr;
  if (!menu) menu = new QMenu;
  // The component's editing items in the user's language: a translation the component
  // ships would have changed them already; the language file gives them otherwise.
  const CSrcTexts& texts = SrcTexts();
  const std::pair<const char*, const QString*> editing[] = {
      {"&Undo", &texts.UndoItem},   {"&Redo", &texts.RedoItem},     {"Cu&t", &texts.CutItem},
      {"&Copy", &texts.CopyItem},   {"&Paste", &texts.PasteItem},   {"Delete", &texts.DeleteItem},
      {"Select All", &texts.SelectAllItem}};
  // An item is replaced only if its text is exactly the English one, the ampersand included;
  // anything else is left as the editor component made it.
  for (QAction* a : menu->actions())
    for (const auto& [english, text] : editing)
      if (a->text() == QLatin1String(english)) a->setText(*text);
  // The window flags are passed along because setParent without them would reset them, and the
  // menu would no longer be a popup window.
  menu->setParent(parent, menu->windowFlags());
  if (!PopupEnabled || FItems.empty()) return menu;
  CheckItems();
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  // Inserting each entry before the same first action keeps the list's order. With no standard
  // items, first is null and the entries are appended.
  for (QAction* a : FItems)
    if (a)
      menu->insertAction(first, a);
    else
      menu->insertSeparator(first);
  menu->insertSeparator(first);
  return menu;
}

CDisAsmView* CSrcView::DisAsmPane() const { return FDisAsm; }
CMessages* CSrcView::MessagesPane() const { return FMessages; }
QObject* CSrcView::GetDisAsmViewObject() const { return FDisAsm.data(); }
QObject* CSrcView::GetMessagesObject() const { return FMessages.data(); }

void CSrcView::ReRegisterActive(bool isSource) {
  if (FProcessor && FHosted)
    FProcessor->SetActiveControl(
        FHosted.get(), [this](dev::CResourceData** m, unsigned* s, unsigned* a) { return DoNeedCurrentIP(m, s, a); },
        isSource);
}

void CSrcView::SwitchDisAsm() {
  if (!FDisAsm) {
    // Marks the pane as the user's own, so that DoIPChanged does not close it when the instruction
    // pointer reaches the start of a line.
    AutoDisAsmView = false;
    OpenDisAsm();
  } else {
    CloseDisAsm();
  }
}

void CSrcView::SwitchMessages() {
  if (!FMessages) {
    AutoMessages = false;
    OpenMessages();
  } else {
    CloseMessages();
  }
}

void CSrcView::DoShowDisAsm(bool show) {
  // Switches only when the wish differs from the present state, so repeating a request has no
  // effect. A pane opened this way counts as the user's.
  if (show != (FDisAsm != nullptr)) SwitchDisAsm();
}

// A pane opened on the project's request is marked automatic, and a request to hide closes only
// such a pane. One the user opened stays.
void CSrcView::DoShowMessages(bool show) {
  if (show && !FMessages) {
    OpenMessages();
    AutoMessages = FMessages != nullptr;
  } else if (!show && FMessages && AutoMessages) {
    CloseMessages();
  }
}

void CSrcView::OpenDisAsm() {
  if (FDisAsm || !FEditor || !FProcessor) return;
  // A pane's height is kept as a fraction of the view's height. Values that are not positive are
  // replaced by a quarter, which also avoids a division by zero.
  if (DisAsmMul <= 0 || DisAsmDiv <= 0) {
    DisAsmMul = 1;
    DisAsmDiv = 4;
  }
  auto* pane = new CDisAsmView(this);
  pane->setObjectName("DisAsm");
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::TypeWriter);
  pane->setFont(font);
  pane->SetLoaded(true);
  pane->SetOnMouseUp(FOnMouseUp);
  pane->Manager = FProcessor->GetManager();
  pane->SetDeviceName(QString::fromStdString(FProcessor->GetNickname()));
  // When its processor goes, the pane closes (the view stays).
  pane->OnDelete = [self = QPointer<CSrcView>(this)](CDeviceView* v) {
    // The guarded pointer covers a view that has gone in the meantime, and the comparison a pane
    // that is no longer the current one.
    if (self && self->FDisAsm == v) self->CloseDisAsm();
  };
  pane->Init();
  // FDisAsm is not set yet, so a pane that did not become ready is deleted without any trace in
  // the layout or the flags.
  if (!pane->GetReady()) {
    pane->DoDone();
    delete pane;
    return;
  }
  FDisAsm = pane;
  ShowPane(pane, FDisAsmSplitter, IsDisAsmView);
  // The listing registered itself as the processor's active control; the text stays it.
  ReRegisterActive(FSourceMode);
}

void CSrcView::CloseDisAsm() {
  if (!FDisAsm) return;
  CDisAsmView* pane = FDisAsm;
  // Cleared before Done, so that a callback arriving meanwhile finds no current pane and does not
  // close it a second time.
  FDisAsm = nullptr;
  // The processor may be calling its handlers right now (the instruction pointer moved):
  // the pane lets go of them and of its device at once and is freed once that is over.
  pane->Done();
  HidePane(pane, FDisAsmSplitter, IsDisAsmView);
}

void CSrcView::OpenMessages() {
  if (FMessages || !FEditor) return;
  // The same kind of fraction as for the listing, with a sixth of the height as the default.
  if (MsgsMul <= 0 || MsgsDiv <= 0) {
    MsgsMul = 1;
    MsgsDiv = 6;
  }
  auto* pane = new CMessages(this);
  pane->setObjectName("Messages");
  pane->setFont(QFont(QStringLiteral("Tahoma"), 8));
  pane->SetLoaded(true);
  // Without a project the pane still opens, but with no list of messages behind it.
  CProjectsManager* projects = FProject ? FProject->GetManager() : nullptr;
  pane->SetMessagesManager(projects ? projects->GetMessagesManager() : nullptr);
  FMessages = pane;
  ShowPane(pane, FMessagesSplitter, IsMessages);
}

void CSrcView::CloseMessages() {
  if (!FMessages) return;
  CMessages* pane = FMessages;
  FMessages = nullptr;
  // The list may go before the pane is freed: the pane leaves it now.
  pane->SetMessagesManager(nullptr);
  HidePane(pane, FMessagesSplitter, IsMessages);
}

void CSrcView::ShowPane(QWidget* pane, QPointer<QWidget>& splitter, bool& isOpen) {
  // The bar lies above its pane, so dragging up enlarges the pane: 100 pixels high and a move of
  // -20 give 100 - (-20) = 120. The guarded pointer covers a pane that has already been freed.
  splitter = new CPaneSplitter(this, [this, p = QPointer<QWidget>(pane)](int dy) {
    if (p) PaneMoved(p, p->height() - dy);
  });
  splitter->show();
  pane->show();
  isOpen = true;
  LayoutPanes();
  CheckItems();
}

void CSrcView::HidePane(QWidget* pane, QPointer<QWidget>& splitter, bool& isOpen) {
  pane->hide();
  // The pane may be in the middle of one of its own calls, so it is freed later from the event
  // loop; hidden at once, it does not show until then.
  pane->deleteLater();
  delete splitter;
  isOpen = false;
  LayoutPanes();
  CheckItems();
}

// Stores the new height as a fraction of the view's: 120 of 480 stays a quarter, so the pane
// becomes 240 high when the view grows to 960. The height is limited to between 1 and the view's
// own.
void CSrcView::PaneMoved(QWidget* pane, int height) {
  const int h = std::max(1, this->height());
  height = std::clamp(height, 1, h);
  if (pane == FDisAsm) {
    DisAsmMul = height;
    DisAsmDiv = h;
  } else {
    MsgsMul = height;
    MsgsDiv = h;
  }
  LayoutPanes();
}

// Works from the bottom up, and the editor gets what remains. With a height of 600 and fractions
// 1/6 and 1/4, the messages take 500 to 600 and their bar starts at 495. A listing that uses its
// full 150 starts at 345, its bar at 340, and the editor is 340 high.
void CSrcView::LayoutPanes() {
  if (!FEditor) return;
  const int w = width(), h = height();
  int bottom = h;
  if (FMessages) {
    const int ph = std::clamp(MsgsDiv > 0 ? h * MsgsMul / MsgsDiv : h / 6, 0, bottom);
    FMessages->setGeometry(0, bottom - ph, w, ph);
    bottom -= ph;
    if (FMessagesSplitter) {
      bottom = std::max(0, bottom - CPaneSplitter::Height);
      FMessagesSplitter->setGeometry(0, bottom, w, CPaneSplitter::Height);
    }
  }
  if (FDisAsm) {
    // The listing takes whole rows of the height it is offered.
    QSize size(w, std::clamp(DisAsmDiv > 0 ? h * DisAsmMul / DisAsmDiv : h / 4, 1, std::max(1, bottom)));
    FDisAsm->DoSize(size);
    // DoSize may have changed the height to fit whole rows; the result is limited again to the
    // space left above the messages.
    const int ph = std::min(size.height(), bottom);
    FDisAsm->setGeometry(0, bottom - ph, w, ph);
    bottom -= ph;
    if (FDisAsmSplitter) {
      bottom = std::max(0, bottom - CPaneSplitter::Height);
      FDisAsmSplitter->setGeometry(0, bottom, w, CPaneSplitter::Height);
    }
  }
  FEditor->setGeometry(0, 0, w, bottom);
}

bool CSrcView::EditKeys() {
  // The dialog works on a copy, so leaving it without confirming keeps the bindings in force.
  CKeyBindings keys = SrcKeyBindings();
  if (!KeyBindingsExecute(keys)) return false;
  SrcKeyBindings() = keys;
  KeysChanged();
  if (FEditor) FEditor->setFocus();
  return true;
}

void CSrcView::KeysChanged() {
  // The bindings are shared by the views, so open editors read them again. A view without an
  // editor is skipped and reads them in InitView.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* view = qobject_cast<CSrcView*>(w); view && view->FEditor) view->ApplyKeys();
}

// ---------------------------------------------------------------- properties

void CSrcView::SetFileName(const QString& name) {
  // The name is kept relative to the start path, and AbsFileName turns it back for file access.
  // Setting it does not load the file.
  FFileName = QString::fromStdString(GetRelativePath(CBaseDir::bdStartPath, name.toStdString()));
  SetParentCaptionIfNeed();
}

std::string CSrcView::AbsFileName() const { return GetAbsolutePath(CBaseDir::bdStartPath, FFileName.toStdString()); }

void CSrcView::SetReadOnly(bool value) {
  FReadOnly = value;
  if (FEditor) FEditor->setReadOnly(value);
  SetParentCaptionIfNeed();
}

bool CSrcView::GetModified() const { return FEditor && FEditor->isModified(); }

void CSrcView::SetChangeBorder(bool value) {
  // Before there is an editor the wish is stored as it is; InitView calls this again, and it then
  // holds only in a window that is a form.
  FChangeBorder = value && (!FEditor || qobject_cast<CForm*>(window()) != nullptr);
  AdjustBorder();
}

bool CSrcView::HasBorder() const { return FEditor && FEditor->frameShape() != QFrame::NoFrame; }

void CSrcView::AdjustBorder() {
  if (!FEditor) return;
  auto* form = qobject_cast<CForm*>(window());
  if (!FChangeBorder || !form) {
    FEditor->setFrameStyle(QFrame::Box | QFrame::Plain);
    return;
  }
  // A minimized form keeps the frame it had; the next change of window state brings the call here
  // again.
  if (form->isMinimized()) return;
  // With the border tied to the form's state, a maximized form shows the editor without a frame.
  FEditor->setFrameStyle(form->isMaximized() ? QFrame::NoFrame : QFrame::Box | QFrame::Plain);
}

void CSrcView::SetSourceMode(bool value) {
  FSourceMode = value;
  if (FProcessor && FHosted) FProcessor->SetSource(FHosted.get(), value);
}

QString CSrcView::GetStyles() const {
  return FScript && FEditor ? QString::fromStdString(StyleStringOf(FScript->Styles)) : QString();
}

void CSrcView::SetStyles(const QString& text) {
  // Without an editor the text is only put aside, and InitView applies it.
  if (!FEditor || !FScript) {
    FKeptStyles = text;
    return;
  }
  try {
    // A text that cannot be parsed is logged and not passed on as an error; the script is then
    // applied with its styles as they stand.
    ParseStyleString(text.toStdString(), FScript->Styles);
  } catch (const EStyleString& e) {
    AddLogLine("%s", e.what());
  }
  ApplyScript(FScript);
}

int CSrcView::GetCursorX() const {
  if (!FEditor) return FKeptX;
  int line = 0, index = 0;
  FEditor->getCursorPosition(&line, &index);
  // Positions are counted from 1 outside the view and from 0 in the editor.
  return index + 1;
}

int CSrcView::GetCursorY() const {
  if (!FEditor) return FKeptY;
  int line = 0, index = 0;
  FEditor->getCursorPosition(&line, &index);
  return line + 1;
}

void CSrcView::SetCursorX(int x) {
  if (!FEditor) {
    FKeptX = std::max(1, x);
    return;
  }
  FEditor->setCursorPosition(GetCursorY() - 1, std::max(0, x - 1));
}

void CSrcView::SetCursorY(int y) {
  if (!FEditor) {
    FKeptY = std::max(1, y);
    return;
  }
  // A line beyond the end becomes the last one: 50 in a text of 20 lines gives min(49, 19) = 19
  // counted from 0. The column is kept as far as possible.
  const int line0 = std::clamp(y - 1, 0, std::max(0, FEditor->lines() - 1));
  ScrollToLine(line0);
  FEditor->setCursorPosition(line0, GetCursorX() - 1);
}

void CSrcView::SetParentCaptionIfNeed() {
  QString caption = FFileName;
  if (FReadOnly) caption += " (" + SrcTexts().ReadOnlyWord + ")";
  // The nearest form holding the view: inside a main window's document area that is the
  // view's own window, not the main window.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* form = qobject_cast<CForm*>(w)) {
      form->setWindowTitle(caption);
      break;
    }
}

// ---------------------------------------------------------------- file

void CSrcView::RememberFileStamp() {
  struct stat st {};
  if (::stat(AbsFileName().c_str(), &st) == 0) {
    // The time is kept in nanoseconds, so that two writes within one second can be told apart.
    FStampTime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    FStampSize = st.st_size;
  } else {
    // A size of -1 fits no real file, so a file that appears later is recognised as a change.
    FStampTime = 0;
    FStampSize = -1;
  }
}

// A file that is missing or cannot be read leaves an empty, unmodified text and gives false.
// InitView does not stop at that, so such a view still opens.
bool CSrcView::LoadFile() {
  std::string text;
  const std::string file = AbsFileName();
  const bool ok = !FFileName.isEmpty() && IsFileExists(file) && ReadRegularFile(file, text);
  FEditor->setText(ok ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString());
  FEditor->setModified(false);
  RememberFileStamp();
  return ok;
}

bool CSrcView::DoSave() {
  // Nothing to save counts as success, which lets DoCloseQuery use the result directly.
  if (!FEditor || !FEditor->isModified()) return true;
  const std::string file = AbsFileName();
  bool ok = !FFileName.isEmpty();
  CProjectsManager* manager = FProject ? FProject->GetManager() : nullptr;
  // The existing file is renamed to the backup name after an older backup is removed. If the
  // rename fails, nothing is written and the file on disk keeps its contents.
  if (ok && manager && manager->BackupSource && IsFileExists(file)) {
    const std::string backup = GetBackupName(file);
    std::remove(backup.c_str());
    ok = std::rename(file.c_str(), backup.c_str()) == 0;
  }
  if (ok) ok = WriteReplacingFile(file, FEditor->text().toStdString());
  if (ok) {
    FEditor->setModified(false);
    // The new stamp keeps CheckFileChanged from taking the view's own save for a change from
    // outside.
    RememberFileStamp();
  } else {
    SrcErrorBox(nullptr, S(SrcTexts().CantSave), S(SrcTexts().CantSaveCaption));
  }
  if (FProject) FProject->NotifyModified(FFileName.toStdString());
  return ok;
}

bool CSrcView::DoCloseQuery() {
  if (!FEditor || !FEditor->isModified() || FFileName.isEmpty()) return true;
  const std::string text =
      Format1(S(SrcPhrase(EPhrase::FileChanged)), FFileName.toStdString()) + "\r" + S(SrcPhrase(EPhrase::SaveChanges));
  // Yes saves, No drops the changes, Cancel keeps the window; without a person the
  // changes are kept and the window stays.
  // The control library's fifth message caption, the one of its questions.
  const std::string caption =
      ControlsContext().FlatSystemObject && ControlsContext().FlatSystemObject->MessageCaption.Count() > 4
          ? ControlsContext().FlatSystemObject->MessageCaption[4]
          : std::string();
  const CSrcAnswer a = SrcQuestion(parentWidget(), text, caption.empty() ? S(SrcTexts().Confirmation) : caption, true);
  if (a == CSrcAnswer::Cancel) return false;
  // A failed save gives false, so the window stays open with the edits.
  if (a == CSrcAnswer::Yes) return DoSave();
  return true;
}

bool CSrcView::CheckFileChanged() {
  // FInReload keeps a reload from starting another one.
  if (!FEditor || FFileName.isEmpty() || FInReload) return false;
  const std::int64_t oldTime = FStampTime, oldSize = FStampSize;
  struct stat st {};
  // A file that is gone is not treated as a change: the text stays in the editor.
  if (::stat(AbsFileName().c_str(), &st) != 0) return false;
  const std::int64_t t = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (t == oldTime && st.st_size == oldSize) return false;
  // Without edits in the editor the file is reloaded without a question, as nothing can be lost.
  if (FEditor->isModified()) {
    if (SrcJobMode()) {
      AddLogLine("%s", Format1(S(SrcTexts().ReloadKept), FFileName.toStdString()).c_str());
      // Taking over the new stamp means the same change is not reported again at the next
      // activation; a later change still is.
      FStampTime = t;
      FStampSize = st.st_size;
      return false;
    }
    const std::string text = Format1(S(SrcPhrase(EPhrase::ChangedOnDisk)), FFileName.toStdString()) + "\r" +
                             S(SrcPhrase(EPhrase::ReloadQuestion));
    if (SrcQuestion(parentWidget(), text, S(SrcTexts().Confirmation), false) != CSrcAnswer::Yes) {
      FStampTime = t;
      FStampSize = st.st_size;
      return false;
    }
  }
  FInReload = true;
  // LoadFile replaces the text and so sets off textChanged; with the switch off, CheckMovedMarks
  // reports no moved lines for it.
  FMoveEventOn = false;
  const int x = GetCursorX(), y = GetCursorY();
  const int top = FEditor->firstVisibleLine();
  // The marks go before the text is replaced and are set again from the line records afterwards,
  // so they land on the records' lines.
  ClearBreakInfo();
  LoadFile();
  FEditor->setFirstVisibleLine(top);
  // The new text may be shorter, so the line is limited to the last one.
  FEditor->setCursorPosition(std::max(0, std::min(y - 1, FEditor->lines() - 1)), x - 1);
  SetBreakpoints();
  // ClearBreakInfo forgot the instruction pointer's line as well; updating the handlers gives the
  // view the chance to show it again.
  if (FProcessor) FProcessor->UpdateIPHandlers();
  FMoveEventOn = true;
  FInReload = false;
  return true;
}

// ---------------------------------------------------------------- navigation

int CSrcView::ScrollTopFor(int line0, int top, int linesOnScreen) {
  // A line already on the screen does not move the text, except the topmost one. With top 100 and
  // 40 lines, 101 to 139 keep the position; 100 gives 100 - 20 = 80 and 140 gives 120, which puts
  // the line in the middle. Near the start the result is limited to 0.
  if (top < line0 && line0 < top + linesOnScreen) return top;
  return std::max(0, line0 - linesOnScreen / 2);
}

void CSrcView::ScrollToLine(int line0) {
  const int top = FEditor->firstVisibleLine();
  const int page = int(FEditor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  const int want = ScrollTopFor(line0, top, page);
  if (want != top) FEditor->setFirstVisibleLine(want);
}

void CSrcView::CaretToLine(int line0, int column0) { FEditor->setCursorPosition(line0, column0); }

void CSrcView::DoGoToLine(int line) {
  if (!FEditor || line < 1) return;
  // Scrolling comes first: moving the caret to a hidden line would make the editor scroll by its
  // own rule and not centre the line.
  ScrollToLine(line - 1);
  CaretToLine(line - 1, 0);
}

bool CSrcView::IsActiveView() const {
  // In a document area the view's window is the active one when it is the area's current
  // sub-window; a window of its own is active as a window.
  if (QMdiSubWindow* sub = SubWindowOf(this)) return sub->mdiArea() && sub->mdiArea()->currentSubWindow() == sub;
  return window()->isActiveWindow() || FActive;
}

void CSrcView::DoShow() {
  if (QMdiSubWindow* sub = SubWindowOf(this)) {
    // Inside a document area the form and the sub-window around it can be hidden separately, so
    // both are shown.
    if (QWidget* form = parentWidget()) form->show();
    sub->show();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    sub->raise();
  } else if (QWidget* w = window()) {
    w->show();
    w->raise();
    w->activateWindow();
  }
  if (FEditor) FEditor->setFocus();
}

void CSrcView::DoSelectMessage(int line, int column) {
  if (!FEditor) return;
  if (line == 0) {
    if (FMessageLine && FMessageHandle >= 0) FEditor->markerDeleteHandle(FMessageHandle);
    FMessageLine = 0;
    FMessageHandle = -1;
    return;
  }
  if (line == FMessageLine) return;
  if (FMessageHandle >= 0) FEditor->markerDeleteHandle(FMessageHandle);
  ScrollToLine(line - 1);
  if (column > 0) {
    CaretToLine(line - 1, column - 1);
  } else {
    FEditor->setCursorPosition(line - 1, GetCursorX() - 1);
  }
  FMessageHandle = FEditor->markerAdd(line - 1, mkMessage);
  FMessageLine = line;
}

// ---------------------------------------------------------------- marks

void CSrcView::FetchLineBlock() {
  // FMemory is filled in along with the block; DoIPChanged and DoHideIPSelection compare it to
  // ignore calls for other memory.
  FBlock = FTracer ? FTracer->GetLineInfo(FFileName.toStdString(), &FMemory) : nullptr;
}

CMarkType CSrcView::EntryType(esi::CLineInfo** entry) const {
  CDebugLoader* loader = FTracer ? FTracer->GetLoader() : nullptr;
  // Records of the extra list were added on lines without code and do not count as part of the
  // debug information.
  const bool inDebug = loader && !loader->IsExtra(entry);
  return LineMarkType(*entry, FTracer && FTracer->GetProgramLoaded(), inDebug);
}

CSrcView::CMark* CSrcView::FindMark(esi::CLineInfo** entry) {
  for (CMark& m : FMarks)
    if (m.Entry == entry) return &m;
  return nullptr;
}

CSrcView::CMark* CSrcView::MarkOnLine(int line0) {
  // Asks the editor where the marker is now, not the record for its line, since markers move along
  // with edited text.
  for (CMark& m : FMarks)
    if (FEditor->markerLine(m.Handle) == line0) return &m;
  return nullptr;
}

// Gives a record its mark or changes the type of the one it has. A marker cannot change its type
// in the editor, so the old one is deleted and a new one added on the line where it stood, which
// may differ from the record's line after an edit.
void CSrcView::SetMark(esi::CLineInfo** entry, CMarkType type) {
  if (!FEditor || !entry || !*entry) return;
  CMark* m = FindMark(entry);
  int line0 = int((*entry)->Line) - 1;
  if (m) {
    line0 = FEditor->markerLine(m->Handle);
    FEditor->markerDeleteHandle(m->Handle);
  } else {
    FMarks.push_back(CMark{-1, mkNone, entry});
    m = &FMarks.back();
  }
  // A record without a usable line, or a marker the editor no longer finds, ends up on the first
  // line.
  if (line0 < 0) line0 = 0;
  m->Type = type;
  m->Handle = FEditor->markerAdd(line0, type);
}

void CSrcView::RemoveMark(esi::CLineInfo** entry) {
  for (auto i = FMarks.begin(); i != FMarks.end(); ++i)
    if (i->Entry == entry) {
      if (FEditor) FEditor->markerDeleteHandle(i->Handle);
      FMarks.erase(i);
      break;
    }
  // The record is going, so the instruction pointer must not refer to it any longer.
  if (FIPEntry == entry) FIPEntry = nullptr;
}

void CSrcView::SetBreakpoints() {
  if (!FEditor || !FBlock || !FTracer) return;
  std::uint32_t last = 0;
  for (esi::CLineInfo** h = FBlock->Begin(); h && h < FBlock->End(); ++h) {
    if ((*h)->Line == last) continue;  // one mark per line, from its first record
    last = (*h)->Line;
    SetMark(h, EntryType(h));
  }
  for (auto& e : FBlock->Extra) SetMark(&e->Self, EntryType(&e->Self));
}

void CSrcView::ClearBreakInfo() {
  if (!FEditor) return;
  // The earlier state is restored and not simply switched on, because CheckFileChanged calls this
  // with the switch off and needs it to stay so.
  const bool was = FMoveEventOn;
  FMoveEventOn = false;
  for (auto i = FMarks.rbegin(); i != FMarks.rend(); ++i) FEditor->markerDeleteHandle(i->Handle);
  FMarks.clear();
  FIPEntry = nullptr;
  FMoveEventOn = was;
}

CMarkType CSrcView::MarkTypeAt(int line) const {
  if (!FEditor) return mkNone;
  CMarkType best = mkNone;
  for (const CMark& m : FMarks)
    if (FEditor->markerLine(m.Handle) == line - 1) best = m.Type;
  if (best == mkNone && FMessageLine == line) best = mkMessage;
  return best;
}

// Counted from 1; 0 means that the view shows no instruction pointer.
int CSrcView::IPLine() const {
  if (!FEditor || !FIPEntry) return 0;
  for (const CMark& m : FMarks)
    if (m.Entry == FIPEntry) return FEditor->markerLine(m.Handle) + 1;
  return 0;
}

void CSrcView::CheckMovedMarks() {
  if (!FMoveEventOn || !FTracer) return;
  for (CMark& m : FMarks) {
    const int line0 = FEditor->markerLine(m.Handle);
    if (line0 >= 0 && std::uint32_t(line0 + 1) != (*m.Entry)->Line) FTracer->MoveSourceLine(m.Entry, line0 + 1);
  }
}

void CSrcView::DoBreakChange(esi::CLineInfo** entry, int kind) {
  if (!FEditor) return;
  FMoveEventOn = false;
  if (kind == cbChanged) {
    // The line with the instruction pointer keeps its arrow; its breakpoint type is worked out
    // afresh when the pointer leaves.
    if (entry != FIPEntry && FindMark(entry)) SetMark(entry, EntryType(entry));
  } else if (kind == cbExtraAdded) {
    CDebugLoader* loader = FTracer ? FTracer->GetLoader() : nullptr;
    // The tracer tells this view about records of other files too, so a new one is marked only if
    // it lies in this block or in its extra list.
    bool belongs = loader && loader->IsLineBelong(FBlock, entry);
    if (!belongs && loader && FBlock)
      for (auto& e : FBlock->Extra) belongs = belongs || &e->Self == entry;
    if (belongs) SetMark(entry, EntryType(entry));
  } else if (kind == cbExtraRemoved) {
    RemoveMark(entry);
    // Tells DoGutterClick, which may be waiting for its dialog, that its record no longer exists.
    if (entry == FDialogEntry) FDialogEntry = nullptr;
  }
  FMoveEventOn = true;
}

void CSrcView::DoGutterClick(int line, Qt::MouseButton button) {
  if (!FEditor || !FTracer || line < 1) return;
  // Without the popup menu a right click does nothing (and adds no line record).
  if (button != Qt::LeftButton && !PopupEnabled) return;
  esi::CLineInfo** entry = nullptr;
  // The mark on the clicked line leads to the right record even if edits have moved it; a new
  // record is added only for a line without a mark.
  if (CMark* m = MarkOnLine(line - 1)) entry = m->Entry;
  if (!entry) {
    if (!FBlock) FetchLineBlock();
    if (!FBlock) return;
    entry = FTracer->AddLineInfo(FBlock, std::uint32_t(line));
  }
  if (!entry) return;
  if (button == Qt::LeftButton) {
    FTracer->SwitchSourceBreak(entry);
    return;
  }
  // The breakpoints of the line in the debugger's dialog. Emptying them may take a line
  // record the user added away (the break listener forgets it then).
  FDialogEntry = entry;
  const QPointer<CSrcView> self(this);
  ChangeSourceBreak(*FTracer, entry);
  // The dialog's own event loop may have closed the view or reset its processor.
  if (!self) return;
  entry = FDialogEntry;
  FDialogEntry = nullptr;
  // The view may still exist but have been reset during the dialog, in which case the tracer is
  // gone from it.
  if (!FTracer) return;
  // A record added on a line without code and left without breakpoints goes away again,
  // unless a loaded program keeps it.
  CDebugLoader* loader = FTracer->GetLoader();
  if (entry && loader && loader->IsExtra(entry) && !FTracer->GetProgramLoaded() && !(*entry)->BreakCount)
    FTracer->NotifyChangeSourceBreak(entry, cbExtraRemoved);
}

bool CSrcView::DoIPChanged(dev::CResourceData* code, unsigned segment, unsigned address) {
  // A move in other memory does not concern this view, but is still answered with true.
  if (!FEditor || !FTracer || (FMemory && code != FMemory)) return true;
  if (!FBlock) FetchLineBlock();
  CDebugLoader* loader = FTracer->GetLoader();
  esi::CLineInfo** entry = loader && FBlock ? loader->GetLineInfo(FBlock, segment, address, false) : nullptr;
  if (entry != FIPEntry) {
    // The line the pointer leaves gets back the mark that fits its breakpoints now.
    if (FIPEntry) SetMark(FIPEntry, EntryType(FIPEntry));
    FIPEntry = nullptr;
    if (entry && *entry) {
      FMoveEventOn = false;
      SetMark(entry, mkIP);
      FMoveEventOn = true;
      // SetMark has just given the record a mark, so FindMark finds one here.
      const int line0 = FEditor->markerLine(FindMark(entry)->Handle);
      ScrollToLine(line0);
      CaretToLine(line0, 0);
      FIPEntry = entry;
    }
  } else if (entry) {
    // Another step within the same line leaves the marks alone and just brings the caret back to
    // it.
    CaretToLine(FEditor->markerLine(FindMark(entry)->Handle), 0);
  }
  // Inside a line the disassembly shows where the processor stands; at the start of a
  // line it goes again. A pane the user opened stays.
  if (FTracer->GetProgramLoaded() && (!FDisAsm || AutoDisAsmView)) {
    // With a line starting at address 0x120, a stop at 0x124 is inside it and opens the listing; a
    // stop at 0x120 closes it again, as does an address without a line.
    if (entry && *entry && (*entry)->Address != address) {
      if (!FDisAsm) {
        OpenDisAsm();
        AutoDisAsmView = FDisAsm != nullptr;
      }
    } else if (FDisAsm) {
      CloseDisAsm();
    }
  }
  return true;
}

void CSrcView::DoHideIPSelection(dev::CResourceData* code) {
  if (!FEditor || (FMemory && code != FMemory) || !FIPEntry) return;
  esi::CLineInfo** e = FIPEntry;
  FIPEntry = nullptr;
  // The arrow gives way to the mark the record has without the instruction pointer.
  SetMark(e, EntryType(e));
}

bool CSrcView::DoNeedCurrentIP(dev::CResourceData** memory, unsigned* segment, unsigned* address) {
  if (memory) *memory = FMemory;
  // A caller that passes no address asks only for the memory, and gets its answer without any
  // warning.
  if (!address) return true;
  if (!FBlock) {
    SrcWarningBox(this, S(SrcTexts().NoLineInfo), WarningCaption());
    return false;
  }
  // The address comes from the record marked on the caret's line, so this answers for the place
  // the user points at, not for where the processor stands.
  CMark* m = FEditor ? MarkOnLine(GetCursorY() - 1) : nullptr;
  if (!m || m->Type == mkMessage) {
    SrcWarningBox(this, S(SrcTexts().NoCodeOnLine), WarningCaption());
    return false;
  }
  *address = (*m->Entry)->Address;
  if (segment) *segment = (*m->Entry)->Segment;
  return true;
}

void CSrcView::DoTranslatorChanged() {
  if (!FEditor || !FProject) return;
  std::string script = FProject->GetScriptName(FFileName.toStdString());
  if (const size_t comma = script.find(','); comma != std::string::npos) script.resize(comma);
  script = Trim(script);
  const CScriptFamily family = FamilyOf(ProcessorType(), FFileName.toStdString());
  // Done before the comparison of the scripts, because the icon may change while the script stays
  // the same.
  LoadIcon();
  // An empty name stands for the default script of the family, so a view that already uses that
  // one needs no change.
  if (script == FScriptName || (script.empty() && FScriptName == DefaultScriptName(family))) return;
  std::string name = script;
  CHighlightScript* s = CParserCache::Instance().Acquire(name, family);  // the new one before the old goes
  CParserCache::Instance().Release(FScriptName);
  FScriptName = name;
  FScript = s;
  ApplyScript(s);
}

void CSrcView::LoadIcon() {
  if (!FProject) return;
  const std::string icon = Trim(FProject->GetIconName(FFileName.toStdString()));
  // The icon is loaded again only when the project names a different one.
  if (icon.empty() || icon == FIconName) return;
  FIconName = icon;
  // A missing or unreadable icon leaves the window's icon as it was.
  if (auto* form = qobject_cast<CForm*>(window()))
    form->LoadIconA(QString::fromStdString(GetAbsolutePath(CBaseDir::bdExePath, icon)));
}

// Strips the listed characters from both ends and turns backslashes into slashes: '<inc\a.h>'
// becomes 'inc/a.h'. A word made up of nothing else gives an empty name.
std::string CSrcView::TrimFileWord(std::string_view word) {
  constexpr std::string_view Trimmed = "\"*:<>?|";
  const size_t b = word.find_first_not_of(Trimmed);
  if (b == std::string_view::npos) return {};
  std::string s(word.substr(b, word.find_last_not_of(Trimmed) - b + 1));
  for (char& c : s)
    if (c == '\\') c = '/';  // stored names may use either separator
  return s;
}

// Tries the name under the start path, then beside this view's own file, then through the
// project's search; if none finds it, the project gets the name as it is. The result says whether
// the project returned something for it.
bool CSrcView::DoOpenFile(const std::string& word) {
  const std::string name = TrimFileWord(word);
  if (name.empty() || !FProject) return false;
  std::string file;
  if (IsFileExists(GetAbsolutePath(CBaseDir::bdStartPath, name))) {
    file = name;
  } else {
    const std::string beside = GetAbsolutePath(GetFilePath(AbsFileName()), name);
    // clang-format off
    if (IsFileExists(beside)) file = GetRelativePath(CBaseDir::bdStartPath, beside);
    else if (std::string source = FProject->FindSource(name); !source.empty()) file = source;
    else file = name;
    // clang-format on
  }
  return FProject->OpenFileIfNeed(file) != nullptr;
}

// ---------------------------------------------------------------- find and replace

bool CSrcView::Find(const QString& text, bool forward, bool caseSensitive, bool wholeWord) {
  if (!FEditor || text.isEmpty()) return false;
  SrcSearchHistory().Add(text.toStdString());
  int line = 0, index = 0;
  FEditor->getCursorPosition(&line, &index);
  // A backward search starts at the beginning of the selection. Starting at the caret behind a
  // match would find the same match again.
  if (!forward && FEditor->hasSelectedText()) {
    int l1, i1, l2, i2;
    FEditor->getSelection(&l1, &i1, &l2, &i2);
    line = l1;
    index = i1;
  }
  // The text is taken literally, not as a regular expression, and the search wraps around at the
  // end of the file.
  return FEditor->findFirst(text, false, caseSensitive, wholeWord, true, forward, line, index);
}

bool CSrcView::FindNext() {
  if (!FEditor || SrcSearchHistory().Items().empty()) return false;
  // Continues the editor's last search; if that finds nothing or there was none, a new one starts
  // with the front of the history, ignoring case.
  return FEditor->findNext() || Find(QString::fromStdString(SrcSearchHistory().Items().front()), true, false, false);
}

int CSrcView::ReplaceAll(const QString& text, const QString& with, bool caseSensitive, bool wholeWord) {
  if (!FEditor || text.isEmpty() || FEditor->isReadOnly()) return 0;
  SrcSearchHistory().Add(text.toStdString());
  SrcReplaceHistory().Add(with.toStdString());
  int count = 0;
  // Groups the replacements, so a single undo takes them back together.
  FEditor->beginUndoAction();
  // Starts at the very beginning without wrapping, and each further search continues behind the
  // inserted text. Replacing "a" with "aa" therefore ends after one pass.
  bool found = FEditor->findFirst(text, false, caseSensitive, wholeWord, false, true, 0, 0, false);
  while (found) {
    FEditor->replace(with);
    ++count;
    found = FEditor->findNext();
  }
  FEditor->endUndoAction();
  return count;
}

void CSrcView::ShowFindDialog(bool replace) {
  if (!FEditor) return;
  CFindDialog dialog(this, replace);
  // A selection within one line is offered as the text to find; one that spans lines is not.
  if (FEditor->hasSelectedText() && !FEditor->selectedText().contains('\n')) dialog.SetText(FEditor->selectedText());
  dialog.exec();
}

void RegisterSrcViewClass() {
  // The initialiser of the static runs once, so repeated calls register the class a single time.
  // An owner that is not a widget gives a view without a parent.
  static const bool done = [] {
    RegisterComponentClass(&CSrcView::staticMetaObject,
                           [](QObject* owner) -> QObject* { return new CSrcView(qobject_cast<QWidget*>(owner)); });
    return true;
  }();
  (void)done;
}
