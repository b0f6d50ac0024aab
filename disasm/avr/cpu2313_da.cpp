// Cpu2313(da): the AVR decoder under the processor name of the Cpu2313 model.
#include "disasm/avr/avr_da.h"
#include "disasm/framework/framework.h"

namespace {
const disasm::PluginInfo Info = {"Cpu2313", 4, 6, &disasm::avr::Decode};
}

TARLIN_DISASSEMBLER_PLUGIN(Info)
