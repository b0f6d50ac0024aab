// The CpuDazaze plug-in: the AVR core of the DAZAZE parts with ports D and E, timer 0,
// EEPROM, watchdog, external interrupt 0 and the first two FPGA interrupt lines. The
// chip's other units (UART, timer 1, comparator, the rest of the FPGA interface) are
// registers, bits and pins without behaviour.
#include "simulators/avr/classic_registers.h"
#include "simulators/avr/eeprom.h"
#include "simulators/avr/external_interrupts.h"
#include "simulators/avr/model.h"
#include "simulators/avr/timer0.h"
#include "simulators/avr/watchdog.h"

namespace {

using namespace avr;

enum DazazeReg : std::uint8_t {
  // clang-format off
  PINE = 0x25, DDRE = 0x26, PORTE = 0x27, PIND = 0x30, DDRD = 0x31, PORTD = 0x32,
  FISCR = 0x33, FISUA = 0x34, FISUB = 0x35, FISUC = 0x36, FISUD = 0x37,
  // clang-format on
};

// Input words: port D, port E, SCL, SDA, RST, RX0, RX1, INTA, INTB, INTC, DBUS, INTD,
// TOSC1, TOSC2. Output words: port D, port E, SCL, SDA, TX0, TX1, DBUS, FIORE, FIOWE,
// IOSELD, IOSELA, IOSELB, IOSELC.
// clang-format off
enum InWord { InPortD, InPortE, InScl, InSda, InRst, InRx0, InRx1, InIntA, InIntB, InIntC, InDbus, InIntD,
              InTosc1, InTosc2 };
enum OutWord { OutPortD, OutPortE, OutScl, OutSda, OutTx0, OutTx1, OutDbus, OutFiore, OutFiowe, OutIoselD,
               OutIoselA, OutIoselB, OutIoselC };
// clang-format on

const Variant DazazeVariant = {
    true,  // return addresses: high byte at [SP]
    {{PIND, DDRD, PORTD, 0xFF}, {PINE, DDRE, PORTE, 0xFF}},
    0,
};

constexpr std::uint32_t Own = dev::ResourceOwn;

// The first two lines of the FPGA interrupt input INTA: a falling edge of line n sets FIFn
// in FISUA. Sampled only while the core may take interrupts.
struct FpgaLines : sim::Peripheral<AvrCore> {
  std::uint8_t Memory[2] = {DrivenHigh, DrivenHigh};

  void Reset(AvrCore&) { Memory[0] = Memory[1] = DrivenHigh; }

  void SampleRequests(AvrCore& core) {
    core.AnnounceInput(InIntA);
    const std::uint16_t inta = dev::ContactToPin(core.In[InIntA]);
    for (unsigned line = 0; line < 2; ++line) {
      const unsigned code = ((inta >> line) & 1u) | (((inta >> (8 + line)) & 1u) << 1);
      if (Memory[line] == DrivenHigh && code == DrivenLow) core.D[FISUA] |= static_cast<std::uint8_t>(0x10 << line);
      Memory[line] = static_cast<std::uint8_t>(code);
    }
  }
};

using UnitsDazaze = sim::PeripheralSet<AvrCore, Timer0, Eeprom, Watchdog, ExternalInterrupts<1>, FpgaLines>;

class CpuDazaze final : public AvrModel<CpuDazaze, UnitsDazaze> {
 public:
  static constexpr InterruptSource Sources[] = {
      {FISUA, 0x01, FISUA, 0x10, 1, 0, nullptr, &ClearFlag<FISUA, 0x10>},  // FPGA line 0
      {GIMSK, 0x40, GIFR, 0x40, 2, 1, nullptr, &ClearFlag<GIFR, 0x40>},    // INT0
      {FISUA, 0x02, FISUA, 0x20, 3, 2, nullptr, &ClearFlag<FISUA, 0x20>},  // FPGA line 1
      {TIMSK, 0x02, TIFR, 0x02, 16, 3, &ClearFlag<TIFR, 0x02>, nullptr},   // timer 0 overflow
  };
  static constexpr std::uint8_t ClearedAtStartUp[] = {SPL,   SREG,  TIFR, TIMSK, GIFR,  GIMSK, TCNT0, TCCR0,
                                                      MCUCR, WDTCR, EECR, EEAR,  EEDR,  PORTD, DDRD,  PIND,
                                                      PORTE, DDRE,  PINE, FISCR, FISUA, FISUB, FISUC, FISUD};

