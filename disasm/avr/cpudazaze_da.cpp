// CpuDazaze(da): the AVR decoder under the processor name of the CpuDazaze model.
#include "disasm/avr/avr_da.h"
#include "disasm/framework/framework.h"

namespace {
const disasm::PluginInfo Info = {"CpuDazaze", 4, 6, &disasm::avr::Decode};
}

TARLIN_DISASSEMBLER_PLUGIN(Info)
