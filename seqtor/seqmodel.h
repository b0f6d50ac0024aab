#pragma once
// The Seqtor interpreter: a microprogrammed automaton whose instructions work on bit strings of
// any width in a bit-addressed data memory (one byte per cell, cell 0 is the carry flag).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/interfaces.h"

namespace seqtor {

constexpr uint32_t SeqDataCells = 65536;
constexpr uint32_t SeqCodeWords = 65536;
constexpr uint32_t SeqCallDepth = 1000;

// The plug-in ships in two builds from these sources: the current one and an older one that
// words its two program errors differently, keeps running after an out-of-range operand, takes
// shift counts as signed numbers and differs in ADD, ADC, SUB and MUL. The older build is
// compiled with SEQTOR_OLDER_BUILD defined; its model lives in a namespace of its own so both
// builds can be linked into one program without their names meeting.
#ifdef SEQTOR_OLDER_BUILD
constexpr bool SeqOlderBuild = true;
#define SEQTOR_BUILD_NAMESPACE older_build
#else
constexpr bool SeqOlderBuild = false;
#define SEQTOR_BUILD_NAMESPACE current_build
#endif
// The processor and disassembler type of the build: distinct, so the host's scans list both.
constexpr const char* SeqTypeName = SeqOlderBuild ? "SeqtorOld" : "Seqtor";

// What the model needs of the face that embeds it. Every call comes from the thread running the model.
class CSeqHost {
 public:
  // An error of the simulated program (out-of-range operand, unknown opcode).
  virtual void SendText(const char* text) = 0;
  // A thread instruction's complaint; the program goes on.
  virtual void ThreadMessage(const char* text) = 0;

 protected:
  ~CSeqHost() = default;
};

// Told about every operand the model reads and writes; only the schematic editor's face has one.
class CSeqAccess {
 public:
  virtual void OperandRead(uint32_t cell, uint32_t size) = 0;
  virtual void OperandWritten(uint32_t cell, uint32_t size) = 0;

