// The value grid: a fixed set of cells, each a label and a value field of a fixed width in
// characters, in columns of equal row count, split into sections by separators. The model
// (CValuesModel) holds the cells, the layout arithmetic and the overwrite editing; the
// widget (CFlatValues) draws it, highlights the field under the mouse and shows hints.
#pragma once

#include <QColor>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

#include "controls/flatsunken.h"
#include "controls/hintsupport.h"
#include "core/stringlist.h"

namespace controls {

class CValuesModel {
 public:
  CValuesModel();

  // Rows for a cells in cols columns, dropping columns that would stay empty; cols is
  // rewritten with the count used.
  static int CalcRows(int a, int& cols);

  void SetLabelLengths(const std::string& text);
  void SetValueLengths(const std::string& text);
  void SetSeparators(const std::string& text);
  const std::string& LabelLengths() const { return FLabelText; }
  const std::string& ValueLengths() const { return FValueText; }
  const std::string& Separators() const { return FSepText; }
  int CountCols() const { return FCountCols; }
  void SetCountCols(int cols);
  int LabelWidth(int idx) const { return idx < int(FLabelW.size()) ? FLabelW[size_t(idx)] : 0; }
  int ValueWidth(int idx) const { return idx < int(FValueW.size()) ? FValueW[size_t(idx)] : 0; }
  QRgb ValueColor(int idx) const { return FColors[size_t(idx)]; }
  void SetValueColor(int idx, QRgb color);

  core::CStringList& Labels() { return FLabels; }
  core::CStringList& Values() { return FValues; }
  std::string Value(int idx) const { return idx >= 0 && idx < FValues.Count() ? FValues.At(idx) : std::string(); }
  void SetValue(int idx, const std::string& v);

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdating; }

  // ---- layout ----
  int CharWidth = 8, CharHeight = 16;
  // Recomputes columns, widths and the size; false when there is nothing to lay out.
  bool CalcParams();
  int Rows() const { return FRows; }
  int ColumnCount() const { return int(FColFirst.size()); }
  int ColumnFirst(int col) const { return FColFirst[size_t(col)]; }
  int ColumnLast(int col) const { return FColLast[size_t(col)]; }
  // x of the column's labels and of its values (x0).
  int ColumnLabelX(int col) const { return FColLabelX[size_t(col)]; }
  int ColumnValueX(int col) const { return FColValueX[size_t(col)]; }
  // x of the sunken lines between sections.
  const std::vector<int>& SectionLines() const { return FLineX; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int ColumnOf(int idx) const;
  // Frame rectangle of a value field.
  QRect CalcRect(int idx) const;
  // Cell whose value field holds the point, -1 when none; its rectangle and character.
  int GetIdx(const QPoint& p, QRect* r, int* charPos) const;
  // Column count for a requested width (current width given); -1 when it stays.
  int ColsForWidth(int requested, int current) const;

  // ---- editing ----
  int HotIndex = -1, HotChar = 0;
  int EditIndex() const { return FEditIndex; }
  int CaretX() const { return FCaretX; }
  bool Focused() const { return FFocused; }
  const std::string& SavedValue() const { return FSaved; }
  // A press on the hot cell (or off the cells); the model takes or gives the focus.
  void MouseDown();
  void FocusGained();
  void FocusLost();
  // Returns true when consumed.
  bool KeyDown(int key);
  void KeyPress(char& c);
  void ApplyChanges();
  enum { kEnter = 1, kEscape, kLeft, kRight };

  std::function<bool(int idx)> OnValueClick;
  std::function<void(int idx, int x, char& c)> OnKeyPress;
  std::function<void(int idx, std::string& v)> OnValueUpdate;

  // What the widget does for the model (unset when headless).
  std::function<void()> Invalidate;
  std::function<void()> TakeFocus;
  std::function<void()> ReleaseFocus;
  std::function<void()> CaretChanged;
  std::function<void()> SizeChanged;

 private:
  void Parse(const std::string& text, std::vector<int>& out);
  void CallInvalidate() {
    if (Invalidate) Invalidate();
  }
  void GiveFocusBack();
  void StartEdit(int idx);

  std::string FLabelText, FValueText, FSepText;
  std::vector<int> FLabelW, FValueW, FSeps;
  std::vector<QRgb> FColors;
  int FCount = 0, FCountCols = 0, FRows = 0;
  core::CStringList FLabels, FValues;
  bool FUpdating = false;
  std::vector<int> FColFirst, FColLast, FColLabel, FColValue, FColLabelX, FColValueX, FLineX;
  std::vector<bool> FColSepAfter;
  double FMeanLabel = 0, FMeanValue = 0;
  int FWidth = 0, FHeight = 0;
  int FEditIndex = -1, FCaretX = 0;
  bool FFocused = false;
  std::string FSaved;
};

class CFlatValues : public CFlatSunken {
  Q_OBJECT
  Q_PROPERTY(QString LabelLengths READ GetLabelLengths WRITE SetLabelLengths)
  Q_PROPERTY(QString ValueLengths READ GetValueLengths WRITE SetValueLengths)
  Q_PROPERTY(core::CStrings* Labels READ GetLabels WRITE SetLabels)
  Q_PROPERTY(core::CStrings* Values READ GetValues WRITE SetValues)
  Q_PROPERTY(int CountCols READ GetCountCols WRITE SetCountCols)
  Q_PROPERTY(QString Separators READ GetSeparators WRITE SetSeparators)
  Q_PROPERTY(int HintPos READ GetHintPos WRITE SetHintPos)
  Q_PROPERTY(core::CMethodRef OnMouseUp MEMBER OnMouseUp)
 public:
  Q_INVOKABLE explicit CFlatValues(QWidget* owner = nullptr);
  ~CFlatValues() override;

