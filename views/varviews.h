// Program variables: the variables view (debug-information variables looked up in the
// current scope, and user variables: ranges of words and bits of a processor resource)
// and the value view (one variable in several radices). Values are read and written
// through the processor's value layer.
#pragma once

#include <memory>

#include "controls/numsystems.h"
#include "objfile/esi.h"
#include "views/cellviews.h"
#include "views/uservars.h"

class CProcessor;
class CTracer;

namespace views {

// The cells of the variables view: debug variables first, then user variables. A cell
// without a description (unknown name, unknown resource, a value of 2048 bytes or more)
// shows a grey "0" and is neither read nor written.
class CVarModel : public CCellsModel {
 public:
  using CLookup = std::function<dbg::CValueInfo*(const std::string& name)>;
  void Build(CProcessor* processor, const CLookup& lookup, const core::CStrings& listDbgs,
             const core::CStrings& listVars);
  void Update(bool checkChanges);
  const dbg::CValueInfo* Value(int index) const;
  // A click: true to edit in place; a one-bit value is toggled and written at once.
  bool Click(int index);
  // A committed hexadecimal text: written, and text rewritten with the cell's digits.
  void Commit(int index, std::string& text);

 private:
  struct CEntry {
    dbg::CValueInfo* Value = nullptr;
    std::size_t Offset = 0;
    int Digits = 1;
  };
  CProcessor* FProcessor = nullptr;
  std::vector<CEntry> FEntries;
  std::vector<std::unique_ptr<dbg::CValueInfo>> FOwned;
  std::vector<std::uint8_t> FCurrent, FPrevious, FScratch;
  int FDebugCount = 0;
};

}  // namespace views

class CVarView : public CModelCellsView<views::CVarModel> {
  Q_OBJECT
  Q_PROPERTY(int CountVarCols MEMBER CountVarCols)
  Q_PROPERTY(core::CStrings* ListDbgs READ GetListDbgs WRITE SetListDbgs)
  Q_PROPERTY(core::CStrings* ListVars READ GetListVars WRITE SetListVars)
  Q_PROPERTY(core::CMethodRef OnValueMouseUp READ GetOnValueMouseUp WRITE SetOnValueMouseUp)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Vars; }
  Q_INVOKABLE explicit CVarView(QWidget* owner = nullptr);
  ~CVarView() override;
  int CountVarCols = 1;
  core::CStrings* GetListDbgs() { return &FListDbgs; }
  void SetListDbgs(core::CStrings* list) { AssignList(FListDbgs, list); }
  core::CStrings* GetListVars() { return &FListVars; }
  void SetListVars(core::CStrings* list) { AssignList(FListVars, list); }
  void ReCreate() override;
  // The current scope changed: debug variables are looked up again.
  void ScopeChanged(const dbg::CAreaInfo* scope);

 protected:
  bool InitView() override;
  // The variables selection dialog.
  bool Select() override;
  void ResetView() override;
  void ColumnsChanged(int columns) override { CountVarCols = columns; }
  // The event carries the variable's value description (null over no cell or an unknown one).
  void ValueMouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

 private:
  dbg::CValueInfo* Lookup(const std::string& name);
  core::CStringList FListDbgs, FListVars;
  const dbg::CAreaInfo* FScope = nullptr;
  CTracer* FTracer = nullptr;
};

class CValView : public CDeviceView {
  Q_OBJECT
  Q_PROPERTY(QString Variable MEMBER Variable)
  Q_PROPERTY(QString Systems READ GetSystems WRITE SetSystems)
 public:
  Q_INVOKABLE explicit CValView(QWidget* owner = nullptr);
  ~CValView() override;
  // A debug variable's name (name/caption form) or "$" and a user variable's text.
  QString Variable;
  QString GetSystems() const;
  void SetSystems(const QString& systems) { FSystems = systems; }
  controls::CNumSystems* Control() const { return FControl; }
  const dbg::CValueInfo* Value() const { return FValue; }
  void ReCreate();
  // The variable selection dialog; on OK the value is looked up again.
  bool Properties() override;

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;

 private:
  QString FSystems = "16+;10+;2+";
  controls::CNumSystems* FControl = nullptr;
  dbg::CValueInfo* FValue = nullptr;
  std::unique_ptr<dbg::CValueInfo> FOwned;
  std::vector<std::uint8_t> FBuffer;  // the value read at a draw
  CTracer* FTracer = nullptr;
  const dbg::CAreaInfo* FScope = nullptr;
};
