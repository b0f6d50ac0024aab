/*
 * Builds the bits, flags, registers and memories the host sees, handing each the address of its
 * value in the core state. Every group is added from last to first, which gives the chain its
 * forward order, and is then closed with EndGroup. AddRegisters has to run before AddMemories,
 * which passes on the register records it leaves.
 */
#include "simulators/avr/plugin.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "simulators/avr/names.h"

namespace avr {

namespace {
bool NameBefore(const char* a, const char* b) { return strcasecmp(a, b) < 0; }
}  // namespace

void AvrProcessor::AddBits(std::initializer_list<std::span<const BitDef>> tables) {
  std::vector<BitDef> sorted;
  for (std::span<const BitDef> t : tables) sorted.insert(sorted.end(), t.begin(), t.end());
  // Stable, so names that differ only in case keep the order of the tables.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const BitDef& a, const BitDef& b) { return NameBefore(a.Name, b.Name); });
  for (std::size_t i = sorted.size(); i-- > 0;)
    Add<sim::CBitHostWrite>(0, sorted[i].Name, this, 0u, sorted[i].Address, sorted[i].Bit, &St.D[sorted[i].Address]);
  EndGroup(&dev::CDeviceData::Bits);
}

void AvrProcessor::AddStatusFlags() {
  const char* const* names = StatusFlagNames;
  // Each entry is both the SREG bit number and the index of its name: chainOrder[1] is 5, giving H
  // at bit 5. The loop adds Z (bit 1) first and C (bit 0) last.
  static constexpr std::uint8_t chainOrder[8] = {0, 5, 7, 2, 4, 6, 3, 1};  // C H I N S T V Z
  for (std::size_t i = 8; i-- > 0;)
    Add<sim::CBitImp>(dev::ResourceOwn, names[chainOrder[i]], chainOrder[i], &St.D[SREG]);
  EndGroup(&dev::CDeviceData::Flags);
}

void AvrProcessor::AddRegisters(std::initializer_list<std::span<const RegisterDef>> tables) {
  std::vector<RegisterDef> all;
  for (std::span<const RegisterDef> t : tables) all.insert(all.end(), t.begin(), t.end());
  for (std::uint8_t i = 0; i < 32; ++i) all.push_back({GeneralRegisterNames[i], i, PlainRegister, 0});
  all.push_back({"PC", 0, CounterRegister, dev::ResourceOwn});
  std::stable_sort(all.begin(), all.end(),
                   [](const RegisterDef& a, const RegisterDef& b) { return NameBefore(a.Name, b.Name); });
  for (std::size_t i = all.size(); i-- > 0;) {
    const RegisterDef& r = all[i];
    switch (r.Form) {
      case SfrRegister: {
        auto* made = Add<sim::CRegWriteSFR>(r.Flags, r.Name, std::uint32_t{r.Address}, this, 8u, &St.D[r.Address]);
        // Kept for the data memory; it stays null unless a table lists SPL as an SfrRegister.
        if (r.Address == SPL) SplRecord = &made->Data;
        break;
      }
      case PlainRegister: Add<sim::CRegisterImp>(r.Flags, r.Name, 8u, &St.D[r.Address]); break;
      // Address is the low byte, so the 16 bits also take in the next data byte.
      case PairRegister: Add<sim::CRegisterImp>(r.Flags, r.Name, 16u, &St.D[r.Address]); break;
      case CounterRegister: PcRecord = &Add<sim::CRegisterImp>(r.Flags, r.Name, 10u, &St.Pc[0])->Data; break;
    }
  }
  EndGroup(&dev::CDeviceData::Registers);
}

void AvrProcessor::AddMemories() {
  Add<sim::CMemoryImp>(0, "Program Counter", nullptr, 10u, 2u, 0u, &St.Pc[0]);
  Add<sim::CMemoryImp>(0, "EEPROM", nullptr, 8u, State::EepromBytes, 0u, St.Eeprom);
  auto* code =
      Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code Memory", PcRecord, 16u, State::CodeWords, 0u, St.Code);
  CodeMemory = &code->Data;
  Add<sim::CMemHostWrite>(dev::ResourceStackMemory, "Data Memory", SplRecord, this, 0u, 8u, 256u, 0u, St.D);
  EndGroup(&dev::CDeviceData::Memories);
}

}  // namespace avr
