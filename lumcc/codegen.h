// Code generation: the program laid out in Lumcpu code memory, each operator's instruction
// sequence, the calls through the dispatcher, the listing and the line records.
#pragma once

#include <cstdint>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "lumcc/compiler.h"
#include "lumcc/model.h"

namespace lumcc {

// One line record with its break records, as the object file stores it.
struct CLineEntry {
  uint32_t Line = 0;
  CScope* Scope = nullptr;
  std::vector<uint32_t> Breaks;
};

class CCodeImage {
 public:
  CCodeImage(CProgram& program, const COptions& options, const std::string& listingName);
  // The listing goes to its file as far as it came, also when the generation stopped.
  ~CCodeImage();
  CCodeImage(const CCodeImage&) = delete;
  CCodeImage& operator=(const CCodeImage&) = delete;

  // Lays the program out; afterwards Code, Lines and the variables' addresses are final.
  void Generate();

  std::vector<uint8_t> Code;
  std::map<uint32_t, CLineEntry> Lines;  // by code address
  int32_t MainLoopEnd = -1;

 private:
  // Instructions. Each writes its bytes (refusing a program past the code limit before the
  // buffer grows); all but the quiet ones also their listing line: the form's text from the
  // processor's table, the operand byte shown as given (its number when not), and comment.
  void Op1(uint8_t opcode, const std::string& comment = {});
  uint32_t Op2(uint8_t opcode, int64_t operand, const std::string& shown = {}, const std::string& comment = {});
  void Constant(uint8_t opcode, uint64_t value);               // an operand byte from a program constant
  uint32_t Forward(uint8_t opcode, const std::string& shown);  // a jump patched later
  void Quiet1(uint8_t opcode);
  uint32_t Quiet2(uint8_t opcode, int64_t operand);
  uint32_t QuietForward(uint8_t opcode);
  static std::string Shown(uint8_t opcode, const std::string& operand);  // the form's text
  void Patch(uint32_t operandAddress, uint32_t target);
  uint32_t Here() const { return static_cast<uint32_t>(Code.size()); }

  // Listing.
  void Line(const std::string& text);   // at the current indentation
  void Label(const std::string& text);  // one step shallower
  void Column0(const std::string& text);
  void Header(const std::string& text) {
    Column0("");
    Column0(text);
  }
  void Footer() {
    Column0("");
    Column0(";;;;");
  }

  void AssignAddresses();
  void AddLineRecord(int32_t line, uint32_t address, CScope* scope, uint32_t breakValue);
  void GenerateChain(const CChain& chain);
  void GenerateOp(COperator& op);
  void PatchLoopJumps(std::size_t continueStart, std::size_t breakStart, uint32_t continueTarget);

  // Helpers of the generators.
  void LoadOperand(const CVar* v, const std::string& role);
  void LoadOperandB(const CVar* v, const std::string& role);
  void StoreResult(const CVar* v, const std::string& role);
  void DestinationToR1(const CVar* v);
  bool AssignToRegister(const CVar* source, const CVar* destination);
  void MultiplyLoop();
  void ShiftRightLoop(const CVar* result);
  void Relational(COperator& op, bool swap, bool orEqual, const char* header);

  CProgram& FProgram;
  const COptions& FOptions;
  std::string FListingName;
  std::ostringstream FListing;
  int FIndent = 0;
  std::vector<uint32_t> FDispatcherJumps;  // operand bytes of "jmp virtual_table"
  std::vector<uint32_t> FBreaks, FContinues;
  std::vector<uint32_t> FMainReturns;  // jumps to the end of main's pass
  struct CCallSite {
    uint32_t Operand;
    CFunction* Function;
  };
  std::vector<CCallSite> FCalls;
};

}  // namespace lumcc
