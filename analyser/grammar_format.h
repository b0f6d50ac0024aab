// Layout of a compiled grammar (the blob the grammar compiler writes and the analyser
// reads). All integers little-endian; written and read field by field.
#pragma once

#include <cstdint>

namespace omnilex {

inline constexpr uint32_t kBlobMagic = 0x07FEC5ABu;
inline constexpr uint32_t kBlobHeaderSize = 28;  // magic, size, mark, 16-byte id, 3 zero
inline constexpr uint8_t kBlobMark = 1;
inline constexpr char kBlobId[] = "arrfile";
inline constexpr uint32_t kBlobVersion = 1;

inline constexpr uint32_t kFlagCaseSensitive = 1;

inline constexpr uint32_t kClassSkip = 1;      // matched text is dropped
inline constexpr uint32_t kClassKeywords = 2;  // matched text is looked up among the keywords

inline constexpr uint16_t kDeadState = 0xFFFF;
inline constexpr int32_t kNoType = -1000;  // "not declared" in the option fields
inline constexpr int32_t kMaxType = 65535;
inline constexpr uint32_t kMaxStates = 0xFFFE;

// Rule code: one opcode word, then its operand word when it has one.
enum Op : int32_t {
  kOpHalt = 0,   // the source has been matched
  kOpMatch = 1,  // token id
  kOpCall = 2,   // rule index
  kOpRet = 3,
  kOpJump = 4,    // address
  kOpSwitch = 5,  // decision index
  kOpAction = 6,  // OnAction(n)
  kOpNumber = 7,  // OnNumber(n)
  kOpName = 8,    // OnName(text of the last token)
  kOpPred = 9,    // Accept(c), false is a syntax error
  kOpNode = 10,   // CreateNode(n), pushed
  kOpNil = 11,    // push null
  kOpSet = 12,    // SetChildren over the top n
  kOpAdd = 13,    // AddChildren over the top 2 with kind n
  kOpCount = 14
};

inline bool OpHasOperand(int32_t op) {
  return op == kOpMatch || op == kOpCall || op == kOpJump || op == kOpSwitch || op == kOpAction || op == kOpNumber ||
         op == kOpPred || op == kOpNode || op == kOpSet || op == kOpAdd;
}

inline constexpr int32_t kMaxSetCount = 64;

}  // namespace omnilex
