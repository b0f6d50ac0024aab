// The Cpu2313 plug-in: the resources the host sees of the Cpu2313 model (model2313.h) on
// the shared AVR core: its registers, bits, memories and pins.
#include "simulators/Cpu2313/model2313.h"
#include "simulators/avr/classic_registers.h"
#include "simulators/avr/plugin.h"

namespace {

using namespace avr;
using namespace avr::t2313;

// Builds the host's resource tables once, in the constructor: bits and flags first, then
// registers, memories and pins. The pins point straight into the model state St, so host and core
// share the same contact words and nothing is copied between them.
class Cpu2313 final : public AvrPlugin<t2313::Model> {
 public:
  explicit Cpu2313(const char* name) : AvrPlugin("Cpu2313", name) {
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
    // The hook types carry the port number: P0 must go with PortB (0) and P1 with PortD (1). The
    // host reads the Out word and writes the In word.
    auto portB = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P0>(0, n, self, width, bit, &St.Out[PortB].Contact, &St.In[PortB]);
    };
    auto portD = [&](const char* n, std::uint32_t width, std::uint32_t bit) {
      Add<P1>(0, n, self, width, bit, &St.Out[PortD].Contact, &St.In[PortD]);
    };
    portD("INT1", 1, 3);
    portD("INT0", 1, 2);
    portB("AIN1", 1, 1);
    portB("AIN0", 1, 0);
    portD("RxD", 1, 0);
    portD("ICP", 1, 6);
    // The processor never drives reset, so there is no word to read, only the input word.
    Add<sim::CPinImp>(0, "RST", 1u, 0u, nullptr, &St.In[InRst]);
    portB("OC1", 1, 3);
    portD("TxD", 1, 1);
    portD("T1", 1, 5);
    // Seven pins, matching the model's 0x7F mask for port D. They overlap the named pins: INT1 is
    // bit 3 of this same word.
    portD("PD", 7, 0);
    portD("T0", 1, 4);
    portB("PB", 8, 0);
    EndGroup(&dev::CDeviceData::Pins);
  }
};

// The caller owns the new object.
sim::CProcessorImp* Create(const char* name) { return new Cpu2313(name); }
const sim::ProcessorInfo Info = {"Cpu2313", &Create};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