  CValuesModel& Model() { return FModel; }
  QString GetLabelLengths() const { return QString::fromStdString(FModel.LabelLengths()); }
  void SetLabelLengths(const QString& s) { FModel.SetLabelLengths(s.toStdString()); }
  QString GetValueLengths() const { return QString::fromStdString(FModel.ValueLengths()); }
  void SetValueLengths(const QString& s) { FModel.SetValueLengths(s.toStdString()); }
  core::CStrings* GetLabels() { return &FModel.Labels(); }
  void SetLabels(core::CStrings* s) {
    if (s && s != &FModel.Labels()) FModel.Labels().Assign(*s);
  }
  core::CStrings* GetValues() { return &FModel.Values(); }
  void SetValues(core::CStrings* s) {
    if (s && s != &FModel.Values()) FModel.Values().Assign(*s);
  }
  int GetCountCols() const { return FModel.CountCols(); }
  void SetCountCols(int v) { FModel.SetCountCols(v); }
  QString GetSeparators() const { return QString::fromStdString(FModel.Separators()); }
  void SetSeparators(const QString& s) { FModel.SetSeparators(s.toStdString()); }
  int GetHintPos() const { return int(HintPos); }
  void SetHintPos(int v) { HintPos = CConnectPos(v); }
  void BeginUpdate() { FModel.BeginUpdate(); }
  void EndUpdate() { FModel.EndUpdate(); }
  // Chooses the column count for a requested size; s receives the actual size.
  void DoSize(QSize& s);

  CConnectPos HintPos = CConnectPos::cpNone;
  std::function<void(CFlatValues*, int idx)> OnValueMouseEnter, OnValueMouseExit;
  std::function<void(CFlatValues*, int idx, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnValueMouseUp;
  std::function<QString(CFlatValues*, int idx)> OnShowHint;

  void FontChanged() override;
  bool IsMouseInside(const QPoint& screenPoint) override;
  void SafeEnter() override;
  void SafeExit() override;

 protected:
  void PaintClient(QPainter& p) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void MouseReleased(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ApplySize();
  void LeaveHot();
  void Hover(const QPoint& screenPoint);

  CValuesModel FModel;
  QFont FCellFont;
};

}  // namespace controls
