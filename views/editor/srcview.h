// The source editor view: one source file of a processor's project in a QScintilla editor
// coloured by a highlighting script, with gutter marks for the lines with code, the
// breakpoints and the instruction pointer, kept in step with the debugger's tracer.
//
// The view registers with the project of its processor so that the project can save it
// before a build, bring it to the front, mark translator messages and follow the current
// execution point. It is a component: desktops create it by its class name "CSrcView".
#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/components/componentmodel.h"
#include "devicehost/services.h"
#include "objfile/esi.h"
#include "views/editor/highlight.h"
#include "views/editor/srcmarks.h"
#include "views/editor/srctexts.h"

class QAction;
class QKeyEvent;
class QMenu;
class QsciScintilla;
class CDisAsmView;
class CMessages;
class CSrcLexer;
class CProcessor;
class CTracer;
class CProject;
struct CSourceLineInfo;
namespace dev {
struct CResourceData;
}

class CSrcView : public QWidget, public core::IComponentContainer {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
  Q_PROPERTY(QString DeviceName MEMBER DeviceName)
  Q_PROPERTY(bool ReadOnly READ GetReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool Modified READ GetModified STORED false)
  Q_PROPERTY(bool SourceMode READ GetSourceMode WRITE SetSourceMode)
  Q_PROPERTY(bool ChangeBorder READ GetChangeBorder WRITE SetChangeBorder)
  Q_PROPERTY(bool FullHint MEMBER FullHint)
  Q_PROPERTY(bool BinHint MEMBER BinHint)
  Q_PROPERTY(bool PopupEnabled MEMBER PopupEnabled)
  Q_PROPERTY(QObject* DisAsmView READ GetDisAsmViewObject STORED false)
  Q_PROPERTY(bool AutoDisAsmView MEMBER AutoDisAsmView)
  Q_PROPERTY(bool IsDisAsmView MEMBER IsDisAsmView)
  Q_PROPERTY(int DisAsmMul MEMBER DisAsmMul)
  Q_PROPERTY(int DisAsmDiv MEMBER DisAsmDiv)
  Q_PROPERTY(QObject* Messages READ GetMessagesObject STORED false)
  Q_PROPERTY(bool AutoMessages MEMBER AutoMessages)
  Q_PROPERTY(bool IsMessages MEMBER IsMessages)
  Q_PROPERTY(int MsgsMul MEMBER MsgsMul)
  Q_PROPERTY(int MsgsDiv MEMBER MsgsDiv)
  Q_PROPERTY(QString Styles READ GetStyles WRITE SetStyles)
  Q_PROPERTY(int CursorX READ GetCursorX WRITE SetCursorX)
  Q_PROPERTY(int CursorY READ GetCursorY WRITE SetCursorY)
  Q_PROPERTY(core::CMethodRef OnMouseUp READ GetOnMouseUp WRITE SetOnMouseUp)
  Q_PROPERTY(core::CMethodRef OnChange MEMBER OnChange)
  Q_PROPERTY(core::CMethodRef OnSelectSource MEMBER OnSelectSource)
 public:
  Q_INVOKABLE explicit CSrcView(QWidget* owner = nullptr);
  ~CSrcView() override;

  // ---- life cycle
  // Creates the editor and loads the file; with a processor the view also binds to its
  // tracer and project (breakpoints, instruction pointer, registration). False when the
  // view could not start.
  bool InitView(CProcessor* processor);
  void ResetView();
  bool IsReady() const { return FEditor != nullptr; }
  QsciScintilla* Editor() const { return FEditor; }
  CHighlightScript* Script() const { return FScript; }
  const std::string& ScriptName() const { return FScriptName; }

