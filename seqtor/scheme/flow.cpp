// Program-flow analysis: which instructions run together in one state of the automaton, how the states
// follow each other, and which operational units the automaton needs in which states.
#include <algorithm>

#include "seqtor/scheme/schemegen.h"
#include "seqtor/seqmodel.h"

namespace seqtor::scheme {
namespace {

// CodeCount is the first code past the set, so 78 is the highest one DecodeOperation accepts.
constexpr int32_t CodeCall = 2, CodeJmp = 33, CodeRet = 53, CodeRet2 = 55, CodeTCreate = 75, CodeTRet = 76,
                  CodeTWait = 77, CodeCount = 79;

// The thread instructions carry one word, the thread's id, and no data operand.
bool IsThreadOp(int32_t c) { return c == CodeTCreate || c == CodeTRet || c == CodeTWait; }

// Includes the unconditional jump 33, which IsConditional leaves out; the two ranges must be
// changed together.
bool IsJump(int32_t c) { return c >= 33 && c <= 52; }
bool IsConditional(int32_t c) { return c >= 34 && c <= 52; }
bool IsSingleShift(int32_t c) { return c >= 17 && c <= 24; }
bool IsDoubleShift(int32_t c) { return c >= 25 && c <= 32; }

// A jump or call names its target in its operand words; one without them has nowhere to go, and the
// walk over the program would step backwards.
void RefuseTargetless(int32_t code, int32_t count, int32_t offset) {
  if ((IsJump(code) || code == CodeCall) && count == 0)
    throw Seqtor_Error(NotSynthesable, "Jump without target at " + std::to_string(offset));
}

// One unit serves two instructions only when it computes the same for both: a shift by another count,
// or a source of another width or signedness, gives another result.
bool SameShape(const OperandPtr& x, const OperandPtr& y) {
  return !x || !y || (x->Size == y->Size && x->Signed == y->Signed);
}

}  // namespace

// Takes two words, address then size, and leaves p behind them. Indirect operands are refused
// before a word is read.
OperandPtr CGenerator::MakeOperand(int32_t& p, bool indexed, bool isSigned) {
  if (indexed) throw Seqtor_Error(NotSynthesable, "Indirect adressing is not syntesable yet");
  uint32_t address = Word(p), size = Word(p + 1);
  p += 2;
  // The sum is made in 64 bits: an address of 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits
  // and pass.
  if (uint64_t(address) + size > SeqDataCells) throw Seqtor_Error(NotSynthesable, "Operand outside the data memory");
  return std::make_shared<DirectOperand>(*this, int32_t(address), int32_t(size), isSigned);
}

// Splits the instruction at p into its fields and leaves p on the next instruction, which
// BuildStates relies on for state offsets. Bits 0-23 hold the code, 24-25 the operand count, 26-28
// the signedness of the three operands and 29-31 their indirect flags. For example, 0x06000007 is
// code 7 with two operands, the first of them signed.
void CGenerator::DecodeOperation(int32_t& p, Operation& o) {
  o.Operand1 = o.Operand2 = o.Dest = o.Dest2 = nullptr;
  o.Target = -1;
  o.Width = 0;
  uint32_t w = Word(p);
  int32_t at = p;
  p += 1;
  o.Count = int32_t(w >> 24 & 3);
  o.Code = int32_t(w & 0xFFFFFF);
  bool s1 = w >> 26 & 1, s2 = w >> 27 & 1, s3 = w >> 28 & 1, x1 = w >> 29 & 1, x2 = w >> 30 & 1, x3 = w >> 31 & 1;
  RefuseTargetless(o.Code, o.Count, at);
  // Words outside the instruction set (the interpreter refuses them too) have no known length.
  if (o.Code >= CodeCount) throw Seqtor_Error(NotImplemented);
  if (IsThreadOp(o.Code)) {
    o.Target = int32_t(Word(p++));
    return;
  }
  if (o.Count > 0) {
    if ((IsJump(o.Code) && o.Count == 1) || o.Code == CodeCall) {
      o.Target = int32_t(Word(p++));
    } else {
      o.Operand1 = MakeOperand(p, x1, s1);
      // A single operand is both source and destination. With more operands, the branches below
      // move or clear Dest.
      o.Dest = o.Operand1;
    }
  }
  if (o.Count > 1) {
    if (IsJump(o.Code) && o.Count == 2) {
      o.Target = int32_t(Word(p++));
      // A jump writes nothing. Its operand stays in Operand1 and sets the width below.
      o.Dest = nullptr;
    } else if (IsSingleShift(o.Code)) {
      o.Shift = int32_t(Word(p++));
    } else {
      o.Operand2 = MakeOperand(p, x2, s2);
      // In the two-operand form these four codes write to their second operand; the others keep
      // the first as destination. A third operand overrides both.
      if (o.Code == 4 || o.Code == 11 || o.Code == 12 || o.Code == 16) o.Dest = o.Operand2;
    }
  }
  if (o.Count > 2) {
    if (IsJump(o.Code)) {
      o.Target = int32_t(Word(p++));
      o.Dest = nullptr;
    } else if (IsDoubleShift(o.Code)) {
      // Here the third word is a shift count, not an operand, and both operands receive a result,
      // hence Dest2.
      o.Shift = int32_t(Word(p++));
      o.Dest = o.Operand1;
      o.Dest2 = o.Operand2;
    } else {
      o.Dest = MakeOperand(p, x3, s3);
    }
  }
  // The width follows the destination. Without one, as in a jump comparing two operands, the wider
  // source counts: sizes 8 and 16 give 16, and GetPinText later extends the narrower one.
  if (o.Dest) {
    o.Width = o.Dest->Size;
  } else if (o.Operand1) {
    o.Width = o.Operand1->Size;
    if (o.Count == 3 && o.Operand2 && o.Operand2->Size > o.Width) o.Width = o.Operand2->Size;
  }
  // A shift without a count word shifts by one place.
  if (IsSingleShift(o.Code) && o.Count == 1) o.Shift = 1;
  if (IsDoubleShift(o.Code) && o.Count == 2) {
    o.Shift = 1;
    o.Dest = o.Operand1;
    o.Dest2 = o.Operand2;
  }
}

// Moves offset past the jump only on a match, so callers can test a position and go on from it
// unchanged when the answer is false.
bool CGenerator::IsJumpAt(int32_t& offset, int32_t& target) const {
  if (int32_t(Word(offset) & 0xFFFFFF) != CodeJmp) return false;
  target = int32_t(Word(int64_t(offset) + 1));
  offset += 2;
  return true;
}

// Follows unconditional jumps to the first instruction that does something else. With jumps at 10
// to 20 and at 20 to 35, and another instruction at 35, offset 10 gives 35. A negative offset
// means that no state follows and is passed through.
int32_t CGenerator::SkipEmptyJumps(int32_t offset) {
  if (offset < 0) return offset;
  // A chain of jumps that comes back to itself, whatever its length, would never end.
  std::vector<int32_t> seen;
  for (;;) {
    int32_t at = offset, target;
    if (!IsJumpAt(at, target)) return offset;
    seen.push_back(offset);
    // A jump at 10 to itself finds 10 in the list, shows the message and returns 10, so the caller
    // still gets a usable offset.
    if (target < 0 || std::find(seen.begin(), seen.end(), target) != seen.end()) {
      if (target >= 0) Ui().ShowError("Endless empty cycle");
      return target < 0 ? target : offset;
    }
    offset = target;
  }
}

// A state's number is the position of its start offset in stateTable, so this works only until
// BuildStates clears the table. A negative offset gives -1 silently, an unknown one gives -1 with
// a message.
int32_t CGenerator::StateOfOffset(int32_t offset) {
  if (offset < 0) return -1;
  auto it = std::find(stateTable.begin(), stateTable.end(), offset);
  if (it == stateTable.end()) {
    Ui().ShowError("Can't find state for specified offset");
    return -1;
  }
  return int32_t(it - stateTable.begin());
}

// Ends the state under construction. Next is where control goes on and target is where it goes
// when the condition holds, -1 for none. Both are still program offsets; BuildStates turns them
// into state numbers once the states are known.
void CGenerator::CloseState(int32_t next, int32_t target) {
  StateLink link;
  link.Next = next;
  link.Target = target;
  if (target != -1) {
    link.Condition = conditionCounter;
    // Each conditional state takes two numbers, so the first has 0, the second 2 and so on.
    conditionCounter += 2;
  }
  link.Threads = startedThreads;
  startedThreads.clear();
  stateLinks.push_back(std::move(link));
  // The table stays one entry ahead of stateLinks: its last entry is the start of the state now
  // opened. Callers overwrite it when the following code does not begin at next, as after a jump.
  stateTable.push_back(next);
  // A new state may write the variables again, so the marks start afresh.
  std::fill(written.begin(), written.end(), 0);
}

void CGenerator::AddThreadSignal(int32_t entry, bool starting) {
  // The size of stateLinks is the number of the state still open, so this must run before that
  // state is closed. With two states closed, the signal is "C$Y[2]".
  std::string s = "C$Y[" + std::to_string(stateLinks.size()) + "]";
  for (Resource& r : threads) {
    // Entries are compared as program offsets; this no longer matches once BuildStates has
    // converted them to state numbers.
    if (r.Entry != entry) continue;
    if (starting) r.Starters.Add(s);
    r.Waiters.Add(s);
  }
}

void CGenerator::AddSharedState(int32_t state, int32_t other) {
  if (state < 0 || size_t(state) >= stateLinks.size()) return;
  std::vector<int32_t>& shared = stateLinks[size_t(state)].Shared;
  if (std::find(shared.begin(), shared.end(), other) == shared.end()) shared.push_back(other);
}

bool CGenerator::OperandsEqual(const OperandPtr& x, const OperandPtr& y, int32_t width) const {
  if (!x || !y) return true;
  // Constants are compared by content, so equal values kept at different addresses can share one
  // unit. Other operands must start at the same cell.
  if (IsConstant(uint32_t(x->Address)) && IsConstant(uint32_t(y->Address))) {
    for (int32_t i = 0; i < width; i++)
      if (DataCell(int64_t(x->Address) + i) != DataCell(int64_t(y->Address) + i)) return false;
    return true;
  }
  return x->Address == y->Address;
}

// Needs vars and consts to be loaded. Two passes are required because a jump back names a target
// that has already been walked over, and a state must begin there. Links are kept as offsets
// during the second pass and resolved at the end, since a jump forward names a state that does not
// exist yet.
void CGenerator::BuildStates() {
  stateLinks.clear();
  operations.clear();
  calls.clear();
  returns.clear();
  threads.clear();
  stateTable.clear();
  branchTargets.clear();
  startedThreads.clear();
  // One mark per variable and a spare one at the end for operands outside every variable.
  if (written.size() < vars.size() + 1) written.assign(vars.size() + 1, 0);

  // First pass: the targets of every jump and call, and the threads the program starts.
  int32_t p = 0;
  while (p < AnalysedWords && Word(p) != EndWord) {
    uint32_t w = Word(p);
    int32_t at = p;
    p += 1;
    // An indirect operand is passed over with two extra words here; the second pass refuses it in
    // MakeOperand.
    for (int bit = 29; bit <= 31; bit++)
      if (w >> bit & 1) p += 2;
    int32_t c = int32_t(w & 0xFFFFFF), count = int32_t(w >> 24 & 3);
    RefuseTargetless(c, count, at);
    if (IsJump(c)) {
      // The target is the last word of a jump: one word for count 1, three for count 2, five for
      // count 3. Count 0 would give -1 and put p back on the same instruction, which
      // RefuseTargetless has ruled out.
      p += 2 * count - 1;
      // Stored with the jumps skipped, since the instruction finally reached is the one that must
      // begin a state.
      branchTargets.push_back(SkipEmptyJumps(int32_t(Word(p - 1))));
    } else if (c == CodeTCreate) {
      Resource r;
      r.Entry = int32_t(Word(p));
      threads.push_back(std::move(r));
      p += 1;
    } else if (c == CodeTWait || c == CodeTRet) {
      p += 1;
    } else if (IsSingleShift(c)) {
      // The last operand of a shift with a count is a single word, so two operands take three
      // words, not four.
      p += 2 * count - (count > 1 ? 1 : 0);
    } else if (IsDoubleShift(c)) {
      p += 2 * count - (count > 2 ? 1 : 0);
    } else if (c == CodeCall) {
      branchTargets.push_back(SkipEmptyJumps(int32_t(Word(p))));
      p += 1;
    } else {
      p += 2 * count;
    }
  }

  // Second pass: the states.
  stateTable.push_back(0);
  conditionCounter = 0;
  std::fill(written.begin(), written.end(), 0);
  bool empty = true, shifted = false;
  auto close = [&](int32_t next, int32_t target) {
    CloseState(next, target);
    empty = true;
    shifted = false;
  };
  auto current = [&] { return int32_t(stateLinks.size()); };
  auto flag = [&](const OperandPtr& o) -> int32_t& { return written[std::min<size_t>(o->Variable, vars.size())]; };
  // The carry flag is written by the circuits that set it and read by those that use it or may keep it:
  // one of them after another such in the same state would see the flag's old value.
  int32_t& carry = written[std::min<size_t>(CarryVariable(), vars.size())];
  p = 0;
  while (p < AnalysedWords && Word(p) != EndWord) {
    int32_t s = p;
    Operation o;
    DecodeOperation(p, o);
    if (o.Code == CodeJmp) {
      close(o.Target, -1);
      // The state leads to the jump's target, but the next state in the table begins behind the
      // jump.
      stateTable.back() = p;
      continue;
    }
    if (o.Code == CodeRet || o.Code == CodeRet2) {
      close(-1, -1);
      stateTable.back() = p;
      // The state was closed just above, so its number is one below the current one.
      returns.push_back(current() - 1);
      continue;
    }
    // Control can arrive at this instruction from elsewhere, so it must not share a state with the
    // operations before it.
    if (!empty && std::find(branchTargets.begin(), branchTargets.end(), s) != branchTargets.end()) close(s, -1);
    if (o.Code == CodeTCreate) {
      startedThreads.push_back(o.Target);
      AddThreadSignal(o.Target, true);
    } else if (o.Code == CodeTWait) {
      // Must come before close, which would move the signal on to the next state's number.
      AddThreadSignal(o.Target, false);
      close(-1, -1);
      stateTable.back() = p;
      o.States = {current()};
      operations.push_back(std::move(o));
    } else if (o.Code == CodeCall) {
      close(o.Target, -1);
      int32_t ret = p, target;
      // Recorded before IsJumpAt moves ret. When a jump follows the call, the return leads
      // straight to its target and the jump is stepped over without a state of its own.
      calls.push_back(CallInfo{current() - 1, SkipEmptyJumps(ret)});
      if (IsJumpAt(ret, target)) p = ret;
      stateTable.back() = p;
    } else if (o.Code != 0) {
      const bool usesCarry = WritesCarryFlag(o.Code) || ReadsCarryFlag(o.Code);
      // Operations of one state work side by side on the old register values. One that touches a
      // variable already written in this state therefore needs the next one: after a write to x, a
      // read of x closes the state. The marks are kept per variable, so different bits of the same
      // variable count as a conflict too.
      if ((!empty && o.Dest && flag(o.Dest)) || (o.Operand1 && flag(o.Operand1)) || (o.Operand2 && flag(o.Operand2)) ||
          (o.Dest2 && flag(o.Dest2)) || (usesCarry && carry))
        close(s, -1);
      if (IsSingleShift(o.Code)) {
        if (shifted) close(s, -1);
        // Set after the possible close, which clears it. A second single shift thus starts a new
        // state.
        shifted = true;
      }
      // Marked after the checks above, as closing a state wipes the marks.
      if (o.Dest) flag(o.Dest) = 1;
      if (o.Dest2) flag(o.Dest2) = 1;
      if (WritesCarryFlag(o.Code)) carry = 1;
      // The spare mark is shared by unrelated operands outside every variable, so it must not
      // cause a split.
      written[vars.size()] = 0;
      empty = false;
      bool joined = false;
      if (o.Target == -1) {
        // An equal operation from an earlier state is used again: the same addition in states 2
        // and 5 becomes one entry with both states. Operations with a target stay separate.
        for (Operation& e : operations) {
          if (e.Code == o.Code && e.Width == o.Width && OperandsEqual(e.Dest, o.Dest, o.Width) &&
              OperandsEqual(e.Operand1, o.Operand1, o.Width) && OperandsEqual(e.Operand2, o.Operand2, o.Width) &&
              OperandsEqual(e.Dest2, o.Dest2, o.Width) && e.Target == o.Target && e.Shift == o.Shift &&
              SameShape(e.Dest, o.Dest) && SameShape(e.Operand1, o.Operand1) && SameShape(e.Operand2, o.Operand2) &&
              SameShape(e.Dest2, o.Dest2)) {
            e.States.push_back(current());
            joined = true;
            break;
          }
        }
      }
      // Copied out because o may be moved into the list below.
      int32_t code = o.Code, target = o.Target;
      if (!joined) {
        o.States = {current()};
        operations.push_back(std::move(o));
      }
      if (IsConditional(code)) {
        int32_t after = p, jumpTarget;
        // A jump right behind a conditional one is its other way out. It becomes Next and is
        // stepped over, which saves a state.
        if (IsJumpAt(after, jumpTarget)) {
          close(jumpTarget, target);
          p = after;
          stateTable.back() = p;
        } else {
          close(p, target);
        }
      }
    }
  }
  if (!empty) close(p, -1);
  // The end of the program gets an entry too, so that a link leading there can be resolved.
  stateTable.push_back(p);

  // Offsets become state numbers here, which has to happen before stateTable is cleared. An offset
  // of -1 stays -1.
  for (StateLink& l : stateLinks) {
    if (l.Target != -1) l.Target = StateOfOffset(SkipEmptyJumps(l.Target));
    l.Next = StateOfOffset(SkipEmptyJumps(l.Next));
    for (int32_t& t : l.Threads) t = StateOfOffset(t);
  }
  for (CallInfo& c : calls) c.Return = StateOfOffset(SkipEmptyJumps(c.Return));
  for (Resource& r : threads) r.Entry = StateOfOffset(r.Entry);
  branchTargets.clear();
  stateTable.clear();
}

// Records, for operations used by several threads, which states compete for the unit. Runs after
// BuildStates, because it compares thread entries with states as numbers.
void CGenerator::LinkSharedOperations() {
  for (Operation& u : operations) {
    int32_t lastThread = -1, first = -1;
    for (int32_t s : u.States) {
      // The thread of state s is the one before the first entry above s, which presumes entries in
      // rising order. With entries 4 and 9, state 6 belongs to thread 0 and state 12 to thread 1;
      // state 2 gives -1, lies before the threads and is skipped.
      int32_t k = int32_t(threads.size()) - 1;
      for (size_t i = 0; i < threads.size(); i++)
        if (threads[i].Entry > s) {
          k = int32_t(i) - 1;
          break;
        }
      if (k < 0) continue;
      if (k != lastThread) {
        lastThread = k;
        first = s;
      }
      // Pairs s with the unit's states that come before its first use in this thread. With states
      // 1, 6 and 7 and a thread entered at 4, states 6 and 7 each get 1 as shared; 6 and 7 are not
      // paired, as they lie in the same thread.
      for (int32_t t : u.States) {
        if (t == first) break;
        AddSharedState(s, t);
      }
    }
  }
}

}  // namespace seqtor::scheme
