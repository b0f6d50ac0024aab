// A compiled grammar loaded from its blob, every count, index and offset checked, so that
// the scanner and the parser can use the tables without further checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analyser/grammar_format.h"

namespace omnilex {

// Pairs of operations that follow each other often, made one by Fold in the loaded code
// (never in a blob): OnAction then return; OnNumber then OnAction (and then return). Each
// keeps the words of those it stands for, so a jump to the second still finds it. And
// kOpSwitchRow, made by MakeWays: a decision with a row in dense, whose operand is that
// row (see dense).
enum FoldedOp : int32_t { kOpActionRet = kOpCount, kOpNumberAction, kOpNumberActionRet, kOpSwitchRow, kOpFoldedCount };

struct GrammarTables {
  bool caseSensitive = false;
  int32_t eolType;  // kNoType when the grammar has none
  int32_t defineNameType;
  int32_t defineKeywordType;
  std::string defineKeywordText;

  // Scanner.
  uint8_t byteClass[256] = {};
  uint32_t byteClasses = 0;
  uint32_t states = 0;
  std::vector<uint16_t> trans;  // states * byteClasses
  std::vector<int32_t> accept;  // class index or -1
  struct Class {
    int32_t type;
    uint32_t flags;
  };
  std::vector<Class> classes;
  uint32_t maxKeyword = 0;

  // Made at load for the scanner's inner loop. step: one row per state, rowWidth words:
  // first one per byte class, the next state's row offset, kStepDead where no token goes
  // on; then two words no byte class reaches, at byteClasses the type and at
  // byteClasses + 1 the flags of the token that ends in that state (read where the scan
  // stops, next to the words it has just read): its class's flags and kTokenLineEnd, or
  // kNoToken | kTokenLineEnd where it accepts nothing (the start state among them), for the
  // one bad character the scanner takes there may be a line end. The rows of the states
  // that accept come last, from acceptFrom on; the start state's row is the first.
  static constexpr uint32_t kStepDead = 0xFFFFFFFFu;
  static constexpr uint32_t kNoToken = 1u << 31;
  static constexpr uint32_t kTokenLineEnd = 1u << 30;  // a line end may lie in the token
  std::vector<uint32_t> step;
  uint32_t rowWidth = 0;  // byteClasses + 2
  uint32_t acceptFrom = 0;
  uint8_t fold[256] = {};  // a keyword's bytes as compared: lower case unless case matters
  // The keywords (open addressing), twice as many slots as keywords so probes stay
  // short. A keyword of up to kWordKey bytes is found by its word (its bytes from the
  // lowest up, zero past its end): one comparison, no text read; a longer one by its full
  // hash and length before its text in keyText.
  static constexpr size_t kWordKey = 8;
  struct KeySlot {
    uint64_t key;     // the word; for longer keywords KeywordHash | text offset << 32
    uint32_t length;  // 0: free
    int32_t type;
  };
  std::vector<KeySlot> keySlots;
  uint32_t keyMask = 0;   // keySlots.size() - 1
  uint32_t keyLimit = 0;  // maxKeyword, 0 without keywords
  std::string keyText;
  static uint64_t KeyWordMask(size_t n) { return n >= kWordKey ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }
  static uint32_t WordHash(uint64_t word) { return static_cast<uint32_t>((word * 0x9E3779B97F4A7C15ull) >> 32); }
  // fold[] on the eight bytes of a word at once.
  uint64_t FoldWord(uint64_t w) const {
    if (caseSensitive) return w;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low = w & (0x7F * kOnes);
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;      // high bit set from 'A' on
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;  // high bit set past 'Z'
    return w | (((fromA & ~pastZ & ~w) & (0x80 * kOnes)) >> 2);
  }

