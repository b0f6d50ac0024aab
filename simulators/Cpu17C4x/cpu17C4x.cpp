// The Cpu17C4x plug-in: the PIC17 core behind the simulator framework, with the resources
// the host sees (ports B-E and the reset pin, the memories, the registers, the ALUSTA flags
// and the named bits of the peripheral registers) pointing into the core state. Registers of
// the banks point into the bank store, never into the bank window.
#include "simulators/Cpu17C4x/cpu17C4x.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "simulators/framework/plugininfo.h"

namespace cpu17c4x {

namespace {

// The flag is chosen row by row and does not follow from where a register lives: PROD, PRODH and
// PRODL are file registers and still carry 0.
constexpr uint32_t kP = dev::ResourceOwn;  // processor register

// Where a register or bit lives: a file register, a bank-store position or a special byte.
enum class Where : uint8_t { File, Bank, Spec };

// One row of the register list. The constructor turns it into a host resource and works out its
// address from where and at, so a row holds no pointer and the table can be constexpr.
struct RegDef {
  const char* name;
  // In bits. A 16-bit row names the lower of two neighbouring bytes, which holds the low half: PC
  // is placed at PCL (2) and takes in PCLATH (3).
  uint8_t width;
  Where where;
  // Only meaningful together with where: 2 is PCL in the file registers, PORTB in the bank store
  // and the stack pointer in the special bytes. A bank register takes its BankReg position, not
  // its window address, which for PORTB would be 0x12.
  uint8_t at;
  uint32_t flags;
};

// clang-format off
constexpr RegDef kRegisters[] = {
  {"ALUSTA", 8, Where::File, ALUSTA, kP},    {"BSR", 8, Where::File, BSR, kP},
  {"CA2H", 8, Where::Bank, CA2H, 0},         {"CA2L", 8, Where::Bank, CA2L, 0},
  {"Capture2", 16, Where::Bank, PR1, 0},     {"CPUSTA", 8, Where::File, CPUSTA, kP},
  {"DDRB", 8, Where::Bank, DDRB, 0},         {"DDRC", 8, Where::Bank, DDRC, 0},
  {"DDRD", 8, Where::Bank, DDRD, 0},         {"DDRE", 8, Where::Bank, DDRE, 0},
  {"FSR0", 8, Where::File, FSR0, kP},        {"FSR1", 8, Where::File, FSR1, kP},
  {"INDF0", 8, Where::File, INDF0, kP},      {"INDF1", 8, Where::File, INDF1, kP},
  {"INTSTA", 8, Where::File, INTSTA, kP},    {"PC", 16, Where::File, PCL, kP},
  {"PCL", 8, Where::File, PCL, kP},          {"PCLATH", 8, Where::File, PCLATH, kP},
  {"PIE", 8, Where::Bank, PIE, 0},           {"PIR", 8, Where::Bank, PIR, 0},
  {"PORTA", 8, Where::Bank, PORTA, 0},       {"PORTB", 8, Where::Bank, PORTB, 0},
  {"PORTC", 8, Where::Bank, PORTC, 0},       {"PORTD", 8, Where::Bank, PORTD, 0},
  {"PORTE", 8, Where::Bank, PORTE, 0},       {"PR1", 8, Where::Bank, PR1, 0},
  {"PR2", 8, Where::Bank, PR2, 0},           {"PR3H/CA1H", 8, Where::Bank, PR3H, 0},
  {"PR3L/CA1L", 8, Where::Bank, PR3L, 0},    {"PROD", 16, Where::File, PRODL, 0},
  {"PRODH", 8, Where::File, PRODH, 0},       {"PRODL", 8, Where::File, PRODL, 0},
  {"PW1DCH", 8, Where::Bank, PW1DCH, 0},     {"PW1DCL", 8, Where::Bank, PW1DCL, 0},
  {"PW2DCH", 8, Where::Bank, PW2DCH, 0},     {"PW2DCL", 8, Where::Bank, PW2DCL, 0},
  {"RCREG", 8, Where::Bank, RCREG, 0},       {"RCSTA", 8, Where::Bank, RCSTA, 0},
  {"SPBRG", 8, Where::Bank, SPBRG, 0},       {"T0STA", 8, Where::File, T0STA, kP},
  {"TBLAT", 16, Where::Spec, TBLATL, kP},    {"TBLATH", 8, Where::Spec, TBLATH, kP},
  {"TBLATL", 8, Where::Spec, TBLATL, kP},    {"TBLPTR", 16, Where::File, TBLPTRL, kP},
  {"TBLPTRH", 8, Where::File, TBLPTRH, kP},  {"TBLPTRL", 8, Where::File, TBLPTRL, kP},
  {"TCON1", 8, Where::Bank, TCON1, 0},       {"TCON2", 8, Where::Bank, TCON2, 0},
  {"Timer3", 16, Where::Bank, PR3L, 0},      {"TMR0", 16, Where::File, TMR0L, kP},
  {"TMR0H", 8, Where::File, TMR0H, kP},      {"TMR0L", 8, Where::File, TMR0L, kP},
  {"TMR1", 8, Where::Bank, TMR1, 0},         {"TMR2", 8, Where::Bank, TMR2, 0},
  {"TMR3", 16, Where::Bank, TMR3L, 0},       {"TMR3H", 8, Where::Bank, TMR3H, 0},
  {"TMR3L", 8, Where::Bank, TMR3L, 0},       {"TOS", 8, Where::Spec, kStackPointer, kP},
  {"TXREG", 8, Where::Bank, TXREG, 0},       {"TXSTA", 8, Where::Bank, TXSTA, 0},
  {"WREG", 8, Where::File, WREG, kP},
};

// One named bit of a register, found by the same where and at pair as a RegDef. It has no flags
// field because the constructor registers every row with 0.
struct BitDef {
  const char* name;
  Where where;
  uint8_t at;
  // A bit number from 0 to 7, not a mask.
  uint8_t bit;
};

// Rows are grouped by register for ease of upkeep, since the constructor sorts them before adding
// them. The ALUSTA bits are absent because they go into the separate flags group.
constexpr BitDef kBits[] = {
  {"_PD", Where::File, CPUSTA, 2}, {"_TO", Where::File, CPUSTA, 3}, {"GLINTD", Where::File, CPUSTA, 4},
  {"STKAV", Where::File, CPUSTA, 5},
  {"INTE", Where::File, INTSTA, 0}, {"T0IE", Where::File, INTSTA, 1}, {"T0CKIE", Where::File, INTSTA, 2},
  {"PEIE", Where::File, INTSTA, 3}, {"INTF", Where::File, INTSTA, 4}, {"T0IF", Where::File, INTSTA, 5},
  {"T0CKIF", Where::File, INTSTA, 6}, {"PEIF", Where::File, INTSTA, 7},
  {"PS0", Where::File, T0STA, 1}, {"PS1", Where::File, T0STA, 2}, {"PS2", Where::File, T0STA, 3},
  {"PS3", Where::File, T0STA, 4}, {"T0CS", Where::File, T0STA, 5}, {"T0SE", Where::File, T0STA, 6},
  {"INTEDG", Where::File, T0STA, 7},
  {"RA0/INT", Where::Bank, PORTA, 0}, {"RA1T0CKI", Where::Bank, PORTA, 1}, {"RA2", Where::Bank, PORTA, 2},
  {"RA3", Where::Bank, PORTA, 3}, {"RA4", Where::Bank, PORTA, 4}, {"RA5", Where::Bank, PORTA, 5},
  {"_RBPU", Where::Bank, PORTA, 7},
  {"RC0/AD0", Where::Bank, PORTC, 0}, {"RC1/AD1", Where::Bank, PORTC, 1}, {"RC2/AD2", Where::Bank, PORTC, 2},
  {"RC3/AD3", Where::Bank, PORTC, 3}, {"RC4/AD4", Where::Bank, PORTC, 4}, {"RC5/AD5", Where::Bank, PORTC, 5},
  {"RC6/AD6", Where::Bank, PORTC, 6}, {"RC7/AD7", Where::Bank, PORTC, 7},
  {"RD0/AD8", Where::Bank, PORTD, 0}, {"RD1/AD9", Where::Bank, PORTD, 1}, {"RD2/AD10", Where::Bank, PORTD, 2},
  {"RD3/AD11", Where::Bank, PORTD, 3}, {"RD4/AD12", Where::Bank, PORTD, 4}, {"RD5/AD13", Where::Bank, PORTD, 5},
  {"RD6/AD14", Where::Bank, PORTD, 6}, {"RD7/AD15", Where::Bank, PORTD, 7},
  {"RE0/ALE", Where::Bank, PORTE, 0}, {"RE1/_OE", Where::Bank, PORTE, 1}, {"RE2/_WR", Where::Bank, PORTE, 2},
  {"RX9D", Where::Bank, RCSTA, 0}, {"OERR", Where::Bank, RCSTA, 1}, {"FERR", Where::Bank, RCSTA, 2},
  {"CREN", Where::Bank, RCSTA, 4}, {"SREN", Where::Bank, RCSTA, 5}, {"RX9", Where::Bank, RCSTA, 6},
  {"SPEN", Where::Bank, RCSTA, 7},
  {"TX9D", Where::Bank, TXSTA, 0}, {"TRMT", Where::Bank, TXSTA, 1}, {"SYNC", Where::Bank, TXSTA, 4},
  {"TXEN", Where::Bank, TXSTA, 5}, {"TX9", Where::Bank, TXSTA, 6}, {"CSRC", Where::Bank, TXSTA, 7},
  {"RCIF", Where::Bank, PIR, 0}, {"TXIF", Where::Bank, PIR, 1}, {"CA1IF", Where::Bank, PIR, 2},
  {"CA2IF", Where::Bank, PIR, 3}, {"TMR1IF", Where::Bank, PIR, 4}, {"TMR2IF", Where::Bank, PIR, 5},
  {"TMR3IF", Where::Bank, PIR, 6}, {"RBIF", Where::Bank, PIR, 7},
  {"RCIE", Where::Bank, PIE, 0}, {"TXIE", Where::Bank, PIE, 1}, {"CA1IE", Where::Bank, PIE, 2},
  {"CA2IE", Where::Bank, PIE, 3}, {"TMR1IE", Where::Bank, PIE, 4}, {"TMR2IE", Where::Bank, PIE, 5},
  {"TMR3IE", Where::Bank, PIE, 6}, {"RBIE", Where::Bank, PIE, 7},
  {"TMR1CS", Where::Bank, TCON1, 0}, {"TMR2CS", Where::Bank, TCON1, 1}, {"TMR3CS", Where::Bank, TCON1, 2},
  {"T6", Where::Bank, TCON1, 3}, {"CA1ED0", Where::Bank, TCON1, 4}, {"CA1ED1", Where::Bank, TCON1, 5},
  {"CA2ED0", Where::Bank, TCON1, 6}, {"CA2ED1", Where::Bank, TCON1, 7},
  {"TMR1ON", Where::Bank, TCON2, 0}, {"TMR2ON", Where::Bank, TCON2, 1}, {"TMR3ON", Where::Bank, TCON2, 2},
  {"CA1/_PR3", Where::Bank, TCON2, 3}, {"PWM1ON", Where::Bank, TCON2, 4}, {"PWM2ON", Where::Bank, TCON2, 5},
  {"CA1OVF", Where::Bank, TCON2, 6}, {"CA2OVF", Where::Bank, TCON2, 7},
  {"PW1DC0", Where::Bank, PW1DCL, 6}, {"PW1DC1", Where::Bank, PW1DCL, 7},
  {"PW1DC2", Where::Bank, PW1DCH, 0}, {"PW1DC3", Where::Bank, PW1DCH, 1}, {"PW1DC4", Where::Bank, PW1DCH, 2},
  {"PW1DC5", Where::Bank, PW1DCH, 3}, {"PW1DC6", Where::Bank, PW1DCH, 4}, {"PW1DC7", Where::Bank, PW1DCH, 5},
  {"PW1DC8", Where::Bank, PW1DCH, 6}, {"PW1DC9", Where::Bank, PW1DCH, 7},
  {"TM2PW2", Where::Bank, PW2DCL, 5}, {"PW2DC0", Where::Bank, PW2DCL, 6}, {"PW2DC1", Where::Bank, PW2DCL, 7},
  {"PW2DC2", Where::Bank, PW2DCH, 0}, {"PW2DC3", Where::Bank, PW2DCH, 1}, {"PW2DC4", Where::Bank, PW2DCH, 2},
  {"PW2DC5", Where::Bank, PW2DCH, 3}, {"PW2DC6", Where::Bank, PW2DCH, 4}, {"PW2DC7", Where::Bank, PW2DCH, 5},
  {"PW2DC8", Where::Bank, PW2DCH, 6}, {"PW2DC9", Where::Bank, PW2DCH, 7},
};
// clang-format on

// The three names that begin with an underscore lead, then the rest by character code.
bool BitBefore(const BitDef* a, const BitDef* b) {
  // The underscore needs its own test: its character code is above those of the capital letters,
  // so a plain comparison would put _PD after TXIF.
  const bool ua = a->name[0] == '_', ub = b->name[0] == '_';
  // Reached with one underscored name and one without, so the answer is whether a is the
  // underscored one.
  if (ua != ub) return ua;
  // Equal names give false, as std::sort requires. A shorter name goes before its extensions, so
  // RX9 precedes RX9D, and CA1/_PR3 precedes CA1ED0 because the slash sorts below letters.
  return std::strcmp(a->name, b->name) < 0;
}

}  // namespace

// Adds the resources group by group, each group closed by its EndGroup before the next begins.
// Registers have to come before memories, because the code and stack memories are given the PC and
// TOS resources found there. The resources point straight into St, so the host and the core work
// on the same bytes.
Cpu17C4x::Cpu17C4x(const char* name) : CCoreProcessor(kTypeName, name, 12.0) {
  State& s = St;
  // Translates a location into the area HostWrote expects. Special bytes become kHostOther, for
  // which HostWrote leaves the bank window alone and only checks the port words.
  auto area = [](Where w) { return w == Where::File ? kHostFile : w == Where::Bank ? kHostBanks : kHostOther; };
  // Gives the address of the byte in the state; for a 16-bit register this is its low byte.
  auto storage = [&s](Where w, uint8_t at) -> uint8_t* {
    switch (w) {
      case Where::File: return &s.file[at];
      case Where::Bank: return &s.banks[at];
      case Where::Spec: break;
    }
    return &s.spec[at];
  };

  // Bits, listed with the underscored names first.
  std::vector<const BitDef*> bits;
  // The loop variable must stay a reference: the vector keeps addresses, and those of a by-value
  // copy would dangle after each pass.
  for (const BitDef& b : kBits) bits.push_back(&b);
  std::sort(bits.begin(), bits.end(), BitBefore);
  AddRows(bits, [&](const BitDef* b) {
    // The area and position go along with the pointer so that a write can be described to
    // HostWrote. RC3/AD3, for example, is bit 3 at bank position 9, and changing it may alter both
    // the window and the pins of port C.
    Add<sim::CBitHostWrite>(0, b->name, this, area(b->where), b->at, b->bit, storage(b->where, b->at));
  });
  EndGroup(&dev::CDeviceData::Bits);

  // The positions of C, DC, Z and OV have to agree with the masks the core sets: OV is bit 3,
  // matching kOV = 0x08.
  static constexpr BitRow kFlags[] = {{"C", 0},   {"DC", 1},  {"FD0", 4}, {"FS1", 5},
                                      {"FS2", 6}, {"FS3", 7}, {"OV", 3},  {"Z", 2}};
  AddRows(kFlags, [&](const BitRow& f) {
    Add<sim::CBitHostWrite>(kP, f.Name, this, kHostFile, ALUSTA, f.Bit, &s.file[ALUSTA]);
  });
  EndGroup(&dev::CDeviceData::Flags);

  // Both stay null unless the register loop meets a row of that exact name, so renaming the PC or
  // TOS row means changing the comparison too.
  dev::CResourceData* pc = nullptr;
  dev::CResourceData* tos = nullptr;
  AddRows(kRegisters, [&](const RegDef& r) {
    auto* reg = Add<sim::CRegHostWrite>(r.flags, r.name, this, area(r.where), r.at, r.width, storage(r.where, r.at));
    // The whole name is compared, so PCL and PCLATH do not match.
    if (std::strcmp(r.name, "PC") == 0) pc = &reg->Data;
    if (std::strcmp(r.name, "TOS") == 0) tos = &reg->Data;
  });
  EndGroup(&dev::CDeviceData::Registers);

  // Memories, listed code, file registers, special bytes, stack, banks.
  Add<sim::CMemHostWrite>(0x10, "Banks", nullptr, this, kHostBanks, 8, 33, 0, s.banks);
  // Plain memory is enough here, since nothing else in the state is derived from the stack. TOS
  // holds the stack pointer, which Push advances after storing: after one call from reset the
  // return address is in word 0 and the pointer is 1.
  Add<sim::CMemoryImp>(dev::ResourceStackMemory, "StackMem", tos, 16, 22, 0, s.stack);
  Add<sim::CMemoryImp>(0, "SpecMem", nullptr, 8, 4, 0, s.spec);
  // Needs the host-write form because the range includes BSR and the bank window. With bank 0
  // selected, a byte written at 0x12 must also reach PORTB in the bank store and then the pins.
  Add<sim::CMemHostWrite>(0, "General purpose register", nullptr, this, kHostFile, 8, 256, 0, s.file);
  // Step fetches from this array each time, so a changed word takes effect when it is next
  // executed. PC is 16 bits wide but the fetch masks it: a PC of 0x0805 runs word 5.
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code memory", pc, 16, kCodeWords, 0, s.code);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &code->Data;

  // Pins: ports B to E (read: the words the processor drives; written: the outside's) and
  // the reset pin, which only the outside drives.
  Add<sim::CPinImp>(0, "RST", 1, 0, &s.outside[4], &s.outside[4]);
  // The number in the class name must match the index into own and outside, which is the port's
  // place in kPorts; a mismatch would update another port's latch. Port E has three pins, in line
  // with its reset direction of 0x07.
  Add<sim::CPinAfterWrite3BeforeRead3>(0, "RE", this, 3, 0, &s.own[3].Contact, &s.outside[3]);
  Add<sim::CPinAfterWrite2BeforeRead2>(0, "RD", this, 8, 0, &s.own[2].Contact, &s.outside[2]);
  Add<sim::CPinAfterWrite1BeforeRead1>(0, "RC", this, 8, 0, &s.own[1].Contact, &s.outside[1]);
  // On a write, input bits take the outside levels and output bits keep the latch. With DDRB 0xF0,
  // PORTB 0x05 and outside levels 0xA3, PORTB becomes 0xA5.
  Add<sim::CPinAfterWrite0BeforeRead0>(0, "RB", this, 8, 0, &s.own[0].Contact, &s.outside[0]);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<Cpu17C4x>(kTypeName);
}  // namespace

}  // namespace cpu17c4x

// Stands outside the namespaces, hence the qualified name; kInfo is in an unnamed namespace, so it
// can be named only from this source file.
TARLIN_SIMULATOR_PLUGIN(cpu17c4x::kInfo)
