#include "analyser/grammar_tables.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "analyser/grammar_format.h"

namespace omnilex {

uint32_t KeywordHash(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

void GrammarTables::MakeScannerTables(const uint8_t* blob, const std::vector<BlobKeyword>& keywords) {
  rowWidth = byteClasses + 2;
  // The states a line end can lead to, and every state reachable from them: a token that
  // ends in another state holds no line end, so the scanner need not look for one.
  std::vector<uint8_t> afterLineEnd(states, 0);
  std::vector<uint32_t> work;
  work.reserve(states);
  const uint16_t* const table = trans.data();
  const uint32_t nl = byteClass[static_cast<unsigned char>('\n')];
  for (uint32_t s = 0; s < states; ++s) {
    const uint16_t t = table[static_cast<size_t>(s) * byteClasses + nl];
    if (t != kDeadState && !afterLineEnd[t]) {
      afterLineEnd[t] = 1;
      work.push_back(t);
    }
  }
  while (!work.empty()) {
    const uint32_t s = work.back();
    work.pop_back();
    const uint16_t* const from = table + static_cast<size_t>(s) * byteClasses;
    for (uint32_t c = 0; c < byteClasses; ++c) {
      const uint16_t t = from[c];
      if (t != kDeadState && !afterLineEnd[t]) {
        afterLineEnd[t] = 1;
        work.push_back(t);
      }
    }
  }
  // Every step into a state is the same word, its row: the states that accept after the
  // others (the start state, which accepts nothing, stays first).
  std::vector<uint32_t> into(states);
  uint32_t rows = 0;
  for (uint32_t t = 0; t < states; ++t)
    if (accept[t] < 0) into[t] = rows++ * rowWidth;
  acceptFrom = rows * rowWidth;
  for (uint32_t t = 0; t < states; ++t)
    if (accept[t] >= 0) into[t] = rows++ * rowWidth;
  step.assign(static_cast<size_t>(states) * rowWidth, kStepDead);
  for (uint32_t s = 0; s < states; ++s) {
    const uint16_t* const from = table + static_cast<size_t>(s) * byteClasses;
    uint32_t* const to = step.data() + into[s];
    for (uint32_t c = 0; c < byteClasses; ++c)
      if (from[c] != kDeadState) to[c] = into[from[c]];
    // Only the class flags the scanner knows, so that no class reads as one of its own.
    if (accept[s] < 0) {
      to[byteClasses] = 0;
      to[byteClasses + 1] = kNoToken | kTokenLineEnd;
    } else {
      const Class& c = classes[static_cast<size_t>(accept[s])];
      to[byteClasses] = static_cast<uint32_t>(c.type);
      to[byteClasses + 1] = (c.flags & (kClassSkip | kClassKeywords)) | (afterLineEnd[s] ? kTokenLineEnd : 0u);
    }
  }

  for (int b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(!caseSensitive && b >= 'A' && b <= 'Z' ? b + 32 : b);
  // Each text takes the type the blob's own probing finds first for it.
  keySlots.clear();
  keyMask = keyLimit = 0;
  keyText.clear();
  size_t count = 0, textBytes = 0;
  for (const auto& k : keywords)
    if (k.length != 0) {
      ++count;
      if (k.length > kWordKey) textBytes += k.length;
    }
  if (count == 0) return;
  size_t size = 16;
  while (size < count * 2) size <<= 1;
  keySlots.assign(size, KeySlot{0, 0, 0});
  keyMask = static_cast<uint32_t>(size - 1);
  keyLimit = maxKeyword;
  keyText.reserve(textBytes);
  const size_t mask = size - 1;
  const size_t oldMask = keywords.size() - 1;
  for (size_t j = 0; j < keywords.size(); ++j) {
    const BlobKeyword& k = keywords[j];
    if (k.length == 0) continue;
    const char* const text = reinterpret_cast<const char*>(blob + k.at);
    uint64_t word = 0;
    if (k.length <= kWordKey)
      for (uint32_t i = 0; i < k.length; ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    int32_t type = 0;
    bool found = false;
    for (size_t i = KeywordHash(text, k.length) & oldMask; keywords[i].length != 0; i = (i + 1) & oldMask)
      if (i == j || (keywords[i].length == k.length && std::memcmp(blob + keywords[i].at, text, k.length) == 0)) {
        type = keywords[i].type;
        found = true;
        break;
      }
    if (!found) continue;  // a slot that probing never reaches
    const bool byWord = k.length <= kWordKey;
    const uint32_t h = byWord ? WordHash(word) : KeywordHash(text, k.length);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      KeySlot& slot = keySlots[i];
      if (slot.length == 0) {
        slot = KeySlot{byWord ? word : h | uint64_t{keyText.size()} << 32, k.length, type};
        if (!byWord) keyText.append(text, k.length);
        break;
      }
      if (slot.length != k.length) continue;
      if (byWord ? slot.key == word
                 : static_cast<uint32_t>(slot.key) == h &&
                       keyText.compare(slot.key >> 32, slot.length, text, k.length) == 0)
        break;
    }
  }
}

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

struct In {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool bad = false;

  [[gnu::always_inline]] bool Need(size_t n) {
    if (bad || size - pos < n) {
      bad = true;
      return false;
    }
    return true;
  }
  uint8_t U8() { return Need(1) ? p[pos++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = Le16(p + pos);
    pos += 2;
    return v;
  }
  [[gnu::always_inline]] uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = Le32(p + pos);
    pos += 4;
    return v;
  }
  [[gnu::always_inline]] int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text(uint32_t n) {
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p + pos), n);
    pos += n;
    return s;
  }
  // n values of T in one copy (one check instead of a call per value); when they do not
  // all fit, value by value, as the single reads would have gone.
  template <class T>
  void Array(T* out, size_t n) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    if (bad || (size - pos) / sizeof(T) < n) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>(sizeof(T) == 1 ? U8() : sizeof(T) == 2 ? U16() : U32());
      return;
    }
    if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::little) {
      if (n) std::memcpy(out, p + pos, n * sizeof(T));
    } else {
      for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<T>(sizeof(T) == 2 ? Le16(p + pos + i * 2) : Le32(p + pos + i * 4));
    }
    pos += n * sizeof(T);
  }
  // A count whose items take at least itemBytes each: never more than the bytes left.
  uint32_t Count(size_t itemBytes) {
    uint32_t n = U32();
    if (!bad && itemBytes && n > (size - pos) / itemBytes) bad = true;
    return bad ? 0 : n;
  }
};