  // Parser.
  std::vector<int32_t> idType;    // token id -> type
  std::vector<int32_t> typeToId;  // type + 2 -> token id or -1
  struct Rule {
    uint32_t addr;
    int32_t detail;
  };
  std::vector<Rule> rules;
  struct Entry {
    int32_t tok;  // -1: taken when no token entry applies
    bool hasPred;
    int32_t pred;
    uint32_t target;
    bool consume = false;     // the way begins by matching this token: take it and land after the match
    uint32_t way = kWaySlow;  // what the parser does when this entry is the first of its token
  };
  // A way worked out at load: the target, with kWayConsume when the token is taken first;
  // kWaySlow when the parser has to go through the entries (a predicate is asked, or no
  // way applies and the token is an error). A way with kWayChain leads through calls and
  // further decisions on the same token: the rest indexes its record in chains (with
  // kWayConsume too: the plain target, the chain not worked out yet; see MakeChain).
  static constexpr uint32_t kWayConsume = 1u << 31;
  static constexpr uint32_t kWayChain = 1u << 30;
  static constexpr uint32_t kWayTarget = kWayChain - 1;
  static constexpr uint32_t kWaySlow = UINT32_MAX;
  struct Decision {
    uint32_t first, tokEnd, end;  // entries [first, tokEnd) by token, sorted; [tokEnd, end) defaults
    uint32_t dense = kNoDense;    // its row in dense, at token id 0 (kNoDense: searched)
    uint32_t none = kWaySlow;     // the way when no token entry applies
  };
  static constexpr uint32_t kNoDense = UINT32_MAX;
  // Token entries from which a decision gets a row: even one, as a decision of a single
  // token is often one of the busiest; rows stop at kDenseWords (a grammar of many
  // decisions and many tokens), the decisions after them are searched.
  static constexpr uint32_t kDenseFrom = 1;
  static constexpr size_t kDenseWords = size_t{1} << 21;
  // The way of every token id, one row per decision of kDenseFrom or more token entries, so
  // the parser finds it with one load; each row begins with the decision's index and the
  // way of id -1 (a token the grammar does not know), then those of ids 0, 1, ...
  std::vector<uint32_t> dense;
  std::vector<Entry> entries;
  std::vector<Decision> decisions;
  uint32_t entry = 0;
  std::vector<int32_t> code;
  // Records of chains: frame count, decisions passed, detail at the end (kChainSame: the
  // detail at the start), the way at the end, the plain way (the target alone), then per
  // frame its return address and detail (kChainSame again).
  static constexpr uint32_t kChainSame = UINT32_MAX;
  static constexpr uint32_t kChainHead = 5;
  std::vector<uint32_t> chains;

  // The way of a decision on token id (-1 or a token id), or kWaySlow.
  uint32_t Way(const Decision& d, int id) const {
    if (d.dense != kNoDense) return dense[d.dense + static_cast<uint32_t>(id)];
    uint32_t i = d.first;
    while (i < d.tokEnd && entries[i].tok < id) ++i;
    return i < d.tokEnd && entries[i].tok == id ? entries[i].way : d.none;
  }

  // The first token entry of token id among [d.first, d.tokEnd), or d.tokEnd when none.
  uint32_t FirstEntry(const Decision& d, int id) const {
    uint32_t lo = d.first, hi = d.tokEnd;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (entries[mid].tok < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // Works out the chain of the way decision takes on token id the first time it is taken:
  // the calls and decisions that follow on the same token without a callback, a predicate
  // or a match in between, so that the parser makes their frames at once. Gives the way
  // that now stands for it.
  uint32_t MakeChain(uint32_t decision, int id);

  // Loads a blob; false with a reason when it is not a valid grammar. The loaded code is
  // folded for the parser (see Fold): it is run from its entry and its decisions, never
  // read from one end to the other.
  bool Load(const uint8_t* data, size_t size, std::string* why);

 private:
  // A slot of the blob's keyword table (open addressing, a power of two of them): its text
  // is the length bytes at blob + at; length 0 is a free slot.
  struct BlobKeyword {
    uint32_t at = 0, length = 0;
    int32_t type = 0;
  };
  void Fold();
  void MakeWays();
  std::vector<uint32_t> switches_;  // where the code has a decision, found by Fold for MakeWays
  void MakeScannerTables(const uint8_t* blob, const std::vector<BlobKeyword>& keywords);
};

uint32_t KeywordHash(const char* s, size_t n);

}  // namespace omnilex
