// The CpuDazaze plug-in: the AVR core of the DAZAZE parts with ports D and E, timer 0,
// EEPROM, watchdog, external interrupt 0 and the first two FPGA interrupt lines. The
// chip's other units (UART, timer 1, comparator, the rest of the FPGA interface) are
// registers, bits and pins without behaviour.
#include "simulators/avr/core.h"

namespace {

using avr::AvrCore;

enum DazazeReg : std::uint8_t {
  PINE = 0x25, DDRE = 0x26, PORTE = 0x27, PIND = 0x30, DDRD = 0x31, PORTD = 0x32,
  FISCR = 0x33, FISUA = 0x34, FISUB = 0x35, FISUC = 0x36, FISUD = 0x37,
};

// Input words: port D, port E, SCL, SDA, RST, RX0, RX1, INTA, INTB, INTC, DBUS, INTD,
// TOSC1, TOSC2. Output words: port D, port E, SCL, SDA, TX0, TX1, DBUS, FIORE, FIOWE,
// IOSELD, IOSELA, IOSELB, IOSELC.
enum InWord { InPortD, InPortE, InScl, InSda, InRst, InRx0, InRx1, InIntA, InIntB, InIntC, InDbus, InIntD,
              InTosc1, InTosc2 };
enum OutWord { OutPortD, OutPortE, OutScl, OutSda, OutTx0, OutTx1, OutDbus, OutFiore, OutFiowe, OutIoselD,
               OutIoselA, OutIoselB, OutIoselC };

const avr::Variant DazazeVariant = {
    true,  // return addresses: high byte at [SP]
    {{PIND, DDRD, PORTD, 0xFF}, {PINE, DDRE, PORTE, 0xFF}},
    0,
};

constexpr std::uint32_t Own = dev::ResourceOwn;

class CpuDazaze final : public AvrCore {
 public:
  explicit CpuDazaze(const char* name) : AvrCore("CpuDazaze", name, DazazeVariant) {
    using avr::ACSR, avr::UCR, avr::USR, avr::TCCR0, avr::TCCR1A, avr::TCCR1B, avr::TIMSK, avr::TIFR,
        avr::GIMSK, avr::GIFR, avr::MCUCR, avr::MCUSR, avr::EECR, avr::WDTCR;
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
        {"EXTRF", MCUSR, 2}, {"PORF", MCUSR, 1},
        {"EEMWE", EECR, 2}, {"EEWE", EECR, 1}, {"EERE", EECR, 0},
        {"WDTOE", WDTCR, 4}, {"WDE", WDTCR, 3}, {"WDP2", WDTCR, 2}, {"WDP1", WDTCR, 1}, {"WDP0", WDTCR, 0},
        {"FIADR", FISCR, 7}, {"XFIS1", FISCR, 1}, {"XFIS0", FISCR, 0},
        {"FIF3", FISUA, 7}, {"FIF2", FISUA, 6}, {"FIF1", FISUA, 5}, {"FIF0", FISUA, 4},
        {"FINT3", FISUA, 3}, {"FINT2", FISUA, 2}, {"FINT1", FISUA, 1}, {"FINT0", FISUA, 0},
        {"FIF7", FISUB, 7}, {"FIF6", FISUB, 6}, {"FIF5", FISUB, 5}, {"FIF4", FISUB, 4},
        {"FINT7", FISUB, 3}, {"FINT6", FISUB, 2}, {"FINT5", FISUB, 1}, {"FINT4", FISUB, 0},
        {"FIF11", FISUC, 7}, {"FIF10", FISUC, 6}, {"FIF9", FISUC, 5}, {"FIF8", FISUC, 4},
        {"FINT11", FISUC, 3}, {"FINT10", FISUC, 2}, {"FINT9", FISUC, 1}, {"FINT8", FISUC, 0},
        {"FIF15", FISUD, 7}, {"FIF14", FISUD, 6}, {"FIF13", FISUD, 5}, {"FIF12", FISUD, 4},
        {"FINT15", FISUD, 3}, {"FINT14", FISUD, 2}, {"FINT13", FISUD, 1}, {"FINT12", FISUD, 0},
    };
    AddBits(bits, std::size(bits));
    AddStatusFlags();
    static const RegisterDef registers[] = {
        {"ACSR", 0x28, SfrRegister, 0},     {"DDRD", DDRD, SfrRegister, 0},     {"DDRE", DDRE, SfrRegister, 0},
        {"EEAR", 0x3E, SfrRegister, 0},     {"EECR", 0x3C, SfrRegister, 0},     {"EEDR", 0x3D, SfrRegister, 0},
        {"FISCR", FISCR, PlainRegister, Own}, {"FISUA", FISUA, PlainRegister, Own},
        {"FISUB", FISUB, PlainRegister, Own}, {"FISUC", FISUC, PlainRegister, Own},
        {"FISUD", FISUD, PlainRegister, Own}, {"GIFR", 0x5A, SfrRegister, 0},
        {"GIMSK", 0x5B, SfrRegister, 0},    {"ICR1H", 0x45, SfrRegister, 0},    {"ICR1L", 0x44, SfrRegister, 0},
        {"MCUCR", 0x55, SfrRegister, 0},    {"MCUSR", 0x54, SfrRegister, 0},    {"OCR1H", 0x4B, SfrRegister, 0},
        {"OCR1L", 0x4A, SfrRegister, 0},    {"PIND", PIND, SfrRegister, 0},     {"PINE", PINE, SfrRegister, 0},
        {"PORTD", PORTD, SfrRegister, 0},   {"PORTE", PORTE, SfrRegister, 0},   {"SPH", 0x5E, SfrRegister, Own},
        {"SPL", 0x5D, SfrRegister, Own},    {"SREG", 0x5F, SfrRegister, Own},   {"TCCR0", 0x53, SfrRegister, 0},
        {"TCCR1A", 0x4F, SfrRegister, 0},   {"TCCR1B", 0x4E, SfrRegister, 0},   {"TCNT0", 0x52, SfrRegister, 0},
        {"TCNT1H", 0x4D, SfrRegister, 0},   {"TCNT1L", 0x4C, SfrRegister, 0},   {"TIFR", 0x58, SfrRegister, 0},
        {"TIMSK", 0x59, SfrRegister, 0},    {"UBRR", 0x29, SfrRegister, 0},     {"UCR", 0x2A, SfrRegister, 0},
        {"UDR", 0x2C, SfrRegister, 0},      {"USR", 0x2B, SfrRegister, 0},      {"WDTCR", 0x41, SfrRegister, 0},
        {"X", 26, PairRegister, Own},       {"Y", 28, PairRegister, Own},       {"Z", 30, PairRegister, Own},
    };
    AddRegisters(registers, std::size(registers));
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