bool ValidType(int32_t t) { return t >= -2 && t <= kMaxType; }

}  // namespace

bool GrammarTables::Load(const uint8_t* data, size_t size, std::string* why) {
  auto fail = [&](const char* what) {
    if (why) *why = what;
    return false;
  };
  if (!data || size < kBlobHeaderSize) return fail("too short");
  In in{data, size};
  if (in.U32() != kBlobMagic) return fail("not a grammar (magic)");
  uint32_t total = in.U32();
  if (total < kBlobHeaderSize || total > size) return fail("size field does not fit");
  in.size = total;
  in.U8();  // mark
  if (std::memcmp(data + 9, kBlobId, sizeof(kBlobId)) != 0) return fail("not a grammar (identifier)");
  in.pos = kBlobHeaderSize;
  if (in.U32() != kBlobVersion) return fail("unknown format version");
  caseSensitive = (in.U32() & kFlagCaseSensitive) != 0;
  eolType = in.I32();
  defineNameType = in.I32();
  defineKeywordType = in.I32();
  defineKeywordText = in.Text(in.Count(1));
  if (in.bad) return fail("truncated");
  auto optType = [](int32_t t) { return t == kNoType || (t >= 0 && t <= kMaxType); };
  if (!optType(eolType) || !optType(defineNameType) || !optType(defineKeywordType)) return fail("bad option token");

  in.Array(byteClass, 256);
  byteClasses = in.U32();
  if (byteClasses == 0 || byteClasses > 256) return fail("bad byte classes");
  for (int b = 0; b < 256; ++b)
    if (byteClass[b] >= byteClasses) return fail("bad byte class");
  states = in.Count(byteClasses * 2 + 4);
  if (states == 0 || states > kMaxStates) return fail("bad scanner state count");
  trans.resize(static_cast<size_t>(states) * byteClasses);
  in.Array(trans.data(), trans.size());
  // A transition is bad from states up to below kDeadState: one past it (kDeadState to 0)
  // is then above states, and the largest of those is found without a branch.
  uint16_t highest = 0;
  for (const uint16_t t : trans) highest = std::max(highest, static_cast<uint16_t>(t + 1));
  if (highest > states) return fail("bad scanner transition");
  accept.resize(states);
  in.Array(accept.data(), accept.size());
  const uint32_t nClasses = in.Count(8);
  classes.resize(nClasses);
  for (auto& c : classes) {
    c.type = in.I32();
    c.flags = in.U32();
    if (!ValidType(c.type) || c.type < 0) return fail("bad token class");
  }
  for (const int32_t a : accept)
    if (a < -1 || a >= static_cast<int32_t>(nClasses)) return fail("bad accepting state");
  if (accept[0] >= 0) return fail("the scanner accepts the empty text");
  uint32_t slots = in.Count(8);
  if (slots & (slots - 1)) return fail("bad keyword table");
  maxKeyword = in.U32();
  if (maxKeyword > 4096) return fail("bad keyword length");
  // The texts stay in the blob: only the scanner's own table keeps copies.
  std::vector<BlobKeyword> keywords(slots);
  bool anyFree = slots == 0;
  for (auto& k : keywords) {
    const uint32_t len = in.U32();
    k.type = in.I32();
    if (len > maxKeyword) return fail("bad keyword");
    if (in.Need(len)) {
      k.at = static_cast<uint32_t>(in.pos);
      k.length = len;
      in.pos += len;
    }
    if (len == 0)
      anyFree = true;
    else if (!ValidType(k.type) || k.type < 0)
      return fail("bad keyword type");
  }
  if (!anyFree) return fail("keyword table full");  // probing must end

  uint32_t nIds = in.Count(4);
  if (nIds < 2) return fail("bad token table");
  idType.resize(nIds);
  in.Array(idType.data(), idType.size());
  int32_t maxType = 0;
  for (const int32_t t : idType) {
    if (!ValidType(t)) return fail("bad token type");
    maxType = std::max(maxType, t);
  }
  typeToId.assign(static_cast<size_t>(maxType) + 3, -1);
  for (uint32_t i = 0; i < nIds; ++i) {
    auto& slot = typeToId[static_cast<size_t>(idType[i] + 2)];
    if (slot >= 0) return fail("token type used twice");
    slot = static_cast<int32_t>(i);
  }
  if (idType[0] != -1 || idType[1] != -2) return fail("bad built-in tokens");

  // Counts read with Count leave room for their items, which are then read in place.
  uint32_t nRules = in.Count(8);
  rules.resize(nRules);
  for (auto& r : rules) {
    r.addr = Le32(data + in.pos);
    r.detail = static_cast<int32_t>(Le32(data + in.pos + 4));
    in.pos += 8;
  }
  uint32_t nDec = in.Count(4);
  decisions.resize(nDec);
  entries.clear();
  {
    // Every decision's count ahead, for one allocation of the entries (a bad count is
    // found when the decisions are read).
    size_t total = 0;
    for (size_t d = 0, at = in.pos; d < nDec && in.size - at >= 4; ++d) {
      const uint32_t n = Le32(data + at);
      at += 4;
      if (n > (in.size - at) / 16) break;
      total += n;
      at += size_t{n} * 16;
    }
    entries.reserve(total);
  }
  for (auto& d : decisions) {
    uint32_t n = in.Count(16);
    d.first = static_cast<uint32_t>(entries.size());
    d.tokEnd = d.first;
    entries.resize(entries.size() + n);
    bool defaults = false;
    int32_t lastTok = -1;
    for (uint32_t i = d.first; i != d.first + n; ++i) {
      const uint8_t* w = data + in.pos;
      in.pos += 16;
      Entry& e = entries[i];
      e.tok = static_cast<int32_t>(Le32(w));
      e.hasPred = Le32(w + 4) != 0;
      e.pred = static_cast<int32_t>(Le32(w + 8));
      e.target = Le32(w + 12);
      if (e.tok < -1 || e.tok >= static_cast<int32_t>(nIds)) return fail("bad decision token");
      if (e.tok >= 0) {
        if (defaults || e.tok < lastTok) return fail("decision entries out of order");
        lastTok = e.tok;
        d.tokEnd = i + 1;
      } else {
        defaults = true;
      }
    }
    d.end = static_cast<uint32_t>(entries.size());
  }
  entry = in.U32();
  uint32_t nCode = in.Count(4);
  code.reserve(static_cast<size_t>(nCode) + 1);  // and the end mark added after Fold
  code.resize(nCode);
  in.Array(code.data(), code.size());
  if (in.bad) return fail("truncated");
  if (in.pos != total) return fail("size field does not match the contents");

  // The code: decode it once, check every operand and that every jump lands on an
  // instruction, and that no instruction runs off the end.
  std::vector<uint8_t> start(nCode + 1, 0);
  for (uint32_t pc = 0; pc < nCode;) {
    int32_t op = code[pc];
    if (op < 0 || op >= kOpCount) return fail("bad opcode");
    start[pc] = 1;
    uint32_t len = OpHasOperand(op) ? 2 : 1;
    if (pc + len > nCode) return fail("code cut short");
    int32_t arg = len == 2 ? code[pc + 1] : 0;
    switch (op) {
      case kOpMatch:
        if (arg < 0 || arg >= static_cast<int32_t>(nIds)) return fail("bad token in code");
        break;
      case kOpCall:
        if (arg < 0 || arg >= static_cast<int32_t>(nRules)) return fail("bad rule in code");
        break;
      case kOpSwitch:
        if (arg < 0 || arg >= static_cast<int32_t>(nDec)) return fail("bad decision in code");
        break;
      case kOpSet:
        if (arg < 1 || arg > kMaxSetCount) return fail("bad node count in code");
        break;
      default: break;
    }
    pc += len;
    if (pc == nCode && op != kOpRet && op != kOpJump && op != kOpHalt && op != kOpSwitch)
      return fail("code runs off its end");
  }
  auto isStart = [&](uint32_t a) { return a < nCode && start[a]; };
  for (uint32_t pc = 0; pc < nCode; pc += OpHasOperand(code[pc]) ? 2 : 1)
    if (code[pc] == kOpJump && !isStart(static_cast<uint32_t>(code[pc + 1]))) return fail("bad jump in code");
  for (auto& r : rules)
    if (!isStart(r.addr)) return fail("bad rule address");
  for (auto& e : entries)
    if (!isStart(e.target)) return fail("bad decision target");
  if (!isStart(entry)) return fail("bad entry address");
  MakeScannerTables(data, keywords);
  Fold();
  code.push_back(kOpHalt);  // so that reading an operand word never passes the end
  MakeWays();
  return true;
}

