// The CpuDazaze plug-in: the resources the host sees of the CpuDazaze model
// (dazaze_model.h) on the shared AVR core: its registers, bits, memories and pins,
// among them the units without behaviour (UART, timer 1, comparator, the rest of the FPGA
// interface).
#include "simulators/CpuDazaze/dazaze_model.h"
#include "simulators/avr/classic_registers.h"
#include "simulators/avr/plugin.h"

namespace {

using namespace avr;
using namespace avr::dazaze;

// Gives the host its view of the model: one constructor adds the bits, registers, memories and
// pins group by group. The pins point at contact words in St.Out and St.In, indexed by the enums
// of the model header, so the outside and the core meet in the same words. The factory at the end
// makes a processor object, and the closing macro hands its description to the framework.
constexpr std::uint32_t Own = dev::ResourceOwn;

class CpuDazaze final : public AvrPlugin<dazaze::Model> {
 public:
  explicit CpuDazaze(const char* name) : AvrPlugin("CpuDazaze", name) {
    // Each row gives name, register and bit number. Interrupt line n has its flag FIFn at bit 4 +
    // n % 4 and its enable FINTn at bit n % 4 of the n / 4th of FISUA to FISUD: FIF6 is bit 6 of
    // FISUB, FINT9 bit 1 of FISUC. The model's interrupt sources use these positions as masks,
    // 0x20 for FIF1.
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
    // An index of -1 becomes a null pointer, so a pin carries only the directions it has: INTA is
    // input only, FIORE output only, DBUS both.
    auto own = [&](const char* n, std::uint32_t width, int out, int in) {
      Add<sim::CPinImp>(0, n, width, 0u, out >= 0 ? static_cast<void*>(&St.Out[out].Contact) : nullptr,
                        in >= 0 ? static_cast<void*>(&St.In[in]) : nullptr);
    };
    // Names a slice of port D, width lines from bit upward. All slices share one output and one
    // input word, so INT0 is the same line as bit 2 of PD.
    auto portD = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P0>(0, n, static_cast<sim::CProcessorImp*>(this), width, bit, &St.Out[OutPortD].Contact, &St.In[InPortD]);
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
    Add<P1>(0, "PE", static_cast<sim::CProcessorImp*>(this), 8u, 0u, &St.Out[OutPortE].Contact, &St.In[InPortE]);
    portD("T1", 1, 5);
    portD("PD", 8, 0);
    portD("T0", 1, 4);
    // Closes the pin group, so a further pin has to be added above this call.
    EndGroup(&dev::CDeviceData::Pins);
  }
};

// The object is handed over as a raw pointer and nothing here keeps it, so releasing it is up to
// the caller.
sim::CProcessorImp* Create(const char* name) { return new CpuDazaze(name); }
const sim::ProcessorInfo Info = {"CpuDazaze", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
