// The Cpu2313 plug-in: a small classic AVR microcontroller with ports B and D, timer 0,
// timer 1 (compare match with its output pin, input capture, overflow), the analog
// comparator interrupt, both external interrupts, the EEPROM and the watchdog, on the
// shared AVR core.
#include "simulators/avr/classic_registers.h"
#include "simulators/avr/comparator.h"
#include "simulators/avr/eeprom.h"
#include "simulators/avr/external_interrupts.h"
#include "simulators/avr/model.h"
#include "simulators/avr/timer0.h"
#include "simulators/avr/timer1.h"
#include "simulators/avr/watchdog.h"

namespace {

using namespace avr;

enum Reg2313 : std::uint8_t { PIND = 0x30, DDRD = 0x31, PORTD = 0x32, PINB = 0x36, DDRB = 0x37, PORTB = 0x38 };

// Input words: port B, port D, RST. Output words: port B, port D.
enum Word { PortB = 0, PortD = 1, InRst = 2 };

const Variant Variant2313 = {
    false,  // return addresses: low byte at [SP]
    {{PINB, DDRB, PORTB, 0xFF}, {PIND, DDRD, PORTD, 0x7F}},
    PortD,
};

constexpr std::uint32_t AllInputs = 0xFFFF00FFu;  // every pin an input: b0 = 1, b1 = 0, b2 = b3 = 1

// OC1 is PB3.
using Units2313 =
    sim::PeripheralSet<AvrCore, Timer0, Timer1<PortB, 3>, Comparator, Eeprom, Watchdog, ExternalInterrupts<2>>;

class Cpu2313 final : public AvrModel<Cpu2313, Units2313> {
 public:
  static constexpr InterruptSource Sources[] = {
      {GIMSK, 0x40, GIFR, 0x40, 1, 0, nullptr, &ClearFlag<GIFR, 0x40>},  // INT0
      {GIMSK, 0x80, GIFR, 0x80, 2, 1, nullptr, &ClearFlag<GIFR, 0x80>},  // INT1
      {TIMSK, 0x08, TIFR, 0x08, 3, 2, &ClearFlag<TIFR, 0x08>, nullptr},  // timer 1 capture
      {TIMSK, 0x40, TIFR, 0x40, 4, 3, &ClearFlag<TIFR, 0x40>, nullptr},  // timer 1 compare A
      {TIMSK, 0x80, TIFR, 0x80, 5, 4, &ClearFlag<TIFR, 0x80>, nullptr},  // timer 1 overflow
      {TIMSK, 0x02, TIFR, 0x02, 6, 5, &ClearFlag<TIFR, 0x02>, nullptr},  // timer 0 overflow
      {ACSR, 0x08, ACSR, 0x10, 10, 6, &ClearFlag<ACSR, 0x10>, nullptr},  // comparator
  };
  static constexpr std::uint8_t ClearedAtStartUp[] = {
      SPL,  SREG, TIFR, TIMSK, GIFR,  GIMSK, TCNT0, TCCR0, MCUCR,  WDTCR,  EECR,   EEAR,   EEDR,  PORTB, DDRB, PINB,
      ACSR, UBRR, UCR,  UDR,   ICR1L, ICR1H, OCR1L, OCR1H, TCNT1L, TCNT1H, TCCR1B, TCCR1A, PORTD, DDRD,  PIND};

  explicit Cpu2313(const char* name) : AvrModel("Cpu2313", name, Variant2313) {
    AddBits({ClassicBits});
    AddStatusFlags();
    static constexpr RegisterDef registers[] = {
        // clang-format off
        {"DDRB", DDRB, SfrRegister, 0},   {"DDRD", DDRD, SfrRegister, 0},   {"MCUCR", MCUCR, SfrRegister, dev::ResourceOwn},
        {"PINB", PINB, SfrRegister, 0},   {"PIND", PIND, SfrRegister, 0},   {"PORTB", PORTB, SfrRegister, 0},
        // clang-format on
        {"PORTD", PORTD, SfrRegister, 0},
    };
    AddRegisters({ClassicRegisters, registers});
    AddMemories();

    using P0 = sim::CPinAfterWrite0BeforeRead0;
    using P1 = sim::CPinAfterWrite1BeforeRead1;
    auto* self = static_cast<sim::CProcessorImp*>(this);
    auto portB = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P0>(0, n, self, width, bit, &Out[PortB].Contact, &In[PortB]);
    };
    auto portD = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P1>(0, n, self, width, bit, &Out[PortD].Contact, &In[PortD]);
    };
    portD("INT1", 1, 3);
    portD("INT0", 1, 2);
    portB("AIN1", 1, 1);
    portB("AIN0", 1, 0);
    portD("RxD", 1, 0);
    portD("ICP", 1, 6);
    Add<sim::CPinImp>(0, "RST", 1u, 0u, nullptr, &In[InRst]);
    portB("OC1", 1, 3);
    portD("TxD", 1, 1);
    portD("T1", 1, 5);
    portD("PD", 7, 0);
    portD("T0", 1, 4);
    portB("PB", 8, 0);
    EndGroup(&dev::CDeviceData::Pins);
  }

  void StartUpValues() {
    D[USR] = 0x20;  // UDRE
    SetOutput(PortB, AllInputs);
    // Port D's pins are inputs again too; a word left at its cleared value would show
    // them to the core as undriven lows until the host first reads the port.
    SetOutput(PortD, AllInputs & ~0x80808080u);
  }
};

sim::CProcessorImp* Create(const char* name) { return new Cpu2313(name); }
const sim::ProcessorInfo Info = {"Cpu2313", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
