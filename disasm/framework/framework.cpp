/*
 * Carries one call from the set-up of the shared State through the plug-in's decoder to the
 * finished line, and builds the objects that lead there. CreateLibrary makes the library object,
 * its CreateDisAssembler makes a disassembler for the one name it knows, and that object forwards
 * to Disassemble. The returned text lives in State, so the next call overwrites it.
 */
#include "disasm/framework/framework.h"

#include <cstring>
#include <new>

#include "platform/export.h"

namespace disasm {

DecoderState State;

void FormatLine(const char* mnemonic, unsigned column) {
  char* out = State.Line;
  // The last byte is kept for the terminator: at most 127 characters of text fit.
  char* const end = State.Line + LineSize - 1;
  while (*mnemonic && out < end) *out++ = *mnemonic++;
  const unsigned operands = State.OperandLength;
  if (operands) {
    // With column 6, "LDI" gets three blanks; a mnemonic already at or past the column gets none.
    char* const at = State.Line + (column < LineSize - 1 ? column : LineSize - 1);
    while (out < at) *out++ = ' ';
    for (unsigned i = 0; i < operands && out < end; ++i) *out++ = State.Operands[i];
  }
  *out = 0;
}

const char* Disassemble(const PluginInfo& info, unsigned* address, const unsigned char* code) {
  unsigned start = address ? *address : 0;
  if (!code) {
    // Nothing to read: an empty line, and the address still moves on.
    State.Line[0] = 0;
    if (address) *address = start + 1;
    return State.Line;
  }
  State.Address = start;
  State.Code = code;
  // The writers append, so without this reset the previous call's operands would come first.
  State.OperandLength = 0;
  const char* mnemonic = info.Decode();
  State.Operands[State.OperandLength] = 0;
  FormatLine(mnemonic, info.OperandColumn);
  // The view walks on from the next address: standing still would repeat one line for ever.
  if (State.Address == start) State.Address = start + 1;
  if (address) *address = State.Address;
  return State.Line;
}

CDisAssemblerImp::CDisAssemblerImp(const PluginInfo& info) : Info(info) {
  Data.DisAssembler = this;
  Data.Name = info.Name;
  Data.InstrMaxBytes = info.InstrMaxBytes;
  Data.Destroy = nullptr;
}

CDisAssemblerImp::~CDisAssemblerImp() {
  if (Data.Destroy) Data.Destroy->Destroy(&Data);
}

const char* CDisAssemblerImp::Disassemble(unsigned, unsigned* address, const unsigned char* code) {
  return disasm::Disassemble(Info, address, code);
}

CDisAssemblersImp::CDisAssemblersImp(const PluginInfo& info) : Info(info) {
  Data.DisAssemblers = this;
  Data.Count = 1;
  // A one-entry list that points into info itself, so info must outlive this object.
  Data.Names = &info.Name;
}

HRESULT CDisAssemblersImp::CreateDisAssembler(const char* name, dis::CDisAssemblerData** data) {
  if (!name || !data || std::strcmp(name, Info.Name) != 0) return E_FAIL;
  // Running out of memory gives null here, reported as E_FAIL, not an exception.
  auto* object = new (std::nothrow) CDisAssemblerImp(Info);
  if (!object) return E_FAIL;
  *data = &object->Data;
  return S_OK;
}

HRESULT CreateLibrary(const PluginInfo& info, dis::CDisAssemblersData** data) {
  if (!data) return E_FAIL;
  CDisAssemblersImp* object =
      platform::GuardExport(static_cast<CDisAssemblersImp*>(nullptr), [&] { return new CDisAssemblersImp(info); });
  if (!object) {
    *data = nullptr;
    return E_FAIL;
  }
  *data = &object->Data;
  return S_OK;
}

}  // namespace disasm