// Shortens the ways the parser takes without changing what it does: a jump to a jump goes
// to the last one, a jump to a return or to the end returns or ends where it is, rules and
// decisions start past the jumps they would take first, and a decision's way on a token
// that begins by matching that same token takes it at once and goes on after the match.
// A jump that becomes a return keeps its operand word, so the code is no longer read as a
// sequence from its start (the parser never does), and some pairs of operations become one
// (FoldedOp).
void GrammarTables::Fold() {
  const uint32_t n = static_cast<uint32_t>(code.size());
  auto through = [&](uint32_t a) {
    for (uint32_t hops = 0; hops < n && code[a] == kOpJump; ++hops) a = static_cast<uint32_t>(code[a + 1]);
    return a;
  };
  std::vector<uint32_t> jumps, pairs;
  switches_.clear();
  for (uint32_t pc = 0; pc < n; pc += OpHasOperand(code[pc]) ? 2 : 1) {
    if (code[pc] == kOpJump) jumps.push_back(pc);
    if (code[pc] == kOpSwitch) switches_.push_back(pc);
    if ((code[pc] == kOpAction || code[pc] == kOpNumber) && pc + 2 < n) pairs.push_back(pc);
  }
  for (uint32_t pc : jumps) {
    const uint32_t to = through(static_cast<uint32_t>(code[pc + 1]));
    if (code[to] == kOpRet || code[to] == kOpHalt)
      code[pc] = code[to];
    else
      code[pc + 1] = static_cast<int32_t>(to);
  }
  // After the jumps: a jump that became a return makes a pair too; and a number before an
  // action and a return makes the three one.
  for (uint32_t pc : pairs)
    if (code[pc] == kOpAction && code[pc + 2] == kOpRet) code[pc] = kOpActionRet;
  for (uint32_t pc : pairs) {
    if (code[pc] == kOpNumber && code[pc + 2] == kOpAction) code[pc] = kOpNumberAction;
    if (code[pc] == kOpNumber && code[pc + 2] == kOpActionRet) code[pc] = kOpNumberActionRet;
  }
  for (auto& r : rules) r.addr = through(r.addr);
  entry = through(entry);
  for (auto& e : entries) {
    e.target = through(e.target);
    if (e.tok >= 0 && code[e.target] == kOpMatch && code[e.target + 1] == e.tok) {
      e.consume = true;
      e.target = through(e.target + 2);
    }
  }
}