  explicit CpuDazaze(const char* name) : AvrModel("CpuDazaze", name, DazazeVariant) {
    static constexpr BitDef bits[] = {
        {"EXTRF", MCUSR, 2},  {"PORF", MCUSR, 1},   {"FIADR", FISCR, 7}, {"XFIS1", FISCR, 1},  {"XFIS0", FISCR, 0},
        {"FIF3", FISUA, 7},   {"FIF2", FISUA, 6},   {"FIF1", FISUA, 5},  {"FIF0", FISUA, 4},   {"FINT3", FISUA, 3},
        {"FINT2", FISUA, 2},  {"FINT1", FISUA, 1},  {"FINT0", FISUA, 0}, {"FIF7", FISUB, 7},   {"FIF6", FISUB, 6},
        {"FIF5", FISUB, 5},   {"FIF4", FISUB, 4},   {"FINT7", FISUB, 3}, {"FINT6", FISUB, 2},  {"FINT5", FISUB, 1},
        {"FINT4", FISUB, 0},  {"FIF11", FISUC, 7},  {"FIF10", FISUC, 6}, {"FIF9", FISUC, 5},   {"FIF8", FISUC, 4},
        {"FINT11", FISUC, 3}, {"FINT10", FISUC, 2}, {"FINT9", FISUC, 1}, {"FINT8", FISUC, 0},  {"FIF15", FISUD, 7},
        {"FIF14", FISUD, 6},  {"FIF13", FISUD, 5},  {"FIF12", FISUD, 4}, {"FINT15", FISUD, 3}, {"FINT14", FISUD, 2},
        {"FINT13", FISUD, 1}, {"FINT12", FISUD, 0},
    };
    AddBits({ClassicBits, bits});
    AddStatusFlags();
    static constexpr RegisterDef registers[] = {
        {"DDRD", DDRD, SfrRegister, 0},       {"DDRE", DDRE, SfrRegister, 0},
        {"FISCR", FISCR, PlainRegister, Own}, {"FISUA", FISUA, PlainRegister, Own},
        {"FISUB", FISUB, PlainRegister, Own}, {"FISUC", FISUC, PlainRegister, Own},
        {"FISUD", FISUD, PlainRegister, Own}, {"MCUCR", MCUCR, SfrRegister, 0},
        {"MCUSR", MCUSR, SfrRegister, 0},     {"PIND", PIND, SfrRegister, 0},
        {"PINE", PINE, SfrRegister, 0},       {"PORTD", PORTD, SfrRegister, 0},
        {"PORTE", PORTE, SfrRegister, 0},     {"SPH", SPH, SfrRegister, Own},
    };
    AddRegisters({ClassicRegisters, registers});
    AddMemories();

    // Pins, built from the last to the first of the chain.
    using P0 = sim::CPinAfterWrite0BeforeRead0;
    using P1 = sim::CPinAfterWrite1BeforeRead1;
    auto own = [&](const char* n, std::uint32_t width, int out, int in) {
      Add<sim::CPinImp>(0, n, width, 0u, out >= 0 ? static_cast<void*>(&Out[out].Contact) : nullptr,
                        in >= 0 ? static_cast<void*>(&In[in]) : nullptr);
    };
    auto portD = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P0>(0, n, static_cast<sim::CProcessorImp*>(this), width, bit, &Out[OutPortD].Contact, &In[InPortD]);
    };
    own("IOSELC", 4, OutIoselC, -1);
    own("IOSELB", 4, OutIoselB, -1);
    own("IOSELA", 4, OutIoselA, -1);
    own("IOSELD", 4, OutIoselD, -1);
    own("TOSC2", 1, -1, InTosc2);
    own("FIOWE", 1, OutFiowe, -1);
    own("TOSC1", 1, -1, InTosc1);
    own("FIORE", 1, OutFiore, -1);
    own("INTD", 4, -1, InIntD);
    own("DBUS", 8, OutDbus, InDbus);
    own("INTC", 4, -1, InIntC);
    own("INTB", 4, -1, InIntB);
    own("INTA", 4, -1, InIntA);
    portD("INT0", 1, 2);
    portD("RxD", 1, 0);
    own("TX1", 1, OutTx1, -1);
    own("TX0", 1, OutTx0, -1);
    own("RX1", 1, -1, InRx1);
    own("RX0", 1, -1, InRx0);
    own("RST", 1, -1, InRst);
    own("SDA", 1, OutSda, InSda);
    own("SCL", 1, OutScl, InScl);
    portD("TxD", 1, 1);
    Add<P1>(0, "PE", static_cast<sim::CProcessorImp*>(this), 8u, 0u, &Out[OutPortE].Contact, &In[InPortE]);
    portD("T1", 1, 5);
    portD("PD", 8, 0);
    portD("T0", 1, 4);
    EndGroup(&dev::CDeviceData::Pins);
  }

  void StartUpValues() {
    SetOutput(OutPortD, 0xFFFF00FFu);
    SetOutput(OutPortE, 0xFFFF00FFu);
    SetOutput(OutDbus, 0xFFFFFFFFu);
    SetOutput(OutFiowe, 0x0000FFFFu);
    SetOutput(OutIoselA, 0x0000FFFFu);
  }

 protected:
  void PoweredOn() override { D[MCUSR] |= 0x02; }  // PORF
};

sim::CProcessorImp* Create(const char* name) { return new CpuDazaze(name); }
const sim::ProcessorInfo Info = {"CpuDazaze", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
