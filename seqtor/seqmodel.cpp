/*
 * Interprets a translated Seqtor program whose data memory holds one bit per cell. Run takes the
 * threads in turn and gives each one instruction through Step, which asks the hook, fetches the
 * opcode word and passes it to Execute; operands come from the words that follow. ip_ is the
 * working copy of the current thread's pointer, loaded before a step and stored after it unless a
 * stop is pending. Data, carry (cell 0) and call stack are shared by the threads. A stop is a
 * request seen between steps, so it does not cut an instruction short.
 */
#include "seqtor/seqmodel.h"

#include "seqtor/formsSeqtor.h"
#include "seqtor/seqimages.h"

#include <algorithm>
#include <cstring>

namespace seqtor {

namespace {
const char* const TextOutOfRange = SeqOlderBuild ? "incorrect operand" : "выход индекса за границы массива";
const char* const TextUnknown = SeqOlderBuild ? "unknown instruction" : "неизвестная инструкция";
const char* const TextCallOverflow = "переполнение стека вызовов";
}  // namespace

CSeqModel::CSeqModel() : data_(SeqDataCells), code_(SeqCodeWords), scratch_(4 * SeqDataCells + 4) {
  threads_.reserve(4);
  Reset();
}

// Leaves a single thread, Main, at word 0 and an empty call stack; code and data memory keep their
// contents. The cursor goes past the last thread, which Run takes as a wrap to thread 0.
void CSeqModel::Reset() {
  threads_.clear();
  CSeqThread main;
  main.name = "Main";
  main.ip = 0;
  main.id = 0;
  main.further = 0x10000;
  threads_.push_back(main);
  cursor_ = threads_.size();
  depth_ = 0;
  stop_.store(false, std::memory_order_relaxed);
  ip_ = 0;
}

void CSeqModel::BeginRun() {
  for (auto& t : threads_) t.lastKind = cpu::KindRunEntry;
  cursor_ = threads_.size();
}

void CSeqModel::Run() {
  stop_.store(false, std::memory_order_relaxed);
  size_t idle = 0;  // threads passed over in a row without running
  while (!StopRequested()) {
    if (cursor_ >= threads_.size()) cursor_ = 0;
    CSeqThread& t = threads_[cursor_];
    ip_ = t.ip;
    if (ip_ == -1) {
      cursor_++;
      // With no thread left running nothing can ever start one again: the run ends instead
      // of spinning until someone stops it.
      if (++idle >= threads_.size()) {
        Stop();
        break;
      }
      continue;
    }
    idle = 0;
    Step();
    t.lastKind = lastKind_;
    // With a stop pending neither the stored pointer nor the cursor moves, so a Run that follows
    // directly takes up the same instruction again.
    if (!StopRequested()) {
      t.ip = ip_;
      cursor_++;
    }
  }
}

// Steps the first thread alone; the others stand still, so a TWAIT on one that is running just
// repeats. The cursor ends past the last thread so that a later Run begins with thread 0.
void CSeqModel::ExecuteOne() {
  stop_.store(false, std::memory_order_relaxed);
  BeginRun();
  cursor_ = 0;
  CSeqThread& t = threads_[0];
  ip_ = t.ip;
  Step();
  t.lastKind = lastKind_;
  // The environment reads the instruction pointer from the thread, so it follows the step here
  // too; a step the hook refused leaves it where it was.
  if (!StopRequested()) t.ip = ip_;
  cursor_ = threads_.size();
}

CSeqStepResult CSeqModel::Step() {
  size_t cur = cursor_ < threads_.size() ? cursor_ : 0;
  // The hook is looked up at each step, so a change to the cell counts from the next instruction.
  // A refusal comes before anything is counted or fetched.
  cpu::IBeforeExecute* hook = hookCell_ ? *hookCell_ : nullptr;
  if (hook && hook->BeforeExecute(threads_[cur].codeResource, threads_[cur].lastKind, 1)) {
    Stop();
    return {};
  }
  // A thread that does not run has nothing to step.
  if (ip_ < 0) return {};
  counter_++;
  if (tick_) ++*tick_;
  uint32_t word = Fetch();
  written_ = writtenSize_ = 0;
  notices_ = 0;
  if ((word & SeqOpcodeMask) >= SeqOpcodeCount) {
    if (host_) host_->SendText(TextUnknown);
    lastKind_ = cpu::KindPlain;
    if (ip_ >= int32_t(SeqCodeWords)) ip_ = 0;
    return {};
  }
  Execute(word);
  if (ip_ >= int32_t(SeqCodeWords)) ip_ = 0;
  // Observers hear of the writes only once the instruction is complete, and the carry is reported
  // with them whether or not it changed.
  if (access_ && notices_) {
    for (uint32_t i = 0; i < notices_; i++) access_->OperandWritten(notice_[i][0], notice_[i][1]);
    access_->OperandWritten(0, 1);  // the carry flag
  }
  return {written_, writtenSize_};
}

void CSeqModel::OutOfRange() {
  if (host_) host_->SendText(TextOutOfRange);
  // The older build reports the operand and goes on running.
  if constexpr (!SeqOlderBuild) Stop();
}

// Each cell is one bit, the first the lowest. The weights repeat every 32 cells and the groups are
// added: 33 cells with only the first and last set give 1 + 1 = 2.
uint64_t CSeqModel::VariableValue(uint32_t cell, uint32_t size, bool& ok) const {
  if (uint64_t(cell) + size > SeqDataCells) {
    ok = false;
    return 0;
  }
  uint64_t v = 0;
  for (uint32_t j = 0; j < size; j++)
    if (data_[cell + j]) v += uint64_t(1) << (j % 32);
  ok = true;
  return v;
}

// Takes two words, cell and size, and two more when the operand is indexed. Each Fetch moves ip_,
// so operands must be decoded in the order they stand. An index counts elements of the operand's
// size: cell 100, size 8, index 3 gives 100 + 3 * 8 = 124.
CSeqOperand CSeqModel::DecodeOperand(uint32_t word, int k) {
  CSeqOperand op;
  uint64_t cell = Fetch();
  op.size = Fetch();
  op.isSigned = (word & SeqSignedBit(k)) != 0;
  bool ok = true;
  if (word & SeqIndexedBit(k)) {
    uint32_t icell = Fetch(), isize = Fetch();
    uint64_t v = VariableValue(icell, isize, ok);
    // Any index at or beyond the memory's length puts a non-empty operand outside it.
    if (ok && op.size) cell = v >= SeqDataCells ? uint64_t(SeqDataCells) + 1 : cell + v * op.size;
  }
  // The older build took cell and size as signed numbers and checked only the operand's end, which
  // let a negative first cell or a negative size through to memory outside the operand; both
  // builds refuse every operand that does not lie inside the data memory.
  if (!ok || cell + op.size > SeqDataCells) {
    OutOfRange();
    // After a refusal the instruction still carries on, with an operand of no cells.
    return CSeqOperand{0, 0, op.isSigned};
  }
  op.cell = uint32_t(cell);
  // Each accepted operand is reported as read, even a pure destination such as MOV's second one.
  if (access_) access_->OperandRead(op.cell, op.size);
  return op;
}

CSeqThread* CSeqModel::FindThread(uint32_t id) {
  for (auto& t : threads_)
    if (t.id == id) return &t;
  return nullptr;
}

// ip_ stands on the id word, which is looked at without being consumed, so each case moves the
// pointer itself. The id is also the word where the thread begins.
void CSeqModel::ThreadOp(uint32_t opcode) {
  uint32_t id = code_[uint32_t(ip_) & 0xFFFF];
  CSeqThread* t = FindThread(id);
  if (opcode == opTcreate) {
    ip_++;
    if (!t) {
      host_ ? host_->ThreadMessage("Unknown thread") : void();
      return;
    }
    if (t->ip != -1 && host_) host_->ThreadMessage("Thread already running");
    t->ip = int32_t(t->id);
  } else if (opcode == opTret) {
    if (!t && host_)
      host_->ThreadMessage("Unknown thread");
    else if (t && t->ip == -1 && host_)
      host_->ThreadMessage("Thread is not running");
    // Whatever id was given, the thread that ends is the one executing.
    ip_ = -1;
  } else {  // TWAIT
    // Going back to the opcode word repeats the wait on this thread's next turn. For a TWAIT at
    // word 10, ip_ goes from 11 to 10, and on to 12 once the awaited thread has ended or is
    // unknown.
    ip_--;
    if (!t) {
      if (host_) host_->ThreadMessage("Unknown thread");
      ip_ += 2;
    } else if (t->ip == -1) {
      ip_ += 2;
    }
  }
}

void CSeqModel::Execute(uint32_t word) {
  uint32_t opcode = word & SeqOpcodeMask, n = (word >> SeqCountShift) & 3;
  uint32_t kind = cpu::KindPlain;
  switch (opcode) {
    case opNop:
    case opTest:
    case opNop3:
    case opWait: break;
    case opCall: {
      uint32_t target = Fetch();
      if (depth_ >= SeqCallDepth) {
        if (host_) host_->SendText(TextCallOverflow);
        Stop();
        break;
      }
      stack_[depth_++] = uint32_t(ip_);
      ip_ = Target(target);
      kind = cpu::KindCall;
      break;
    }
    case opMov:
    case opLsb: {
      CSeqOperand a = DecodeOperand(word, 1), b = DecodeOperand(word, 2);
      opcode == opMov ? Mov(a, b) : Lsb(a, b);
      written_ = b.cell, writtenSize_ = a.size;
      Wrote(b);
      break;
    }
    // clang-format off
    case opClr: case opSet: case opInc: case opDec: {
      // clang-format on
      CSeqOperand a = DecodeOperand(word, 1);
      if (opcode == opClr || opcode == opSet)
        Fill(a, 0, opcode == opSet);
      else
        opcode == opInc ? Inc(a) : Dec(a);
      written_ = a.cell, writtenSize_ = a.size;
      Wrote(a);
      break;
    }
    // clang-format off
    case opAdd: case opAdc: case opSub: case opAnd: case opOr: case opXor: case opMul: case opDiv: case opMod: {
      // clang-format on
      CSeqOperand a = DecodeOperand(word, 1), b = DecodeOperand(word, 2);
      // With two operands the result goes back to a, yet dSigned still comes from the third
      // operand's bit of the word.
      CSeqOperand d = n == 3 ? DecodeOperand(word, 3) : a;
      bool dSigned = (word & SeqSignedBit(3)) != 0;
      switch (opcode) {
        case opAdd: Add(a, b, d, 0, dSigned); break;
        case opAdc: Add(a, b, d, data_[0], dSigned); break;
        case opSub: Sub(a, b, d); break;
        case opMul: Mul(a, b, d); break;
        case opDiv: Div(a, b, d); break;
        case opMod: Mod(a, b, d); break;
        default: Logic(opcode, a, b, d); break;
      }
      written_ = d.cell, writtenSize_ = a.size;
      Wrote(d);
      break;
    }
    case opNeg:
    case opNot: {
      CSeqOperand a = DecodeOperand(word, 1);
      CSeqOperand d = n == 2 ? DecodeOperand(word, 2) : a;
      opcode == opNeg ? Neg(a, d) : Not(a, d);
      written_ = d.cell, writtenSize_ = a.size;
      Wrote(d);
      break;
    }
    // clang-format off
    case opRol: case opRor: case opRcl: case opRcr: case opShl: case opShr: case opSal: case opSar: {
      // clang-format on
      CSeqOperand a = DecodeOperand(word, 1);
      // The count is a literal word between source and destination, so it must be fetched before d
      // is decoded. Without it the shift is by 1.
      uint64_t k = n >= 2 ? Fetch() : 1;
      CSeqOperand d = n == 3 ? DecodeOperand(word, 3) : a;
      Shift(opcode, a, k, d);
      written_ = d.cell, writtenSize_ = a.size;
      Wrote(d);
      break;
    }
    // clang-format off
    case opRolv: case opRorv: case opRclv: case opRcrv: case opShlv: case opShrv: case opSalv: case opSarv: {
      // clang-format on
      CSeqOperand a = DecodeOperand(word, 1), v = DecodeOperand(word, 2);
      CSeqOperand d = n == 3 ? DecodeOperand(word, 3) : a;
      bool ok = true;
      uint64_t k = VariableValue(v.cell, v.size, ok);
      // Maps the variable-count opcode to its plain form, which needs both runs of opcodes to keep
      // the same order. ok needs no check here, since DecodeOperand has already kept v inside the
      // memory.
      Shift(opcode - opRolv + opRol, a, k, d);
      written_ = d.cell, writtenSize_ = a.size;
      Wrote(d);
      break;
    }
    // clang-format off
    case opRold: case opRord: case opRcld: case opRcrd: case opShld: case opShrd: case opSald: case opSard: {
      // clang-format on
      CSeqOperand a = DecodeOperand(word, 1), b = DecodeOperand(word, 2);
      uint64_t k = n == 3 ? Fetch() : 1;
      DoubleShift(opcode, a, b, k);
      written_ = b.cell, writtenSize_ = a.size;
      Wrote(a);
      Wrote(b);
      break;
    }
    case opJmp:
      ip_ = Target(Fetch());
      kind = cpu::KindJump;
      break;
    case opRet:
    case opRet2:
      // A return with nothing on the stack goes to word 0.
      ip_ = depth_ ? int32_t(stack_[--depth_]) : 0;
      kind = cpu::KindReturn;
      break;
    case opTcreate:
    case opTret:
    case opTwait: ThreadOp(opcode); break;
    default:
      if (opcode >= opJa && opcode <= opJnc) {
        kind = cpu::KindJump;
        bool one = opcode == opJz || opcode == opJnz || opcode == opJodd || opcode == opJeven;
        // n counts the target as well: with n = 1 a JC has just the target, with n = 3 a JA has
        // two operands before it. The four tests in `one` take their operand whatever n says.
        CSeqOperand a = Optional(word, 1, one || n > 1), b = Optional(word, 2, !one && n > 2);
        uint32_t target = Fetch();
        bool taken = false;
        switch (opcode) {
          case opJa: taken = Compare(a, b, false) > 0; break;
          case opJb: taken = Compare(a, b, false) < 0; break;
          case opJg: taken = Compare(a, b, true) > 0; break;
          case opJl: taken = Compare(a, b, true) < 0; break;
          case opJae: taken = Compare(a, b, false) >= 0; break;
          case opJbe: taken = Compare(a, b, false) <= 0; break;
          case opJge: taken = Compare(a, b, true) >= 0; break;
          case opJle: taken = Compare(a, b, true) <= 0; break;
          case opJeq:
          case opJneq: {
            bool eq;
            // Equality goes by value, not by bit pattern: a signed operand with its top bit set is
            // negative and cannot equal an unsigned one. Signed 11111111 (-1) against unsigned
            // 11111111 (255) gives eq false, so JEQ falls through and JNEQ jumps.
            if (a.isSigned && b.isSigned)
              eq = Compare(a, b, true) == 0;
            else if ((a.isSigned && Top(a)) || (b.isSigned && Top(b)))
              eq = false;
            else
              eq = Compare(a, b, false) == 0;
            taken = (opcode == opJeq) == eq;
            break;
          }
          case opJc: taken = data_[0] == 1; break;
          case opJnc: taken = data_[0] == 0; break;
          default: {
            uint32_t ones = 0;
            // The sum is the number of set bits as long as each cell holds 0 or 1. An empty
            // operand gives 0, so JZ and JP are taken for it, while JODD and JEVEN are not.
            for (uint32_t i = 0; i < a.size; i++) ones += data_[a.cell + i];
            switch (opcode) {
              case opJz: taken = ones == 0; break;
              case opJnz: taken = ones != 0; break;
              case opJodd: taken = a.size && data_[a.cell]; break;
              case opJeven: taken = a.size && !data_[a.cell]; break;
              case opJp: taken = ones % 2 == 0; break;
              case opJnp: taken = ones % 2 == 1; break;
              case opJneg: taken = Top(a) == 1; break;
              default: break;
            }
          }
        }
        Jump(taken, target);
      } else {
        // Named forms without an operation: their operands are stepped over so the next
        // instruction is the one the disassembler shows.
        ip_ += int32_t(SeqInstructionWords(word)) - 1;
      }
      break;
  }
  lastKind_ = kind;
}

bool CSeqModel::LoadProgram(const std::string& source) {
  std::vector<uint8_t> image(SeqImageBytes);
  // The buffer starts as the present code, low byte first, because bytes no record names are kept:
  // a partial image patches the program and leaves the rest.
  for (uint32_t w = 0; w < SeqImageBytes / 4; w++)
    for (int b = 0; b < 4; b++) image[w * 4 + b] = uint8_t(code_[w] >> (8 * b));
  if (!ReadHexFile(source, ".hex", image.data())) return false;
  for (uint32_t w = 0; w < SeqImageBytes / 4; w++)
    code_[w] = uint32_t(image[w * 4]) | uint32_t(image[w * 4 + 1]) << 8 | uint32_t(image[w * 4 + 2]) << 16 |
               uint32_t(image[w * 4 + 3]) << 24;
  std::copy(data_.begin(), data_.end(), image.begin());
  // The new code is already in place here, so a failure of this read returns false with the code
  // replaced and the data as before. Loading does not move the threads; Reset does that.
  if (!ReadHexFile(source, ".dat", image.data())) return false;
  std::copy(image.begin(), image.end(), data_.begin());
  return true;
}

// Bytes past the last cell are dropped; the 64-bit sum keeps a large pos from wrapping round to
// the start.
void CSeqModel::WriteData(uint32_t pos, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count && uint64_t(pos) + i < SeqDataCells; i++) data_[pos + i] = bytes[i];
}

// Cells past the end compare as 0, the value ReadData gives for them.
bool CSeqModel::CompareData(uint32_t pos, const uint8_t* bytes, uint32_t count) const {
  for (uint32_t i = 0; i < count; i++) {
    uint8_t v = uint64_t(pos) + i < SeqDataCells ? data_[pos + i] : 0;
    if (v != bytes[i]) return false;
  }
  return true;
}

void CSeqModel::ReadData(uint32_t pos, uint8_t* out, uint32_t count) const {
  for (uint32_t i = 0; i < count; i++) out[i] = uint64_t(pos) + i < SeqDataCells ? data_[pos + i] : 0;
}

void CSeqModel::WriteCode(uint32_t pos, const uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count && uint64_t(pos) + i < SeqCodeWords; i++) code_[pos + i] = words[i];
}

}  // namespace seqtor
