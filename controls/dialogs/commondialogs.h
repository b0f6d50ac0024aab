// The common dialogs of the environment, each reached through one function that fills the
// cached form, runs it modally and answers true for OK, writing results back only then.
// What each dialog reads and returns is a model of its own, so the rules hold without a
// window; in job mode no dialog is shown and the default answer is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/appcontext.h"
#include "core/paramlist.h"
#include "core/paths.h"
#include "core/stringlist.h"

class QWidget;
namespace gui {
class CWidgetComponentUI;
}

namespace controls {

// ---- Message and question with a do-not-show-again box ----
// In job mode the message is taken as read (true, show again); the question keeps its answer.
bool ConditionMessageExecute(const std::string& caption, const std::string& message, bool& showAgain);
bool ConditionConfirmExecute(const std::string& caption, const std::string& question, bool& answer, bool& showAgain);

// ---- Pick a text ----
struct CSelectStringModel {
  core::CTextList Texts;
  bool Sorted = false;
  // The texts in the order the list shows them.
  core::CTextList Shown() const;
  // Row to preselect for the caller's index (-1: none).
  int InitialRow(int index) const;
  // The caller's index for the chosen row (-1: none).
  int ResultIndex(int row) const;
};
bool SelectStringExecute(const std::string& caption, const core::CTextList& texts, int& index, bool sorted);

// ---- Pick a folder, answered relative to a base folder ----
bool SelectDirExecute(QWidget* owner, const std::string& caption, const std::string& base, std::string& folder);

// ---- The window list ----
// Captions of the visible top-level windows except the main window, the list itself and
// one just closed.
core::CTextList WindowsListCaptions(const QWidget* main, const QWidget* dialog, const QWidget* closed);
bool WindowsListExecute(const core::CTextList& openable, std::string& chosen);

// ---- List editors ----
// states holds one flag per name.
bool BoolListEditExecute(const std::string& caption, const core::CTextList& names, std::vector<bool>& states);
// Rows of the check list: (top, height); the width of a row is its text width plus Extra.
struct CBoolListGeometry {
  int RowHeight = 13;
  int Extra = 13;
  int Top(int row) const { return 2 + row * (RowHeight + 1); }
};
CBoolListGeometry BoolListGeometry(int blankWidth, int blankHeight);

struct CSetEditorModel {
  core::CTextList Items;
  bool AllowEmpty = false;
  int Selected = -1;
  // Appends the text (duplicates too); an empty text only when allowed.
  bool Add(const std::string& text);
  void Delete();
  void Up();
  void Down();
  void Clear();
  bool CanAccept() const { return !Items.empty(); }
};
bool SetEditorExecute(const std::string& caption, core::CStrings& list, bool allowEmpty);

// ---- Parameters ----
class CEditParametersModel {
 public:
  struct CRow {
    std::string Name;
    std::string Value;
  };
  // The working copy is the caller's list; rows are sorted by name.
  void Open(const core::CParamList& list);
  std::vector<CRow> Rows;
  core::CParamList Work;
  const core::CParamList* Caller = nullptr;
  // The program's context: files are named against its start folder.
  const core::CAppContext* App = nullptr;
  std::string Description(int row) const;
  // A double click flips "true"/"false" in any letter case.
  void Toggle(int row);
  // The rows' texts parsed into the working copy.
  void Parse();
  void Save(const std::string& file);
  void Load(const std::string& file);
  // The folder chosen files are relative to for that parameter.
  std::string BasePathFor(int row) const;
  void Accept(core::CParamList& list);
};
// The window caption: alone for an empty caption, else before followed by the caption.
std::string ParametersCaption(const std::string& caption, const std::string& alone = "Параметры",
                              const std::string& before = "Параметры ");
bool EditParametersExecute(const core::CAppContext& app, const std::string& caption, core::CParamList& list);

// ---- Desktop selection at start-up ----
using CLanguageMethod = std::function<std::string(const std::string& language)>;
class CSelectDesktopModel {
 public:
  // Desktops of the folder, by name without extension.
  void Fill(const std::string& folder, const std::string& ext);
  // Row of the named desktop (name without folder and extension, ignoring case), else 0.
  int InitialRow(const std::string& file) const;
  std::string FileOf(int row) const { return Entries[size_t(row)] + "." + Ext; }
  // Restores a desktop from its backup: swaps them when the desktop exists and the question
  // is answered yes, else renames the backup. False when nothing changed.
  bool Restore(const std::string& backup, const std::function<bool(const std::string& desktop)>& confirm);
  // Copies the row's desktop over target (relative to the folder); the row of the copy.
  int Copy(int row, const std::string& target);
  // Deletes exactly the row's desktop file after the question; false when kept.
  bool Delete(int row, const std::function<bool(const std::string& file)>& confirm);

  std::string Folder;
  std::string Ext;
  core::CTextList Entries;
};
// The desktops of the start folder startFolder are offered, and chosen relative to it.
bool SelectDesktopExecute(std::string& file, const std::string& startFolder, const std::string& ext,
                          const core::CTextList& languages, const std::string& current, CLanguageMethod method);

// ---- Number systems of the number-system editor ----
// A flags word is a system's attribute word as the editor's Systems text holds it
// (AttrLetter): the first letter '+' shown / '-' hidden, then 's' signed, 'f' float.
struct CNumSystemsModel {
  int Bits = 1;
  bool BitsEditable = true;
  std::vector<int> Radices;
  std::vector<uint32_t> Flags;
  std::vector<std::string> Names() const;
  std::vector<bool> Checked() const;
  static bool CanAccept(const std::vector<bool>& checked);
  // The results: bits when editable and the first letter of each flags word; the other
  // letters come back unchanged.
  void Apply(int position, const std::vector<bool>& checked, int& bits, uint32_t* flags) const;
};
bool NumSystemsPropertiesExecute(int& bits, const int* radices, uint32_t* flags, int count, bool bitsEditable);

// ---- Progress window (not modal) ----
void ShowProgressShow(int minimum, int maximum);
void ShowProgressSetText(const std::string& text);
void ShowProgressSetPosition(int position, int percent);
void ShowProgressClose();
QWidget* ProgressWindow();

// ---- Error while an object of a component file is read ----
bool LoadErrorExecute(const std::string& className, const std::string& name, const std::string& text,
                      bool& deleteObject, bool canDelete);
// The component model's boxes with the load-error dialog.
std::unique_ptr<gui::CWidgetComponentUI> NewDialogComponentUI();

}  // namespace controls