  void AfterInstruction() {
    UpdateTimer0Select();
    UpdateControlWindows();
    CountTimer0();
    CountWatchdog();
    if ((D[avr::SREG] & avr::FI) != 0) Interrupts();
  }

 protected:
  void RunCore() override { RunInstructions<CpuDazaze>(); }

  void ResetCore() override {
    Int0Memory = avr::DrivenHigh;
    IntAMemory[0] = IntAMemory[1] = avr::DrivenHigh;
    AvrCore::ResetCore();
  }

  void PoweredOn() override { D[avr::MCUSR] |= 0x02; }  // PORF

  void ResetPeripherals() override {
    static constexpr std::uint8_t cleared[] = {
        avr::SPL, avr::SREG, avr::TIFR, avr::TIMSK, avr::GIFR, avr::GIMSK, avr::TCNT0, avr::TCCR0,
        avr::MCUCR, avr::WDTCR, avr::EECR, avr::EEAR, avr::EEDR, PORTD, DDRD, PIND, PORTE, DDRE, PINE,
        FISCR, FISUA, FISUB, FISUC, FISUD};
    for (std::uint8_t a : cleared) D[a] = 0;
    Pc[0] = 0;
    SetOutput(OutPortD, 0xFFFF00FFu);
    SetOutput(OutPortE, 0xFFFF00FFu);
    SetOutput(OutDbus, 0xFFFFFFFFu);
    SetOutput(OutFiowe, 0x0000FFFFu);
    SetOutput(OutIoselA, 0x0000FFFFu);
  }

 private:
  void Interrupts() {
    if (ExternalEdge(Int0Memory, PortPin(InPortD, 2), D[avr::MCUCR] & 3)) D[avr::GIFR] |= 0x40;
    NotifyInput(InIntA, &In[InIntA]);
    const std::uint16_t inta = dev::ContactToPin(In[InIntA]);
    for (unsigned line = 0; line < 2; ++line) {
      const unsigned code = ((inta >> line) & 1u) | (((inta >> (8 + line)) & 1u) << 1);
      if (IntAMemory[line] == avr::DrivenHigh && code == avr::DrivenLow) D[FISUA] |= static_cast<std::uint8_t>(0x10 << line);
      IntAMemory[line] = static_cast<std::uint8_t>(code);
    }
    if (AcceptState != -2) return;
    const unsigned fisua = D[FISUA];
    if ((fisua & 0x11) == 0x11)
      EnterInterrupt(1, nullptr, &ClearFlag<FISUA, 0x10>);
    else if ((D[avr::GIFR] & D[avr::GIMSK] & 0x40) != 0)
      EnterInterrupt(2, nullptr, &ClearFlag<avr::GIFR, 0x40>);
    else if ((fisua & 0x22) == 0x22)
      EnterInterrupt(3, nullptr, &ClearFlag<FISUA, 0x20>);
    else if ((D[avr::TIFR] & D[avr::TIMSK] & 0x02) != 0)
      EnterInterrupt(16, &ClearFlag<avr::TIFR, 0x02>, nullptr);
  }

  std::uint8_t Int0Memory = avr::DrivenHigh;
  std::uint8_t IntAMemory[2] = {avr::DrivenHigh, avr::DrivenHigh};
};

sim::CProcessorImp* Create(const char* name) { return new CpuDazaze(name); }
const sim::ProcessorInfo Info = {"CpuDazaze", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
