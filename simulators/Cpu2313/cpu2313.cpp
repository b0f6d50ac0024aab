// The Cpu2313 plug-in: a small classic AVR microcontroller with ports B and D, timer 0,
// timer 1 (compare match with its output pin, input capture, overflow), the analog
// comparator interrupt, both external interrupts, the EEPROM and the watchdog, on the
// shared AVR core.
#include "simulators/avr/core.h"

namespace {

using avr::AvrCore;

enum Reg2313 : std::uint8_t { PIND = 0x30, DDRD = 0x31, PORTD = 0x32, PINB = 0x36, DDRB = 0x37, PORTB = 0x38 };

// Input words: port B, port D, RST. Output words: port B, port D.
enum Word { PortB = 0, PortD = 1, InRst = 2 };

const avr::Variant Variant2313 = {
    false,  // return addresses: low byte at [SP]
    {{PINB, DDRB, PORTB, 0xFF}, {PIND, DDRD, PORTD, 0x7F}},
    PortD,
};

constexpr std::uint32_t Own = dev::ResourceOwn;
constexpr std::uint32_t AllInputs = 0xFFFF00FFu;  // every pin an input: b0 = 1, b1 = 0, b2 = b3 = 1

class Cpu2313 final : public AvrCore {
 public:
  explicit Cpu2313(const char* name) : AvrCore("Cpu2313", name, Variant2313) {
    using avr::ACSR, avr::UCR, avr::USR, avr::TCCR0, avr::TCCR1A, avr::TCCR1B, avr::TIMSK, avr::TIFR,
        avr::GIMSK, avr::GIFR, avr::MCUCR, avr::EECR, avr::WDTCR;
    static const BitDef bits[] = {
        {"ACD", ACSR, 7}, {"ACO", ACSR, 5}, {"ACI", ACSR, 4}, {"ACIE", ACSR, 3}, {"ACIC", ACSR, 2},
        {"ACIS1", ACSR, 1}, {"ACIS0", ACSR, 0},
        {"RXCIE", UCR, 7}, {"TXCIE", UCR, 6}, {"UDRIE", UCR, 5}, {"RXEN", UCR, 4}, {"TXEN", UCR, 3},
        {"CHR9", UCR, 2}, {"RXB8", UCR, 1}, {"TXB8", UCR, 0},
        {"RXC", USR, 7}, {"TXC", USR, 6}, {"UDRE", USR, 5}, {"FE", USR, 4}, {"OR", USR, 3},
        {"CS02", TCCR0, 2}, {"CS01", TCCR0, 1}, {"CS00", TCCR0, 0},
        {"COM1A1", TCCR1A, 7}, {"COM1A0", TCCR1A, 6}, {"PWM11", TCCR1A, 1}, {"PWM10", TCCR1A, 0},
        {"ICNC1", TCCR1B, 7}, {"ICES1", TCCR1B, 6}, {"CTC1", TCCR1B, 3}, {"CS12", TCCR1B, 2},
        {"CS11", TCCR1B, 1}, {"CS10", TCCR1B, 0},
        {"TOIE1", TIMSK, 7}, {"OCIE1A", TIMSK, 6}, {"TICIE1", TIMSK, 3}, {"TOIE0", TIMSK, 1},
        {"TOV1", TIFR, 7}, {"OCF1A", TIFR, 6}, {"ICF1", TIFR, 3}, {"TOV0", TIFR, 1},
        {"INT1", GIMSK, 7}, {"INT0", GIMSK, 6}, {"INTF1", GIFR, 7}, {"INTF0", GIFR, 6},
        {"SE", MCUCR, 5}, {"SM", MCUCR, 4}, {"ISC11", MCUCR, 3}, {"ISC10", MCUCR, 2}, {"ISC01", MCUCR, 1},
        {"ISC00", MCUCR, 0},
        {"EEMWE", EECR, 2}, {"EEWE", EECR, 1}, {"EERE", EECR, 0},
        {"WDTOE", WDTCR, 4}, {"WDE", WDTCR, 3}, {"WDP2", WDTCR, 2}, {"WDP1", WDTCR, 1}, {"WDP0", WDTCR, 0},
    };
    AddBits(bits, std::size(bits));
    AddStatusFlags();
    static const RegisterDef registers[] = {
        {"ACSR", 0x28, SfrRegister, 0},   {"DDRB", DDRB, SfrRegister, 0},  {"DDRD", DDRD, SfrRegister, 0},
        {"EEAR", 0x3E, SfrRegister, 0},   {"EECR", 0x3C, SfrRegister, 0},  {"EEDR", 0x3D, SfrRegister, 0},
        {"GIFR", 0x5A, SfrRegister, 0},   {"GIMSK", 0x5B, SfrRegister, 0}, {"ICR1H", 0x45, SfrRegister, 0},
        {"ICR1L", 0x44, SfrRegister, 0},  {"MCUCR", 0x55, SfrRegister, Own}, {"OCR1H", 0x4B, SfrRegister, 0},
        {"OCR1L", 0x4A, SfrRegister, 0},  {"PINB", PINB, SfrRegister, 0},  {"PIND", PIND, SfrRegister, 0},
        {"PORTB", PORTB, SfrRegister, 0}, {"PORTD", PORTD, SfrRegister, 0}, {"SPL", 0x5D, SfrRegister, Own},
        {"SREG", 0x5F, SfrRegister, Own}, {"TCCR0", 0x53, SfrRegister, 0}, {"TCCR1A", 0x4F, SfrRegister, 0},
        {"TCCR1B", 0x4E, SfrRegister, 0}, {"TCNT0", 0x52, SfrRegister, 0}, {"TCNT1H", 0x4D, SfrRegister, 0},
        {"TCNT1L", 0x4C, SfrRegister, 0}, {"TIFR", 0x58, SfrRegister, 0},  {"TIMSK", 0x59, SfrRegister, 0},
        {"UBRR", 0x29, SfrRegister, 0},   {"UCR", 0x2A, SfrRegister, 0},   {"UDR", 0x2C, SfrRegister, 0},
        {"USR", 0x2B, SfrRegister, 0},    {"WDTCR", 0x41, SfrRegister, 0}, {"X", 26, PairRegister, Own},
        {"Y", 28, PairRegister, Own},     {"Z", 30, PairRegister, Own},
    };
    AddRegisters(registers, std::size(registers));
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

  void AfterInstruction() {
    UpdateTimer0Select();
    UpdateSelect(T1Clock, D[avr::TCCR1B] & 7);
    CompareMatch();
    Capture();
    Comparator();
    UpdateControlWindows();
    CountTimer0();
    CountTimer1();
    CountWatchdog();
    if ((D[avr::SREG] & avr::FI) != 0) Interrupts();
  }

 protected:
  void RunCore() override { RunInstructions<Cpu2313>(); }

  void ResetCore() override {
    T1Clock = avr::TimerClock{};
    Int0Memory = Int1Memory = IcpMemory = avr::DrivenHigh;
    AvrCore::ResetCore();
  }

  void ResetPeripherals() override {
    static constexpr std::uint8_t cleared[] = {
        avr::SPL, avr::SREG, avr::TIFR, avr::TIMSK, avr::GIFR, avr::GIMSK, avr::TCNT0, avr::TCCR0,
        avr::MCUCR, avr::WDTCR, avr::EECR, avr::EEAR, avr::EEDR, PORTB, DDRB, PINB, avr::ACSR, avr::UBRR,
        avr::UCR, avr::UDR, avr::ICR1L, avr::ICR1H, avr::OCR1L, avr::OCR1H, avr::TCNT1L, avr::TCNT1H,
        avr::TCCR1B, avr::TCCR1A, PORTD, DDRD, PIND};
    for (std::uint8_t a : cleared) D[a] = 0;
    D[avr::USR] = 0x20;  // UDRE
    Pc[0] = 0;
    SetOutput(PortB, AllInputs);
    // Port D's pins are inputs again too; a word left at its cleared value would show
    // them to the core as undriven lows until the host first reads the port.
    SetOutput(PortD, AllInputs & ~0x80808080u);
    PrevAco = 0;
    PrevMatch = true;  // TCNT1 = OCR1 = 0 is no match
  }

 private:
  unsigned Tcnt1() const { return D[avr::TCNT1L] | (D[avr::TCNT1H] << 8); }
  void SetTcnt1(unsigned v) {
    D[avr::TCNT1L] = static_cast<std::uint8_t>(v);
    D[avr::TCNT1H] = static_cast<std::uint8_t>(v >> 8);
  }

  void CompareMatch() {
    const bool match = Tcnt1() == static_cast<unsigned>(D[avr::OCR1L] | (D[avr::OCR1H] << 8));
    const bool was = PrevMatch;
    PrevMatch = match;
    if (!match || was) return;
    D[avr::TIFR] |= 0x40;  // OCF1A
    unsigned level = 2;
    switch (D[avr::TCCR1A] >> 6) {
      case 1: {
        NotifyInput(PortB, &In[PortB]);
        level = ((dev::ContactToVal(In[PortB] & Out[PortB].Contact) >> 3) & 1u) ^ 1u;
        break;
      }
      case 2: level = 0; break;
      case 3: level = 1; break;
      default: break;
    }
    if (level != 2) SetOutput(PortB, dev::SetContactPin(Out[PortB].Contact, 3, level ? 0xDu : 0x1u));
    if ((D[avr::TCCR1A] & 0x03) == 0) SetTcnt1(0);
  }

  void Capture() {
    const unsigned code = PortPin(PortD, 6);
    if (code == IcpMemory) return;
    IcpMemory = static_cast<std::uint8_t>(code);
    const bool risingEdge = (D[avr::TCCR1B] & 0x40) != 0;
    if ((risingEdge && code == avr::DrivenHigh) || (!risingEdge && code == avr::DrivenLow)) {
      D[avr::ICR1L] = D[avr::TCNT1L];
      D[avr::ICR1H] = D[avr::TCNT1H];
      D[avr::TIFR] |= 0x08;  // ICF1
    }
  }

  void Comparator() {
    const unsigned aco = D[avr::ACSR] & 0x20;
    if (aco == PrevAco) return;
    PrevAco = static_cast<std::uint8_t>(aco);
    const unsigned mode = D[avr::ACSR] & 3;
    if (aco != 0 ? mode == 3 : (mode & 1) == 0) D[avr::ACSR] |= 0x10;  // ACI
  }

  void CountTimer1() {
    if (T1Clock.Select == 0 || Cycles == 0) return;
    const unsigned sum = Tcnt1() + ClockTicks(T1Clock, 5);
    SetTcnt1(sum);
    if (sum > 0xFFFF) D[avr::TIFR] |= 0x80;  // TOV1
  }

  void Interrupts() {
    if (ExternalEdge(Int0Memory, PortPin(PortD, 2), D[avr::MCUCR] & 3)) D[avr::GIFR] |= 0x40;
    if (ExternalEdge(Int1Memory, PortPin(PortD, 3), (D[avr::MCUCR] >> 2) & 3)) D[avr::GIFR] |= 0x80;
    if (AcceptState != -2) return;
    const unsigned gi = D[avr::GIFR] & D[avr::GIMSK];
    const unsigned ti = D[avr::TIFR] & D[avr::TIMSK];
    using avr::GIFR, avr::TIFR, avr::ACSR;
    if (gi & 0x40)
      EnterInterrupt(1, nullptr, &ClearFlag<GIFR, 0x40>);
    else if (gi & 0x80)
      EnterInterrupt(2, nullptr, &ClearFlag<GIFR, 0x80>);
    else if (ti & 0x08)
      EnterInterrupt(3, &ClearFlag<TIFR, 0x08>, nullptr);
    else if (ti & 0x40)
      EnterInterrupt(4, &ClearFlag<TIFR, 0x40>, nullptr);
    else if (ti & 0x80)
      EnterInterrupt(5, &ClearFlag<TIFR, 0x80>, nullptr);
    else if (ti & 0x02)
      EnterInterrupt(6, &ClearFlag<TIFR, 0x02>, nullptr);
    else if ((D[ACSR] & 0x18) == 0x18)
      EnterInterrupt(10, &ClearFlag<ACSR, 0x10>, nullptr);
  }

  avr::TimerClock T1Clock;
  std::uint8_t Int0Memory = avr::DrivenHigh, Int1Memory = avr::DrivenHigh, IcpMemory = avr::DrivenHigh;
  std::uint8_t PrevAco = 0;
  bool PrevMatch = true;
};

sim::CProcessorImp* Create(const char* name) { return new Cpu2313(name); }
const sim::ProcessorInfo Info = {"Cpu2313", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
