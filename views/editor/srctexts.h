// The texts of the source editor: its boxes, its popup items and its dialogs. They are the
// published properties of one object registered with the language engine under
// "CSrcTexts", so the language file replaces them; the built-in defaults are English.
#pragma once

#include <QObject>
#include <QString>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "views/editor/phraseids.h"

class CSrcTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileChanged MEMBER FileChanged)
  Q_PROPERTY(QString SaveChanges MEMBER SaveChanges)
  Q_PROPERTY(QString ChangedOnDisk MEMBER ChangedOnDisk)
  Q_PROPERTY(QString ReloadQuestion MEMBER ReloadQuestion)
  Q_PROPERTY(QString ReloadKept MEMBER ReloadKept)
  Q_PROPERTY(QString CantSave MEMBER CantSave)
  Q_PROPERTY(QString CantSaveCaption MEMBER CantSaveCaption)
  Q_PROPERTY(QString Confirmation MEMBER Confirmation)
  Q_PROPERTY(QString ReadOnlyWord MEMBER ReadOnlyWord)
  Q_PROPERTY(QString NoLineInfo MEMBER NoLineInfo)
  Q_PROPERTY(QString NoCodeOnLine MEMBER NoCodeOnLine)
  Q_PROPERTY(QString DisAsmItem MEMBER DisAsmItem)
  Q_PROPERTY(QString MessagesItem MEMBER MessagesItem)
  Q_PROPERTY(QString SourceModeItem MEMBER SourceModeItem)
  Q_PROPERTY(QString FullHintItem MEMBER FullHintItem)
  Q_PROPERTY(QString BinHintItem MEMBER BinHintItem)
  Q_PROPERTY(QString KeysItem MEMBER KeysItem)
  Q_PROPERTY(QString UndoItem MEMBER UndoItem)
  Q_PROPERTY(QString RedoItem MEMBER RedoItem)
  Q_PROPERTY(QString CutItem MEMBER CutItem)
  Q_PROPERTY(QString CopyItem MEMBER CopyItem)
  Q_PROPERTY(QString PasteItem MEMBER PasteItem)
  Q_PROPERTY(QString DeleteItem MEMBER DeleteItem)
  Q_PROPERTY(QString SelectAllItem MEMBER SelectAllItem)
  Q_PROPERTY(QString GoToLineCaption MEMBER GoToLineCaption)
  Q_PROPERTY(QString LineLabel MEMBER LineLabel)
  Q_PROPERTY(QString FindCaption MEMBER FindCaption)
  Q_PROPERTY(QString ReplaceCaption MEMBER ReplaceCaption)
  Q_PROPERTY(QString TextToFind MEMBER TextToFind)
  Q_PROPERTY(QString ReplaceWith MEMBER ReplaceWith)
  Q_PROPERTY(QString CaseSensitive MEMBER CaseSensitive)
  Q_PROPERTY(QString WholeWords MEMBER WholeWords)
  Q_PROPERTY(QString Backward MEMBER Backward)
  Q_PROPERTY(QString FindNextButton MEMBER FindNextButton)
  Q_PROPERTY(QString ReplaceButton MEMBER ReplaceButton)
  Q_PROPERTY(QString ReplaceAllButton MEMBER ReplaceAllButton)
  Q_PROPERTY(QString CloseButton MEMBER CloseButton)
  Q_PROPERTY(QString KeysCaption MEMBER KeysCaption)
  Q_PROPERTY(QString CommandsLabel MEMBER CommandsLabel)
  Q_PROPERTY(QString AssignedKeysLabel MEMBER AssignedKeysLabel)
  Q_PROPERTY(QString KeyConflict MEMBER KeyConflict)
  Q_PROPERTY(QString OkButton MEMBER OkButton)
  Q_PROPERTY(QString CancelButton MEMBER CancelButton)
  Q_PROPERTY(core::CStrings* CommandNames READ GetCommandNames WRITE SetCommandNames)
 public:
  // The one object; registered with the language engine once the engine exists.
  static CSrcTexts& Get();

  QString FileChanged = "File \"%s\" has changed.";
  QString SaveChanges = "Do you wish to save the changes ?";
  QString ChangedOnDisk = "File \"%s\" time/date changed.";
  QString ReloadQuestion = "Reload?";
  QString ReloadKept = "File \"%s\" changed on disk; the edits in the editor were kept.";
  QString CantSave = "Не удается сохранить файл";
  QString CantSaveCaption = "Ошибка";
  QString Confirmation = "Confirmation";
  QString ReadOnlyWord = "read only";
  // The application's messages 6 and 7; the environment sets them from its tables.
  QString NoLineInfo = "The source window has no line information";
  QString NoCodeOnLine = "The source has no line for this position";
  QString DisAsmItem = "Disassembly";
  QString MessagesItem = "Messages";
  QString SourceModeItem = "Source mode";
  QString FullHintItem = "Full hint";
  QString BinHintItem = "Binary hint";
  QString KeysItem = "Key bindings...";
  // The editing items of the editor component's own menu (its English texts).
  QString UndoItem = "&Undo";
  QString RedoItem = "&Redo";
  QString CutItem = "Cu&t";
  QString CopyItem = "&Copy";
  QString PasteItem = "&Paste";
  QString DeleteItem = "Delete";
  QString SelectAllItem = "Select All";
  QString GoToLineCaption = "Go to line";
  QString LineLabel = "Line";
  QString FindCaption = "Find Text";
  QString ReplaceCaption = "Replace Text";
  QString TextToFind = "Text to find:";
  QString ReplaceWith = "Replace with:";
  QString CaseSensitive = "Case sensitive";
  QString WholeWords = "Whole words";
  QString Backward = "Search backward";
  QString FindNextButton = "Find next";
  QString ReplaceButton = "Replace";
  QString ReplaceAllButton = "Replace &All";
  QString CloseButton = "Close";
  QString KeysCaption = "Key Setup";
  QString CommandsLabel = "Commands:";
  QString AssignedKeysLabel = "Assigned keys:";
  // Followed by the two commands' names.
  QString KeyConflict = "Key assignment conflict between";
  QString OkButton = "&OK";
  QString CancelButton = "&Cancel";

  core::CStrings* GetCommandNames() { return &FCommandNames; }
  void SetCommandNames(core::CStrings* names);
  // The name a person reads for a command of the key bindings (its own name when the
  // list has none for it).
  QString CommandName(int index, const std::string& command) const;

 private:
  CSrcTexts();
  core::CStringList FCommandNames;
  bool FRegistered = false;
};

// Shorthand for the one object.
inline CSrcTexts& SrcTexts() { return CSrcTexts::Get(); }

// The application can supply the editor's texts by phrase number (4097 to 4310: boxes,
// dialogs, key commands), one table per language. Until it installs a handler, the editor
// keeps its own texts.
using CPhraseHandler = const char* (*)(int id);
void SetPhraseHandler(CPhraseHandler handler);
CPhraseHandler PhraseHandler();
// The text of a phrase from the installed handler; when none is installed or its text is
// empty, the editor's own (a property of CSrcTexts), or the empty text for a phrase the
// editor has no own text for.
QString SrcPhrase(EPhrase phrase);
