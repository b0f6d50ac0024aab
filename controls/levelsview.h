// The levels view: an expandable two-column list of names and values (watch expressions and
// variables). The owner hands out a data pointer per item and answers for names, children,
// values, edits and deletions; values are fetched while drawing and a value that changed
// since the previous fetch is drawn red. CLevelTree is the item list without a display;
// CFlatLevelsView draws it in a flat list view and edits names and values in place.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/flatlists.h"

namespace controls {

struct CLevelItem {
  // clang-format off
  enum : uint32_t { Expanded = 2, LastChild = 4, CountKnown = 8, ValueCurrent = 16, ValueKnown = 32, ValueChanged = 64 };
  // clang-format on
  std::string Name, Value;
  int32_t Level = 0;
  int32_t ChildCount = 0;
  uint32_t Flags = 0;
  void* Data = nullptr;
  int32_t Parent = -1;
  int32_t Indent = 15;
};

class CLevelTree {
 public:
  static constexpr int Step = 15;  // pixels of one level

  CLevelTree() = default;
  CLevelTree(const CLevelTree&) = delete;
  CLevelTree& operator=(const CLevelTree&) = delete;
  ~CLevelTree() { FreeLevels(0, Count()); }

  int Count() const { return int(FItems.size()); }
  const CLevelItem& Item(int i) const { return FItems[size_t(i)]; }
  CLevelItem& Item(int i) { return FItems[size_t(i)]; }

  // One level-0 item per text (all items given up first).
  void ReCreateLevel0(const core::CStrings& texts);
  void Add(const std::string& text);
  void FreeLevels(int first, int n);
  void MoveLevels(int index, int delta);
  int GetItemsPerLevel(int i) const;
  void Expande(int i);
  void Collapse(int i, int& n);
  void CollapseAll();
  void ValuesChanged();
  // Given up items with their descendants; 0 when refused.
  int Delete(int i);
  // The child count and the value for drawing (fetched when not known or not current).
  void FetchChildCount(int i);
  void FetchValue(int i);
  // The editor's result: item -1 is the new-item row.
  void TextChanged(int item, bool value, const std::string& text);
  // Moves the selection marks of the rows from index on by delta rows.
  static void MoveSelection(std::vector<bool>& selected, int index, int delta);

  std::function<std::string(void* parent, const std::string& name, int idx, void*& data)> OnGetLevelData;
  std::function<void(void* data)> OnDelLevelData;
  std::function<std::string(void* data)> OnGetValue;
  std::function<int(void* data)> OnGetChildsCount;
  std::function<bool(void* data, std::string& value)> OnSetValue;
  std::function<bool(void* data, std::string& value)> OnCanEditValue;
  std::function<bool(int level, void* data)> OnCanEditName;
  std::function<bool(int level, void* data)> OnCanDelItem;
  std::function<std::string(void*data)> OnNameHint, OnValueHint;

 private:
  std::vector<CLevelItem> FItems;
};

// The editor of names and values: Enter ends the edit, Escape restores the text first.
class CInplaceEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit CInplaceEditor(QWidget* parent);
  bool IsEdit() const { return FIsEdit; }
  void Start(const QRect& r, const QString& text, char key);
  // Ends the edit without a change (the saved text comes back).
  void Cancel();
  std::function<void(const QString&)> OnTextChanged;
  std::function<void()> Ended;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Finish();
  QString FSaved;
  bool FIsEdit = false;
};

class CFlatLevelsView : public CFlatSimpleListView {
  Q_OBJECT
  Q_PROPERTY(int NameWidth READ GetNameWidth WRITE SetNameWidth)
  Q_PROPERTY(bool CanAddItem MEMBER CanAddItem)
  Q_PROPERTY(core::CStrings* Level0 READ GetLevel0 WRITE SetLevel0)
  Q_PROPERTY(int LinesCount READ GetLinesCount WRITE SetLinesCount STORED false)
 public:
  Q_INVOKABLE explicit CFlatLevelsView(QWidget* owner = nullptr);
  ~CFlatLevelsView() override;

  CLevelTree& Tree() { return FTree; }
  int GetNameWidth() const { return FNameWidth; }
  // clang-format off
  void SetNameWidth(int w) { FNameWidth = w; List()->viewport()->update(); }
  // clang-format on
  core::CStrings* GetLevel0();
  void SetLevel0(core::CStrings* texts);
  int Level0Count() const;
  int LineHeight() const { return CharHeight > 15 ? CharHeight + 1 : 16; }
  int GetAlignHeight() const override { return LineHeight(); }
  int GetPageSize() const override;
  bool CanAddItem = false;
  CInplaceEditor* Editor() const { return FEditor; }

  void Add(const std::string& text);
  void UpdateItems();
  void UpdateList();
  void TreeChanged();
  void ValuesChanged();
  bool DeleteSelected();
  bool ExpandeSelected();
  bool CollapseSelected();
  // Starts the editor on an item's name or value (item Count() is the new-item row).
  void Edit(int i, bool value, char key);
  // Draws row r into rect (the list's delegate calls it).
  void DrawItem(QPainter& p, const QRect& rect, int r, bool selected);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<bool> Selection() const;
  void SetSelection(const std::vector<bool>& selected);
  void DoTextChanged(const QString& text);
  // The items are about to be rebuilt: an open edit ends without a change, so that what is
  // typed cannot land on whatever item then has the edited index (or become a new one).
  void DropEdit();
  bool MouseDown(const QPoint& p);
  bool KeyPress(QKeyEvent* event);
  void MouseMove(const QPoint& p);

  CLevelTree FTree;
  core::CStringList FLevel0;
  int FNameWidth = 100;
  int FLastClicked = -1;
  CInplaceEditor* FEditor = nullptr;
  static constexpr int NoEdit = -2;  // FEditItem when no edit may commit
  int FEditItem = NoEdit;            // -1: the new-item row
  bool FEditValue = false;
};

}  // namespace controls