// The way a decision takes on each token without asking a predicate, so that the parser
// finds it with a load or two: the first entry of a token decides unless it has a predicate,
// the first default when no entry of the token applies. A decision with a row becomes
// kOpSwitchRow in the code, whose operand the parser adds the token id to.
void GrammarTables::MakeWays() {
  // A way that begins with a call may lead on: marked for MakeChain.
  auto way = [&](const Entry& e) {
    if (e.hasPred || e.target >= kWayTarget) return kWaySlow;
    if (e.consume) return e.target | kWayConsume;
    return e.target | (e.tok >= 0 && code[e.target] == kOpCall ? kWayConsume | kWayChain : 0u);
  };
  chains.clear();
  for (auto& e : entries) e.way = way(e);
  const uint32_t nIds = static_cast<uint32_t>(idType.size());
  const size_t rowWords = 2 + static_cast<size_t>(nIds);
  size_t rows = 0;
  for (const auto& d : decisions) rows += d.tokEnd - d.first >= kDenseFrom;
  dense.clear();
  dense.reserve(std::min(rows, kDenseWords / rowWords) * rowWords);
  for (auto& d : decisions) {
    d.none = d.tokEnd < d.end ? entries[d.tokEnd].way : kWaySlow;  // defaults are never marked
    d.dense = kNoDense;
    if (d.tokEnd - d.first < kDenseFrom || dense.size() + rowWords > kDenseWords) continue;
    d.dense = static_cast<uint32_t>(dense.size()) + 2;
    dense.push_back(static_cast<uint32_t>(&d - decisions.data()));
    dense.insert(dense.end(), rowWords - 1, d.none);
    uint32_t* row = dense.data() + d.dense;
    for (uint32_t i = d.tokEnd; i-- > d.first;) row[entries[i].tok] = entries[i].way;
  }
  for (uint32_t pc : switches_) {
    const Decision& d = decisions[static_cast<size_t>(code[pc + 1])];
    if (d.dense == kNoDense) continue;
    code[pc] = kOpSwitchRow;
    code[pc + 1] = static_cast<int32_t>(d.dense);
  }
  switches_.clear();
  switches_.shrink_to_fit();
}