 protected:
  ~CSeqAccess() = default;
};

struct CSeqThread {
  std::string name;
  int32_t ip = -1;  // -1 = not running
  uint32_t id = 0;  // start address in code words
  uint32_t further = 0;
  uint32_t lastKind = cpu::KindRunEntry;
  cpu::CMemoryData* codeResource = nullptr;  // what the hook receives while this thread runs
};

struct CSeqOperand {
  uint32_t cell = 0, size = 0;
  bool isSigned = false;
};

struct CSeqStepResult {
  uint32_t lastWritten = 0, size = 0;
};

inline namespace SEQTOR_BUILD_NAMESPACE {

class CSeqModel {
 public:
  CSeqModel();
  CSeqModel(const CSeqModel&) = delete;
  CSeqModel& operator=(const CSeqModel&) = delete;

  void SetHost(CSeqHost* host) { host_ = host; }
  // The cell where the host keeps its hook; the hook is asked before an instruction only while the
  // cell holds one.
  void SetHookCell(cpu::IBeforeExecute* const* cell) { hookCell_ = cell; }
  void SetAccess(CSeqAccess* access) { access_ = access; }
  void SetTickCounter(uint64_t* tick) { tick_ = tick; }

  void Reset();
  void BeginRun();
  void Run();
  CSeqStepResult Step();
  void Stop() { stop_.store(true, std::memory_order_relaxed); }
  // One instruction of the first thread, its instruction pointer kept current in the thread.
  void ExecuteOne();

  // Reads "<source>.hex" into code words 0..16383 and "<source>.dat" into the data memory.
  bool LoadProgram(const std::string& source);

  // Memory access of the faces: out-of-range positions are dropped on write and read as 0.
  void WriteData(uint32_t pos, const uint8_t* bytes, uint32_t count);
  bool CompareData(uint32_t pos, const uint8_t* bytes, uint32_t count) const;
  void ReadData(uint32_t pos, uint8_t* out, uint32_t count) const;
  void WriteCode(uint32_t pos, const uint32_t* words, uint32_t count);

  uint8_t* Data() { return data_.data(); }
  uint32_t* Code() { return code_.data(); }
  int32_t Ip() const { return ip_; }
  void SetIp(int32_t ip) { ip_ = ip; }
  uint64_t InstructionCount() const { return counter_; }
  uint32_t CallDepth() const { return depth_; }
  uint32_t LastKind() const { return lastKind_; }
  void SetLastKind(uint32_t kind) { lastKind_ = kind; }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
  std::vector<CSeqThread>& Threads() { return threads_; }

 private:
  uint32_t Fetch() { return code_[uint32_t(ip_++) & 0xFFFF]; }
  uint64_t VariableValue(uint32_t cell, uint32_t size, bool& ok) const;
  CSeqOperand DecodeOperand(uint32_t word, int k);
  CSeqOperand Optional(uint32_t word, int k, bool present) { return present ? DecodeOperand(word, k) : CSeqOperand{}; }
  void OutOfRange();
  void Execute(uint32_t word);
  void ThreadOp(uint32_t opcode);
  CSeqThread* FindThread(uint32_t id);
  // A target past the code memory continues at word 0, as running off its end does.
  static int32_t Target(uint32_t target) { return target < SeqCodeWords ? int32_t(target) : 0; }
  void Jump(bool taken, uint32_t target) {
    if (taken) ip_ = Target(target);
  }

  // Data operations (one cell per bit, operands may overlap).
  uint8_t Bit(const CSeqOperand& x, uint64_t i, uint8_t ext) const { return i < x.size ? data_[x.cell + i] : ext; }
  uint8_t Top(const CSeqOperand& x) const { return x.size ? data_[x.cell + x.size - 1] : 0; }
  uint8_t Ext(const CSeqOperand& x) const { return x.isSigned ? Top(x) : 0; }
  void Fill(const CSeqOperand& x, uint32_t from, uint8_t v);
  void Mov(const CSeqOperand& a, const CSeqOperand& b);
  void Add(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d, uint8_t carry, bool dSigned);
  void Sub(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d);
  void Inc(const CSeqOperand& a);
  void Dec(const CSeqOperand& a);
  void Neg(const CSeqOperand& a, const CSeqOperand& d);
  void Logic(uint32_t opcode, const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d);
  void Not(const CSeqOperand& a, const CSeqOperand& d);
  void Shift(uint32_t opcode, const CSeqOperand& a, uint64_t k, const CSeqOperand& d);
  void DoubleShift(uint32_t opcode, const CSeqOperand& a, const CSeqOperand& b, uint64_t k);
  void Mul(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d);
  void Div(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d);
  void Mod(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d);
  void Lsb(const CSeqOperand& a, const CSeqOperand& b);
  void WriteValue(const CSeqOperand& d, uint64_t v, uint8_t above);
  int Compare(const CSeqOperand& a, const CSeqOperand& b, bool asSigned) const;

  uint32_t stack_[SeqCallDepth] = {};
  uint32_t depth_ = 0;
  uint64_t counter_ = 0;
  uint32_t written_ = 0, writtenSize_ = 0;
  // The operands the instruction wrote, for the access link: (first cell, size) of at most two.
  uint32_t notice_[2][2] = {};
  uint32_t notices_ = 0;
  void Wrote(const CSeqOperand& d) {
    if (notices_ < 2) notice_[notices_][0] = d.cell, notice_[notices_][1] = d.size, notices_++;
  }
  std::atomic<bool> stop_{false};  // may be set from another thread
  CSeqHost* host_ = nullptr;
  cpu::IBeforeExecute* const* hookCell_ = nullptr;
  CSeqAccess* access_ = nullptr;
  uint64_t* tick_ = nullptr;
  uint32_t lastKind_ = cpu::KindRunEntry;
  std::vector<CSeqThread> threads_;
  size_t cursor_ = 0;  // == threads_.size() means none
  int32_t ip_ = 0;
  std::vector<uint8_t> data_;
  std::vector<uint32_t> code_;
  std::vector<uint8_t> scratch_;  // rotations copy their source here first
};

}  // namespace SEQTOR_BUILD_NAMESPACE

}  // namespace seqtor