  // ---- properties
  QString GetFileName() const { return FFileName; }
  void SetFileName(const QString& name);
  // The file as the file system names it (absolute against the start folder).
  std::string AbsFileName() const;
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool GetModified() const;
  bool GetSourceMode() const { return FSourceMode; }
  // The editor's border follows the host form: none when it is maximised, single when
  // normal (a minimised form changes nothing). Stays false on a host that is no form.
  bool GetChangeBorder() const { return FChangeBorder; }
  void SetChangeBorder(bool value);
  bool HasBorder() const;
  void SetSourceMode(bool value);
  QString GetStyles() const;
  void SetStyles(const QString& text);
  // Caret column and line as the user counts them (from 1).
  int GetCursorX() const;
  int GetCursorY() const;
  void SetCursorX(int x);
  void SetCursorY(int y);
  Q_INVOKABLE void SetParentCaptionIfNeed();
  // (sender, button, modifiers, x, y) when a mouse button is released over the editor (the
  // sender) or over the open disassembly pane's grid.
  core::CMethodRef GetOnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(const core::CMethodRef& event);
  // The editor is the view's own (made by InitView, its text the file's): nothing below
  // the view is streamed, and what a stream brings there is not taken in.
  std::vector<QObject*> StreamedChildren() const override { return {}; }
  void InsertStreamedChild(QObject* child) override { child->deleteLater(); }
  QString DeviceName;
  bool FullHint = false, BinHint = false;
  // The view's popup menu (its items and the breakpoint dialog of a right click in the
  // gutter); a source window has it unless its template turns it off.
  bool PopupEnabled = true;
  // The panes below the text: each one's height is the view's height * Mul / Div. Auto*:
  // the pane was opened by the view itself (the instruction pointer inside a line, the
  // project's messages), so the view may close it again. Is*: the pane is open, and a
  // view read from a desktop opens it when it starts.
  bool AutoDisAsmView = false, IsDisAsmView = false, AutoMessages = false, IsMessages = false;
  int DisAsmMul = 0, DisAsmDiv = 0, MsgsMul = 0, MsgsDiv = 0;
  core::CMethodRef OnChange, OnSelectSource;

  // ---- the panes and the popup menu
  CDisAsmView* DisAsmPane() const;
  CMessages* MessagesPane() const;
  QObject* GetDisAsmViewObject() const;
  QObject* GetMessagesObject() const;
  // The popup commands of the two panes: open a closed pane (by hand) or close an open one.
  void SwitchDisAsm();
  void SwitchMessages();
  // The project's requests: show or hide the disassembly pane; show the messages pane, or
  // hide it when the view opened it itself.
  void DoShowDisAsm(bool show);
  void DoShowMessages(bool show);
  // The view's items of the popup menu, in their order (null for the separators): pane of
  // the disassembly (Alt+F2), pane of the messages (Esc), source mode, full hint, binary
  // hint, key bindings.
  const std::vector<QAction*>& PopupItems() const { return FItems; }
  // The popup menu as a right click shows it: the view's items, then the editor's own.
  QMenu* CreatePopup(QWidget* parent);
  // The key-binding dialog; on OK the keys apply to every source view at once.
  bool EditKeys();
  // The key bindings changed: every open view takes them.
  static void KeysChanged();

  // ---- file
  // Writes the editor's text when it holds changes (backup first when the projects ask for
  // one); a failure shows the box and keeps the text. True when nothing was left unsaved.
  bool DoSave();
  // Asked before the host window closes: true when it may close.
  bool DoCloseQuery();
  // Reloads the file when it changed on disk since it was read or written; with unsaved
  // edits the user is asked first (in job mode the edits are kept and the fact logged).
  // True when the file was reloaded.
  bool CheckFileChanged();

  // Opens the file named by a word at the caret (an include's name): the project opens it
  // when it exists against the start folder or the view's folder, else the project's
  // source of that name. False when nothing could be opened.
  bool DoOpenFile(const std::string& word);
  // The word with the characters that cannot stand in a file name trimmed from both ends.
  static std::string TrimFileWord(std::string_view word);

  // ---- navigation (lines from 1)
  void DoGoToLine(int line);
  void DoSelectMessage(int line, int column);
  void DoShow();
  int MessageLine() const { return FMessageLine; }

  // ---- marks (lines from 1)
  CMarkType MarkTypeAt(int line) const;
  // The line of the instruction-pointer mark, 0 when none.
  int IPLine() const;
  void DoGutterClick(int line, Qt::MouseButton button);
  bool DoIPChanged(dev::CResourceData* code, unsigned segment, unsigned address);
  void DoHideIPSelection(dev::CResourceData* code);
  bool DoNeedCurrentIP(dev::CResourceData** memory, unsigned* segment, unsigned* address);
  void SetBreakpoints();
  void ClearBreakInfo();