uint32_t GrammarTables::MakeChain(uint32_t decision, int id) {
  const Decision& d = decisions[decision];
  Entry& e = entries[FirstEntry(d, id)];
  const uint32_t plain = e.way & kWayTarget;
  // A way without its chain (a chain's ways never consume: the token stays the same).
  auto plainWay = [&](uint32_t w) {
    if (w == kWaySlow || !(w & kWayChain)) return w;
    return (w & kWayConsume) ? w & kWayTarget : chains[(w & kWayTarget) + 4];
  };
  constexpr uint32_t kMaxSteps = 64;  // a rule that calls itself first: the depth limit ends it
  std::vector<uint32_t> frames;
  uint32_t pc = plain, steps = 0, detail = kChainSame, last = plain;
  for (uint32_t hops = 0; hops < kMaxSteps; ++hops) {
    if (code[pc] == kOpCall) {
      const Rule& r = rules[static_cast<size_t>(code[pc + 1])];
      if (r.addr >= kWayTarget) break;
      frames.push_back(pc + 2);
      frames.push_back(detail);
      if (r.detail >= 0) detail = static_cast<uint32_t>(r.detail);
      pc = last = r.addr;
    } else if (code[pc] == kOpSwitch || code[pc] == kOpSwitchRow) {
      const uint32_t at = static_cast<uint32_t>(code[pc + 1]);
      const uint32_t w = plainWay(Way(decisions[code[pc] == kOpSwitch ? at : dense[at - 2]], id));
      if (w == kWaySlow) break;
      ++steps;
      last = w;
      if (w & kWayConsume) break;
      pc = w;
    } else {
      break;
    }
  }
  uint32_t way = plain;
  const uint32_t at = static_cast<uint32_t>(chains.size());
  if (!frames.empty() && at < kWayTarget) {
    chains.insert(chains.end(), {static_cast<uint32_t>(frames.size() / 2), steps, detail, last, plain});
    chains.insert(chains.end(), frames.begin(), frames.end());
    way = at | kWayChain;
  }
  e.way = way;
  if (d.dense != kNoDense) dense[d.dense + static_cast<uint32_t>(id)] = way;
  return way;
}

}  // namespace omnilex
