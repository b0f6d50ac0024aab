/*
 * Turns simulated device resources into the text cells of the register, flag, bit, pin and
 * statistics views, and carries edits back. Build matches resources to the lines of a name list
 * and creates cells in the same order as the entries, so one index serves both. Update then reads
 * the resources, rewrites the cell text and marks what differs from the values kept at the
 * previous Update. Click and Commit write to the resource or call a setter but leave the cells
 * alone, so an edit shows after the next Update. Build has to come before the others.
 */
#include "views/cellmodels.h"

#include <algorithm>
#include <cstring>

#include "core/bits.h"
#include "core/formats.h"
#include "core/textforms.h"
#include "views/viewsupport.h"

using controls::GetHintValue;
using controls::GetHintWidthInfo;
using core::ContactToPin;
using core::CStrings;
using core::PinToContactOZ;
using core::ReadDec;
using core::ReadHex;
using core::ReadPin;
using core::StringToName;
using core::ToDec;
using core::WriteHex;
using core::WritePin;

namespace views {

namespace {

// Lengths are compared first, so a name that merely begins with the other does not match.
bool SameName(const dev::CResourceData* r, const std::string& name) {
  return r && r->Name && std::strlen(r->Name) == name.size() && std::memcmp(r->Name, name.data(), name.size()) == 0;
}

// The resource of that name among those not yet placed (from position from on).
int FindFrom(const std::vector<dev::CResourceData*>& list, std::size_t from, const std::string& name,
             const std::vector<bool>& used) {
  // Starting at the line's own number finds the resource at once when list and resources are in
  // the same order; the second loop wraps round to the ones before it.
  for (std::size_t i = from; i < list.size(); ++i)
    if (!used[i] && SameName(list[i], name)) return int(i);
  for (std::size_t i = 0; i < from && i < list.size(); ++i)
    if (!used[i] && SameName(list[i], name)) return int(i);
  return -1;
}

// Bytes to read for the 32-bit word holding a bit at bitOffset of a storage of size bytes.
unsigned WordBytes(const dev::CResourceData* r) {
  // Bit 13 lies in the second byte (13 / 8 + 1 = 2), so 2 bytes are needed even if Size is 1. The
  // result stays within 4.
  const unsigned need = r->BitOffset % 32 / 8 + 1;
  return std::min(4u, std::max(need, r->Size));
}

// The resources of the list's lines, in the list's order, with their labels; lines naming
// nothing (or a resource already placed) are left out.
template <class F>
void Place(const std::vector<dev::CResourceData*>& resources, const CStrings& list, F add) {
  // Marks resources already placed, so two lines with the same name take two different resources
  // of that name.
  std::vector<bool> used(resources.size(), false);
  for (int n = 0; n < list.Count(); ++n) {
    std::string name;
    const std::string label = StringToName(list.Get(n), name);
    const int i = FindFrom(resources, std::size_t(n), name, used);
    if (i < 0) continue;
    used[std::size_t(i)] = true;
    add(resources[std::size_t(i)], label.empty() ? name : label);
  }
}

void Toggle(dev::CResourceData* r, std::uint32_t mask, bool set, IViewTarget* target) {
  if (target) target->BeginUpdate();
  const unsigned bytes = WordBytes(r);
  // The neighbouring bits come from WriteValue, not ReadValue, because what is read may differ
  // from what was written and would then be stored back.
  std::uint32_t w = ReadWord32(r->WriteValue, bytes);
  w = set ? (w | mask) : (w & ~mask);
  WriteWord32(r->WriteValue, bytes, w);
  // Inside the update bracket, so changes the resource makes in answer to the write belong to the
  // same update.
  NotifyAfterWrite(r);
  if (target) target->EndUpdate();
}

}  // namespace

std::vector<dev::CResourceData*> GroupResources(dev::CResourceData* first, dev::CResourceData* end) {
  std::vector<dev::CResourceData*> list;
  // The end resource is not included; a null end takes the list to its last element.
  for (dev::CResourceData* r = first; r && r != end; r = r->Next) list.push_back(r);
  return list;
}

bool FilterHexKey(char& c) {
  // Control characters such as backspace pass unchanged. The cast keeps bytes above 127 from being
  // negative where char is signed, which would let them through here.
  if (static_cast<unsigned char>(c) < 32) return true;
  if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool FilterDecKey(char& c) { return static_cast<unsigned char>(c) < 32 || (c >= '0' && c <= '9'); }

void CCellsModel::AddCell(const std::string& label, int valueLength, char fill) {
  Cells.push_back({label, std::string(std::size_t(valueLength), fill), CMark::Normal});
  // The length lists must stay in step with Cells: labels of 3 and 2 characters give "3;2".
  AppendWithSeparator(LabelLengths, std::to_string(label.size()), ";");
  AppendWithSeparator(ValueLengths, std::to_string(valueLength), ";");
}

void CCellsModel::ClearCells() {
  Cells.clear();
  LabelLengths.clear();
  ValueLengths.clear();
  Separators.clear();
}

// ---- registers and flags

void CRegModel::Build(const std::vector<dev::CResourceData*>& registers, const std::vector<dev::CResourceData*>& flags,
                      const CStrings& listRegs, const CStrings& listFlgs) {
  ClearCells();
  FRegs.clear();
  FFlags.clear();
  std::size_t largest = 4;
  Place(registers, listRegs, [&](dev::CResourceData* r, const std::string& label) {
    // The previous bytes start as zeros, so a first Update with checkChanges on marks registers
    // that are not zero. An Update without it sets the starting point.
    CRegEntry e{r, std::max(1, BitsToHexDigits(int(r->TotalBits))), {}, std::vector<std::uint8_t>(r->Size, 0)};
    GetHintWidthInfo(r->TotalBits, &e.Info);
    largest = std::max<std::size_t>(largest, r->Size);
    AddCell(label, e.Digits, '0');
    FRegs.push_back(std::move(e));
  });
  Place(flags, listFlgs, [&](dev::CResourceData* r, const std::string& label) {
    // The mask is for the bit within its 32-bit word: offset 35 gives bit 3.
    FFlags.push_back({r, 1u << (r->BitOffset % 32), 0});
    AddCell(label, 1, ' ');
  });
  // The index of the last register cell, where the flags begin after it: three registers give "2".
  // With one of the groups empty there is nothing to separate.
  if (!FRegs.empty() && !FFlags.empty()) Separators = std::to_string(FRegs.size() - 1);
  // As large as the largest register placed, so Commit can clear and fill it for whichever one is
  // edited.
  FScratch.assign(largest, 0);
}

// Cell indexes run through the registers first and go on into the flags.
dev::CResourceData* CRegModel::Resource(int index) const {
  if (index < 0) return nullptr;
  if (index < RegisterCount()) return FRegs[std::size_t(index)].Resource;
  index -= RegisterCount();
  return index < int(FFlags.size()) ? FFlags[std::size_t(index)].Resource : nullptr;
}

void CRegModel::Update(bool checkChanges) {
  for (std::size_t i = 0; i < FRegs.size(); ++i) {
    CRegEntry& e = FRegs[i];
    CCell& c = Cells[i];
    // Comes before ReadValue is looked at, so the resource can bring its value up to date first.
    NotifyBeforeRead(e.Resource);
    const void* value = e.Resource->ReadValue;
    if (!value) {
      // The old text and the previous bytes stay, so once the value can be read again it is
      // compared with the last one seen.
      c.Mark = CMark::Gray;
      continue;
    }
    WriteHex(c.Value.data(), e.Digits, value, int(e.Resource->TotalBits));
    // Compares the whole storage, not the digits shown.
    const bool changed = std::memcmp(value, e.Previous.data(), e.Previous.size()) != 0;
    c.Mark = checkChanges && changed ? CMark::Changed : CMark::Normal;
    std::memcpy(e.Previous.data(), value, e.Previous.size());
  }
  for (std::size_t i = 0; i < FFlags.size(); ++i) {
    CFlagEntry& e = FFlags[i];
    CCell& c = Cells[FRegs.size() + i];
    NotifyBeforeRead(e.Resource);
    // The masked bit is not shifted down, so v is 0 or the mask itself; Last holds the same form.
    const std::uint32_t v = ReadWord32(e.Resource->ReadValue, WordBytes(e.Resource)) & e.Mask;
    c.Mark = checkChanges && v != e.Last ? CMark::Changed : CMark::Normal;
    c.Value[0] = v ? '1' : '0';
    e.Last = v;
  }
}

// Returns true when the cell is a register, which is to be edited as text. A flag is flipped here
// and gives false.
bool CRegModel::Click(int index, IViewTarget* target) {
  if (IsRegister(index)) return true;
  const int f = index - RegisterCount();
  if (f < 0 || f >= int(FFlags.size())) return false;
  const CFlagEntry& e = FFlags[std::size_t(f)];
  // The new state is the opposite of what the cell shows. The blank a flag has before its first
  // Update counts as clear, so a click sets it.
  const bool set = Cells[std::size_t(index)].Value[0] != '1';
  Toggle(e.Resource, 1u << (e.Resource->BitOffset % 32), set, target);
  return false;
}

void CRegModel::Commit(int index, std::string& text, IViewTarget* target) {
  if (!IsRegister(index)) return;
  CRegEntry& e = FRegs[std::size_t(index)];
  dev::CResourceData* r = e.Resource;
  if (!r->WriteValue) return;
  if (target) target->BeginUpdate();
  // Cleared first so that a short entry leaves zeros in the upper bytes and not digits of an
  // earlier edit.
  std::fill(FScratch.begin(), FScratch.end(), 0);
  const char* cursor = text.c_str();
  ReadHex(FScratch.data(), int(r->Size), &cursor);
  std::memcpy(r->WriteValue, FScratch.data(), r->Size);
  NotifyAfterWrite(r);
  // The text is replaced by what the register reads after the write, which need not be what was
  // typed. If it cannot be read, the zeros below remain.
  NotifyBeforeRead(r);
  text.assign(std::size_t(e.Digits), '0');
  if (r->ReadValue) WriteHex(text.data(), e.Digits, r->ReadValue, int(r->TotalBits));
  if (target) target->EndUpdate();
}

std::string CRegModel::Hint(int index) const {
  if (!IsRegister(index)) return {};
  const CRegEntry& e = FRegs[std::size_t(index)];
  if (!e.Resource->ReadValue) return {};
  return GetHintValue(e.Resource->ReadValue, e.Info, 0x3B, false);
}

// ---- bits

void CBitModel::Build(const std::vector<dev::CResourceData*>& bits, const CStrings& listBits) {
  ClearCells();
  FEntries.clear();
  Place(bits, listBits, [&](dev::CResourceData* r, const std::string& label) {
    FEntries.push_back({r, 1u << (r->BitOffset % 32), 0});
    AddCell(label, 1, '0');
  });
}

dev::CResourceData* CBitModel::Resource(int index) const {
  return index >= 0 && index < int(FEntries.size()) ? FEntries[std::size_t(index)].Resource : nullptr;
}

void CBitModel::Update(bool checkChanges) {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    CEntry& e = FEntries[i];
    NotifyBeforeRead(e.Resource);
    const std::uint32_t v = ReadWord32(e.Resource->ReadValue, WordBytes(e.Resource)) & e.Mask;
    Cells[i].Mark = checkChanges && v != e.Last ? CMark::Changed : CMark::Normal;
    Cells[i].Value[0] = v ? '1' : '0';
    e.Last = v;
  }
}

void CBitModel::Click(int index, IViewTarget* target) {
  if (index < 0 || index >= int(FEntries.size())) return;
  const CEntry& e = FEntries[std::size_t(index)];
  // Turns the shown digit round: '0' gives 1 and sets the bit, '1' gives 0 and clears it.
  const bool set = ((Cells[std::size_t(index)].Value[0] - '0') ^ 1) != 0;
  Toggle(e.Resource, e.Mask, set, target);
}

// ---- pins

void CPinModel::Build(const std::vector<dev::CResourceData*>& pins, const CStrings& listPins) {
  ClearCells();
  FEntries.clear();
  std::vector<std::string> labels;
  // Entries and labels are collected first because the cells come in two halves: with three
  // entries, cells 0 to 2 show the levels read and 3 to 5, without labels, the levels driven.
  Place(pins, listPins, [&](dev::CResourceData* r, const std::string& label) {
    FEntries.push_back({r, 0, 0});
    labels.push_back(label);
  });
  std::string valueLengths;
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    AddCell(labels[i], int(std::min(8u, FEntries[i].Resource->TotalBits)), '0');
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    AddCell("", int(std::min(8u, FEntries[i].Resource->TotalBits)), '0');
}

bool CPinModel::FilterKey(char& c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  if (c == 'z') c = 'Z';
  return c == '0' || c == '1' || c == 'Z';
}

std::uint16_t CPinModel::PinWord(const CEntry& e, const void* storage) const {
  const unsigned n = std::min(8u, e.Resource->TotalBits);
  const std::uint32_t low = n >= 8 ? 0xFFu : (1u << n) - 1;
  // A pin takes one bit in the low byte and one in the high byte, so the mask is repeated: three
  // pins give 0x0707.
  const std::uint32_t mask = low | (low << 8);
  // Moves the first pin to bit 0 when the resource starts inside a byte, as ContactToPin is given
  // no offset.
  const std::uint32_t contact = ReadWord32(storage, 4) >> (e.Resource->BitOffset & 7);
  return std::uint16_t(mask & ContactToPin(contact));
}

void CPinModel::Update(bool checkChanges) {
  const std::size_t shown = FEntries.size();
  for (std::size_t i = 0; i < shown; ++i) {
    CEntry& e = FEntries[i];
    const int n = int(std::min(8u, e.Resource->TotalBits));
    NotifyBeforeRead(e.Resource);
    // The same storage layout is decoded twice: ReadValue for the level on the pin, WriteValue
    // below for what the device drives. They have separate last values, so one can be marked
    // without the other.
    const std::uint16_t read = PinWord(e, e.Resource->ReadValue);
    Cells[i].Mark = checkChanges && read != e.LastRead ? CMark::Changed : CMark::Normal;
    WritePin(Cells[i].Value.data(), &read, n);
    e.LastRead = read;
    const std::uint16_t driven = PinWord(e, e.Resource->WriteValue);
    Cells[shown + i].Mark = checkChanges && driven != e.LastDriven ? CMark::Changed : CMark::Normal;
    WritePin(Cells[shown + i].Value.data(), &driven, n);
    e.LastDriven = driven;
  }
}

void CPinModel::Commit(int index, std::string& text, IViewTarget* target) {
  if (!IsDriven(index)) return;
  // Driven cells follow the shown ones, so taking off their number gives the entry.
  const CEntry& e = FEntries[std::size_t(index - Shown())];
  dev::CResourceData* r = e.Resource;
  const int n = int(std::min(8u, r->TotalBits));
  if (target) target->BeginUpdate();
  std::uint16_t pin = 0;
  const char* cursor = text.c_str();
  ReadPin(&pin, n, &cursor);
  const std::uint32_t contact = PinToContactOZ(pin);
  // The present word goes in as well, so that pins sharing it with this resource can keep their
  // state.
  WriteWord32(r->WriteValue, 4, InsertPinBits(ReadWord32(r->WriteValue, 4), r->BitOffset, unsigned(n), contact));
  NotifyAfterWrite(r);
  text.assign(std::size_t(n), '0');
  // Shows the entry as it was understood, not read back from the resource as registers are.
  WritePin(text.data(), &pin, n);
  if (target) target->EndUpdate();
}

// ---- statistics

void CStatsModel::Build(const std::string& ticksLabel, const std::string& instructionsLabel) {
  ClearCells();
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so every count fits.
  AddCell(ticksLabel, 20, '0');
  AddCell(instructionsLabel, 20, '0');
}

void CStatsModel::Relabel(const std::string& ticksLabel, const std::string& instructionsLabel) {
  // Build resets the cells, so text and marks are carried over and a change of labels does not
  // show zeros. FLast is left alone, so the next Update still compares with the right values.
  std::vector<CCell> old = Cells;
  Build(ticksLabel, instructionsLabel);
  for (std::size_t i = 0; i < old.size() && i < Cells.size(); ++i) {
    Cells[i].Value = old[i].Value;
    Cells[i].Mark = old[i].Mark;
  }
}

void CStatsModel::Update(bool checkChanges) {
  // A getter that is not set counts as 0.
  const std::uint64_t values[2] = {GetTicks ? GetTicks() : 0, GetInstructions ? GetInstructions() : 0};
  for (int i = 0; i < 2; ++i) {
    Cells[std::size_t(i)].Mark = checkChanges && values[i] != FLast[i] ? CMark::Changed : CMark::Normal;
    FLast[i] = values[i];
    WriteDecDigits(Cells[std::size_t(i)].Value.data(), 20, values[i]);
  }
}

void CStatsModel::Commit(int index, std::string& text) {
  if (index < 0 || index > 1) return;
  std::uint64_t v = 0;
  const char* cursor = text.c_str();
  ReadDec(&v, 8, &cursor);
  if (index == 0 && SetTicks) SetTicks(v);
  if (index == 1 && SetInstructions) SetInstructions(v);
  // Brought back to 20 digits with the value as parsed. FLast is not changed, so the next checked
  // Update can mark the edit as a change.
  text = ToDec(v, 20);
}

}  // namespace views
