// Headless models of the label/value views: registers and flags, bits, pin groups and the
// two counters of a processor. A model keeps the shown cells (label, value text, colour
// mark), compares each value with the one of the previous draw, and writes edits into the
// resource storage with one after-write notification inside the device's update bracket.
// The widgets over them only paint the cells and pass clicks, keys and commits through.
//
// Updates allocate nothing: the value texts keep their length and are written in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/hintsupport.h"
#include "core/stringlist.h"
#include "plugin/plugin.h"

namespace views {

enum class CMark : std::uint8_t { Normal, Changed, Gray };

// What a model needs of the device it shows: the update bracket whose closing refreshes
// every view of the device.
class IViewTarget {
 public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

 protected:
  ~IViewTarget() = default;
};

struct CCell {
  std::string Label;
  std::string Value;
  CMark Mark = CMark::Normal;
};

// The resources of one group of a device chain: from first up to (not including) end.
std::vector<dev::CResourceData*> GroupResources(dev::CResourceData* first, dev::CResourceData* end);
// A typed key for a hexadecimal field: digits pass in upper case, control characters as
// they are; false (beep and drop) for anything else.
bool FilterHexKey(char& c);
bool FilterDecKey(char& c);

// Cells shared by the label/value models, with the texts for the value grid.
class CCellsModel {
 public:
  std::vector<CCell> Cells;
  std::string LabelLengths, ValueLengths, Separators;
  int Count() const { return int(Cells.size()); }

 protected:
  void AddCell(const std::string& label, int valueLength, char fill);
  void ClearCells();
};

// Registers (hexadecimal) then flags ("0"/"1"), in the order of their lists.
class CRegModel : public CCellsModel {
 public:
  // Lines naming no register (flag) of the device are left out.
  void Build(const std::vector<dev::CResourceData*>& registers, const std::vector<dev::CResourceData*>& flags,
             const core::CStrings& listRegs, const core::CStrings& listFlgs);
  void Update(bool checkChanges);
  int RegisterCount() const { return int(FRegs.size()); }
  bool IsRegister(int index) const { return index >= 0 && index < RegisterCount(); }
  dev::CResourceData* Resource(int index) const;
  // A click: true for a register (edit in place); a flag is toggled and false returned.
  bool Click(int index, IViewTarget* target);
  // A committed register text; the text becomes the value read back.
  void Commit(int index, std::string& text, IViewTarget* target);
  std::string Hint(int index) const;

 private:
  struct CRegEntry {
    dev::CResourceData* Resource;
    int Digits;
    controls::CHintWidthInfo Info;
    std::vector<std::uint8_t> Previous;
  };
  struct CFlagEntry {
    dev::CResourceData* Resource;
    std::uint32_t Mask;
    std::uint32_t Last;
  };
  std::vector<CRegEntry> FRegs;
  std::vector<CFlagEntry> FFlags;
  std::vector<std::uint8_t> FScratch;
};

// Single-bit resources as "0"/"1"; a click toggles the bit.
class CBitModel : public CCellsModel {
 public:
  void Build(const std::vector<dev::CResourceData*>& bits, const core::CStrings& listBits);
  void Update(bool checkChanges);
  dev::CResourceData* Resource(int index) const;
  void Click(int index, IViewTarget* target);

 private:
  struct CEntry {
    dev::CResourceData* Resource;
    std::uint32_t Mask;
    std::uint32_t Last;
  };
  std::vector<CEntry> FEntries;
};

// Pin groups: the first half of the cells shows what the pins read (with labels), the
// second half what the device drives (editable with "0", "1", "Z").
class CPinModel : public CCellsModel {
 public:
  void Build(const std::vector<dev::CResourceData*>& pins, const core::CStrings& listPins);
  void Update(bool checkChanges);
  int Shown() const { return int(FEntries.size()); }
  bool IsDriven(int index) const { return index >= Shown() && index < 2 * Shown(); }
  static bool FilterKey(char& c);
  void Commit(int index, std::string& text, IViewTarget* target);

 private:
  struct CEntry {
    dev::CResourceData* Resource;
    std::uint16_t LastRead, LastDriven;
  };
  std::uint16_t PinWord(const CEntry& e, const void* storage) const;
  std::vector<CEntry> FEntries;
};

// Clock ticks and executed instructions as 20 decimal digits.
class CStatsModel : public CCellsModel {
 public:
  std::function<std::uint64_t()> GetTicks, GetInstructions;
  std::function<void(std::uint64_t)> SetTicks, SetInstructions;
  void Build(const std::string& ticksLabel, const std::string& instructionsLabel);
  // New labels; the shown values stay.
  void Relabel(const std::string& ticksLabel, const std::string& instructionsLabel);
  void Update(bool checkChanges);
  void Commit(int index, std::string& text);

 private:
  std::uint64_t FLast[2] = {};
};

}  // namespace views
