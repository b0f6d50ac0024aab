#pragma once
// The faces between a schematic editor that simulates a Seqtor automaton as a block of its scheme and
// the Seqtor plug-in's model of it. The editor calls Seqtor_Init, drives the model through IModel and
// IProcessorModel, and gives it IModelHost (contacts, parameters, memories), IModelMemory and
// IStepCallback. Nothing is thrown across these faces.
#include <cstdint>

#include "plugin/interfaces.h"

namespace seqtor {

// {5B2460A6-0AFE-4164-ACB6-EBA17A96A421}: the processor face of the model.
inline constexpr GUID IID_ProcessorModel = {
    0x5B2460A6, 0x0AFE, 0x4164, {0xAC, 0xB6, 0xEB, 0xA1, 0x7A, 0x96, 0xA4, 0x21}};

// A memory the editor shows; the model writes into it what changed and reads it whole at start.
class IModelMemory {
 public:
  virtual void AddRegister(const char* name, int32_t reserved1, int32_t bits, int32_t reserved2, int32_t width,
                           int32_t reserved3, IModelMemory** out) = 0;
  // The register's 32-bit value, which the editor may change between clock events.
  virtual uint32_t* GetData() = 0;
  virtual void BeforeRead(uint32_t bitOffset, uint32_t bitCount, const uint8_t* cells) = 0;
  virtual void Write(uint32_t byteOffset, uint32_t byteCount, const void* source) = 0;
  virtual void ReadAll(void* destination) = 0;
  virtual void SetPointerName(const char* name) = 0;

 protected:
  ~IModelMemory() = default;
};

class IModelHost {
 public:
  virtual void ReportError(int32_t code, const char* text) = 0;
  virtual void GetParameterValue(const char* name, const char** value, int32_t* found) = 0;
  // 0 when the block has no contact of that name.
  virtual intptr_t FindContact(const char* name) = 0;
  // The contact's value text: one character per bit, most significant first ("0", "1", "U"). The
  // buffer stays valid and the editor updates it in place.
  virtual const char* GetContactValue(intptr_t contact) = 0;
  virtual void SetContactValue(intptr_t contact, const char* text) = 0;
  virtual const char* GetProjectPath() = 0;
  virtual void CreateMemory(const char* name, uint32_t totalBits, int32_t reserved, uint32_t width, uint32_t flags,
                            IModelMemory** out) = 0;

 protected:
  ~IModelHost() = default;
};

class IStepCallback {
 public:
  // 1: do not step now.
  virtual int32_t BeforeStep(uint32_t cookie, uint32_t lastKind) = 0;

 protected:
  ~IStepCallback() = default;
};

class IModel : public IUnknown {
 public:
  virtual int32_t ModelKind() = 0;  // 1
  virtual int32_t Enabled() = 0;
  virtual int32_t InterfaceVersion() = 0;  // 20
  virtual int32_t Options() = 0;           // 0
  // Resets the model and connects it to the block's contacts; the number of program variables.
  virtual int32_t Init() = 0;
  // The editor asks the model to look at its contacts (a step on each falling edge of "CLK").
  virtual void Clock() = 0;
  virtual int64_t TimeLimit() = 0;  // -1
  virtual void Reserved8() = 0;
  virtual void Reserved9() = 0;
  virtual void Reserved10() = 0;
  // One instruction at `code` as a line in *buffer; the number of words it takes.
  virtual int32_t Disassemble(const uint32_t* code, char** buffer) = 0;
  virtual int32_t OperandCount(const uint32_t* word) = 0;  // bits 14-15 of the word plus 1
  virtual int32_t MaxLineLength() = 0;                     // 128
  // 1 once after every executed step, else 0.
  virtual int32_t TakeStepped() = 0;
  virtual int32_t CodeWidth() = 0;  // 32
  virtual void Reserved16() = 0;
  virtual void Reserved17() = 0;
  virtual int32_t Reserved18() = 0;  // 0
  virtual void Reserved19() = 0;
  virtual void Reserved20() = 0;
  virtual void Reserved21(intptr_t) = 0;
  virtual int32_t Reserved22(intptr_t) = 0;  // 0
  virtual void Reserved23(intptr_t) = 0;
  virtual uint32_t InstructionCount() = 0;  // the low 32 bits
  virtual int32_t SetCookie(uint32_t cookie) = 0;
  virtual int32_t SetStepCallback(IStepCallback* callback) = 0;
  virtual int32_t ForgetLastKind() = 0;

 protected:
  ~IModel() = default;
};

class IProcessorModel : public IUnknown {
 public:
  virtual int32_t SetCookie(uint32_t cookie) = 0;
  virtual int32_t SetStepCallback(IStepCallback* callback) = 0;
  virtual int32_t ForgetLastKind() = 0;

 protected:
  ~IProcessorModel() = default;
};

// The export: the address of a cell holding the new model (its IModel face first). Mode 3 makes a
// model without host and interpreter, which answers only the constant operations and disassembly.
using SeqtorInitFunction = IModel* const* (*)(IModelHost* const* host, int32_t mode);

}  // namespace seqtor
