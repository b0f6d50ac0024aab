#include "analyser/grammar_tables.h"

#include <algorithm>
#include <cstring>

#include "analyser/grammar_format.h"

namespace omnilex {

uint32_t KeywordHash(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

void GrammarTables::MakeScannerTables() {
  uint32_t row = 1;
  rowShift = 0;
  while (row < byteClasses) {
    row <<= 1;
    ++rowShift;
  }
  // The states a line end can lead to, and every state reachable from them: a token that
  // ends in another state holds no line end, so the scanner need not look for one.
  std::vector<bool> afterLineEnd(states, false);
  std::vector<uint32_t> work;
  const uint32_t nl = byteClass[static_cast<unsigned char>('\n')];
  for (uint32_t s = 0; s < states; ++s) {
    const uint16_t t = trans[static_cast<size_t>(s) * byteClasses + nl];
    if (t != kDeadState && !afterLineEnd[t]) {
      afterLineEnd[t] = true;
      work.push_back(t);
    }
  }
  while (!work.empty()) {
    const uint32_t s = work.back();
    work.pop_back();
    for (uint32_t c = 0; c < byteClasses; ++c) {
      const uint16_t t = trans[static_cast<size_t>(s) * byteClasses + c];
      if (t != kDeadState && !afterLineEnd[t]) {
        afterLineEnd[t] = true;
        work.push_back(t);
      }
    }
  }
  step.assign(static_cast<size_t>(states) << rowShift, kStepDead);
  for (uint32_t s = 0; s < states; ++s)
    for (uint32_t c = 0; c < byteClasses; ++c) {
      const uint16_t t = trans[static_cast<size_t>(s) * byteClasses + c];
      if (t == kDeadState) continue;
      step[(static_cast<size_t>(s) << rowShift) + c] = (static_cast<uint32_t>(t) << rowShift) |
                                                       (accept[t] >= 0 ? kStepAccept : 0u) |
                                                       (afterLineEnd[t] ? kStepLineEnd : 0u);
    }

  for (int b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(!caseSensitive && b >= 'A' && b <= 'Z' ? b + 32 : b);
  // Each text takes the type the blob's own probing finds first for it.
  keySlots.clear();
  keyText.clear();
  size_t count = 0;
  for (const auto& k : keywords)
    if (!k.text.empty()) ++count;
  if (count == 0) return;
  size_t size = 16;
  while (size < count * 4) size <<= 1;
  keySlots.assign(size, KeySlot{0, 0, 0, 0});
  const size_t mask = size - 1;
  const size_t oldMask = keywords.size() - 1;
  for (const auto& k : keywords) {
    if (k.text.empty()) continue;
    const uint32_t h = KeywordHash(k.text.data(), k.text.size());
    int32_t type = 0;
    bool found = false;
    for (size_t i = h & oldMask; !keywords[i].text.empty(); i = (i + 1) & oldMask)
      if (keywords[i].text == k.text) {
        type = keywords[i].type;
        found = true;
        break;
      }
    if (!found) continue;  // a slot that probing never reaches
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      KeySlot& slot = keySlots[i];
      if (slot.length == 0) {
        slot = KeySlot{h, static_cast<uint32_t>(k.text.size()), type, static_cast<uint32_t>(keyText.size())};
        keyText += k.text;
        break;
      }
      if (slot.hash == h && slot.length == k.text.size() && keyText.compare(slot.text, slot.length, k.text) == 0) break;
    }
  }
}

namespace {

struct In {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool bad = false;

  bool Need(size_t n) {
    if (bad || size - pos < n) {
      bad = true;
      return false;
    }
    return true;
  }
  uint8_t U8() { return Need(1) ? p[pos++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(p[pos] | (p[pos + 1] << 8));
    pos += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = static_cast<uint32_t>(p[pos]) | (static_cast<uint32_t>(p[pos + 1]) << 8) |
                 (static_cast<uint32_t>(p[pos + 2]) << 16) | (static_cast<uint32_t>(p[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text(uint32_t n) {
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p + pos), n);
    pos += n;
    return s;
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

  for (int b = 0; b < 256; ++b) byteClass[b] = in.U8();
  byteClasses = in.U32();
  if (byteClasses == 0 || byteClasses > 256) return fail("bad byte classes");
  for (int b = 0; b < 256; ++b)
    if (byteClass[b] >= byteClasses) return fail("bad byte class");
  states = in.Count(byteClasses * 2 + 4);
  if (states == 0 || states > kMaxStates) return fail("bad scanner state count");
  trans.resize(static_cast<size_t>(states) * byteClasses);
  for (auto& t : trans) {
    t = in.U16();
    if (t != kDeadState && t >= states) return fail("bad scanner transition");
  }
  uint32_t nClasses;
  accept.resize(states);
  std::vector<int32_t> acc(states);
  for (auto& a : acc) a = in.I32();
  nClasses = in.Count(8);
  classes.resize(nClasses);
  for (auto& c : classes) {
    c.type = in.I32();
    c.flags = in.U32();
    if (!ValidType(c.type) || c.type < 0) return fail("bad token class");
  }
  for (uint32_t s = 0; s < states; ++s) {
    if (acc[s] < -1 || acc[s] >= static_cast<int32_t>(nClasses)) return fail("bad accepting state");
    accept[s] = acc[s];
  }
  if (accept[0] >= 0) return fail("the scanner accepts the empty text");
  uint32_t slots = in.Count(8);
  if (slots & (slots - 1)) return fail("bad keyword table");
  maxKeyword = in.U32();
  if (maxKeyword > 4096) return fail("bad keyword length");
  keywords.resize(slots);
  bool anyFree = slots == 0;
  for (auto& k : keywords) {
    uint32_t len = in.U32();
    k.type = in.I32();
    if (len > maxKeyword) return fail("bad keyword");
    k.text = in.Text(len);
    if (len == 0)
      anyFree = true;
    else if (!ValidType(k.type) || k.type < 0)
      return fail("bad keyword type");
  }
  if (!anyFree) return fail("keyword table full");  // probing must end

  uint32_t nIds = in.Count(4);
  if (nIds < 2) return fail("bad token table");
  idType.resize(nIds);
  int32_t maxType = 0;
  for (auto& t : idType) {
    t = in.I32();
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

  uint32_t nRules = in.Count(8);
  rules.resize(nRules);
  for (auto& r : rules) {
    r.addr = in.U32();
    r.detail = in.I32();
  }
  uint32_t nDec = in.Count(4);
  decisions.resize(nDec);
  entries.clear();
  for (auto& d : decisions) {
    uint32_t n = in.Count(16);
    d.first = static_cast<uint32_t>(entries.size());
    d.tokEnd = d.first;
    bool defaults = false;
    int32_t lastTok = -1;
    for (uint32_t i = 0; i < n; ++i) {
      Entry e;
      e.tok = in.I32();
      e.hasPred = in.U32() != 0;
      e.pred = in.I32();
      e.target = in.U32();
      if (e.tok < -1 || e.tok >= static_cast<int32_t>(nIds)) return fail("bad decision token");
      if (e.tok >= 0) {
        if (defaults || e.tok < lastTok) return fail("decision entries out of order");
        lastTok = e.tok;
        d.tokEnd = static_cast<uint32_t>(entries.size()) + 1;
      } else {
        defaults = true;
      }
      entries.push_back(e);
    }
    d.end = static_cast<uint32_t>(entries.size());
  }
  entry = in.U32();
  uint32_t nCode = in.Count(4);
  code.resize(nCode);
  for (auto& w : code) w = in.I32();
  if (in.bad) return fail("truncated");
  if (in.pos != total) return fail("size field does not match the contents");

  // The code: decode it once, check every operand and that every jump lands on an
  // instruction, and that no instruction runs off the end.
  std::vector<bool> start(nCode + 1, false);
  for (uint32_t pc = 0; pc < nCode;) {
    int32_t op = code[pc];
    if (op < 0 || op >= kOpCount) return fail("bad opcode");
    start[pc] = true;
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
  MakeScannerTables();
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
