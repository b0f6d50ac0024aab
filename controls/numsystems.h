// The number-system editor: one value of Bits bits shown at once in several number systems,
// one cell per system in a value grid. CNumberSystems is the headless part (systems, formats,
// the key filter, the commit, the colour state); CNumSystems the widget over a value grid.
#pragma once

#include <QMenu>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/flatvalues.h"

namespace controls {

class CNumberSystems {
 public:
  explicit CNumberSystems(CValuesModel& values);

  int Bits() const { return FBits; }
  void SetBits(int bits);
  const std::string& Systems() const { return FSystems; }
  void SetSystems(const std::string& systems);
  const std::string& Number() const { return FNumber; }
  void SetNumber(const std::string& hex) { CheckNumber(hex, true); }
  bool ChangeColor = false;
  bool ChangeBits = false;

  void ApplyVisible();
  void ReCreate();
  // The next change of the value is shown in the normal colour.
  void Reset() { FFresh = true; }
  void UpdateNumber();
  void CheckNumber(const std::string& hex, bool parse);
  void SetColor(QRgb color);
  void UpdateNums();
  const std::vector<uint8_t>& Value() const { return FValue; }

  int ShownCount() const { return int(FShown.size()); }
  int ShownRadix(int cell) const { return FRadices[size_t(FShown[size_t(cell)])]; }
  bool ShownSigned(int cell) const { return HasLetter(FShown[size_t(cell)], 's'); }
  bool ShownFloat(int cell) const { return HasLetter(FShown[size_t(cell)], 'f'); }

  // The value grid's handlers.
  void DoKeyPress(int idx, int pos, char& key);
  void DoValueUpdate(int idx, std::string& v);
  bool DoValueClick(int idx);
  void DoProperties();

  // A proposed value (bytes of the current size); true accepts it.
  std::function<bool(const uint8_t* proposed)> OnChange;
  // A refused key.
  std::function<void()> Beep;

 private:
  char Letter(int system, int position) const;
  // The form letters after the shown mark ("10+s", "10+f"); a skipped letter needs no filler.
  bool HasLetter(int system, char letter) const;
  void SetAllColors(QRgb color);
  QRgb NormalColor() const;

  CValuesModel& FValues;
  int FBits = 0;
  std::string FSystems, FNumber;
  std::vector<uint8_t> FValue, FCandidate;
  std::vector<int> FRadices;
  std::vector<uint32_t> FAttributes;
  std::vector<int> FShown;
  bool FFresh = false;
};

class CNumSystems : public CFlatValues {
  Q_OBJECT
  Q_PROPERTY(int Bits READ GetBits WRITE SetBits)
  Q_PROPERTY(bool ChangeBits READ GetChangeBits WRITE SetChangeBits)
  Q_PROPERTY(QString Systems READ GetSystems WRITE SetSystems)
  Q_PROPERTY(QString Number READ GetNumber WRITE SetNumber)
  Q_PROPERTY(bool PopupEnabled READ GetPopupEnabled WRITE SetPopupEnabled)
  Q_PROPERTY(bool ChangeColor READ GetChangeColor WRITE SetChangeColor)
 public:
  Q_INVOKABLE explicit CNumSystems(QWidget* owner = nullptr);
  ~CNumSystems() override;

  CNumberSystems& Systems() { return FNum; }
  int GetBits() const { return FNum.Bits(); }
  void SetBits(int v) { FNum.SetBits(v); }
  bool GetChangeBits() const { return FNum.ChangeBits; }
  void SetChangeBits(bool v) { FNum.ChangeBits = v; }
  QString GetSystems() const { return QString::fromStdString(FNum.Systems()); }
  void SetSystems(const QString& s) { FNum.SetSystems(s.toStdString()); }
  QString GetNumber() const { return QString::fromStdString(FNum.Number()); }
  void SetNumber(const QString& s) { FNum.SetNumber(s.toStdString()); }
  bool GetChangeColor() const { return FNum.ChangeColor; }
  void SetChangeColor(bool v) { FNum.ChangeColor = v; }
  // The popup opens on a right click while enabled.
  bool GetPopupEnabled() const { return FPopupEnabled; }
  void SetPopupEnabled(bool on);
  QMenu* PopupMenu() const { return FPopup; }

 private:
  CNumberSystems FNum;
  QMenu* FPopup = nullptr;
  bool FPopupEnabled = true;
};

}  // namespace controls