  // ---- find and replace (the histories are process-wide)
  bool Find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
  bool FindNext();
  int ReplaceAll(const QString& text, const QString& with, bool caseSensitive, bool wholeWord);
  void ShowFindDialog(bool replace);

  // Lines the view scrolls to keep a line visible (0-based top line, as the editor counts).
  static int ScrollTopFor(int line0, int top, int linesOnScreen);

 signals:
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct CMark {
    int Handle = -1;
    CMarkType Type = mkNone;
    esi::CLineInfo** Entry = nullptr;
  };
  class CHostedView;

  void BindEditor();
  bool LoadFile();
  void RememberFileStamp();
  void ScrollToLine(int line0);
  void CaretToLine(int line0, int column0);
  CMarkType EntryType(esi::CLineInfo** entry) const;
  CMark* FindMark(esi::CLineInfo** entry);
  CMark* MarkOnLine(int line0);
  void SetMark(esi::CLineInfo** entry, CMarkType type);
  void RemoveMark(esi::CLineInfo** entry);
  void CheckMovedMarks();
  void FetchLineBlock();
  void DoBreakChange(esi::CLineInfo** entry, int kind);
  void DoTranslatorChanged();
  void ApplyScript(CHighlightScript* script);
  void HookHost();
  void UnhookHost();
  void ApplyKeys();
  void LoadIcon();
  void CreateItems();
  void CheckItems();
  void OpenDisAsm();
  void CloseDisAsm();
  void OpenMessages();
  void CloseMessages();
  // Lays out, from the bottom: the messages pane and its splitter, the disassembly pane
  // and its splitter; the editor takes the rest.
  void LayoutPanes();
  // A pane made (its splitter above it) or let go (freed once the events in hand are over).
  void ShowPane(QWidget* pane, QPointer<QWidget>& splitter, bool& isOpen);
  void HidePane(QWidget* pane, QPointer<QWidget>& splitter, bool& isOpen);
  void PaneMoved(QWidget* pane, int height);
  void ReRegisterActive(bool isSource);
  // The view's window became the active one (or stopped being it).
  void Activated(bool active);
  bool IsActiveView() const;
  // The action of a key of the editor's bindings, or null.
  const std::function<void()>* BoundKey(const QKeyEvent* key) const;
  std::string ProcessorType() const;

  QsciScintilla* FEditor = nullptr;
  CSrcLexer* FLexer = nullptr;
  CHighlightScript* FScript = nullptr;
  std::string FScriptName;
  std::string FIconName;
  QString FFileName;
  bool FReadOnly = false;
  bool FSourceMode = false;
  bool FChangeBorder = false;
  void AdjustBorder();
  QString FKeptStyles;
  int FKeptX = 1, FKeptY = 1;
  std::int64_t FStampTime = 0, FStampSize = -1;

  CProcessor* FProcessor = nullptr;
  CTracer* FTracer = nullptr;
  CProject* FProject = nullptr;
  CSourceLineInfo* FBlock = nullptr;
  dev::CResourceData* FMemory = nullptr;
  std::vector<CMark> FMarks;
  esi::CLineInfo** FIPEntry = nullptr;
  int FMessageLine = 0;  // 1-based, 0 = none
  int FMessageHandle = -1;
  bool FMoveEventOn = true;
  bool FInReload = false;
  std::unique_ptr<CHostedView> FHosted;
  QPointer<QWidget> FHost;
  bool FActive = false;
  QPointer<CDisAsmView> FDisAsm;
  core::CMethodRef FOnMouseUp;
  QPointer<CMessages> FMessages;
  QPointer<QWidget> FDisAsmSplitter, FMessagesSplitter;
  std::vector<QAction*> FItems;
  std::vector<std::pair<QKeyCombination, std::function<void()>>> FKeys;
  QMetaObject::Connection FActivation;      // the document area's activation of the view's window
  esi::CLineInfo** FDialogEntry = nullptr;  // the line of an open breakpoint dialog
};

// Registers the view's class with the component model (once).
void RegisterSrcViewClass();
