// Kelp: an LZ77 parse (64 KB window, matches of 4 to 258 bytes, lazy evaluation) whose
// symbols are coded with two adaptive frequency models and a carry-less 32-bit range coder.
#include "compress/kelp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(KELP_BASELINE_ONLY)
// The coder has a second build of its model search and update with 256-bit vectors and a
// population count, chosen at run time when the processor has them. (A test builds the
// library without it, to check the code every other processor runs.)
#define KELP_WIDE 1
#include <immintrin.h>
#endif

#include "platform/export.h"

namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 16;
constexpr int kMinMatch = 4;
constexpr int kMaxMatch = 258;
constexpr int kWindow = 65536;
constexpr int kBlock = 4096;

// kFirstOnes[k]: sixteen values, the first k of them 1 and the rest 0.
alignas(32) constexpr auto kFirstOnes = [] {
  std::array<std::array<uint32_t, 16>, 17> t{};
  for (int k = 0; k <= 16; ++k)
    for (int j = 0; j < k; ++j) t[k][j] = 1;
  return t;
}();

// Adds 1 to row[j] for every j < k (row holds 32 values, 16-byte aligned; k <= 32).
inline void AddToFirst(uint32_t* row, unsigned k) {
  const unsigned k0 = std::min(k, 16u), k1 = k - k0;
#if defined(__SSE2__)
  auto* r = reinterpret_cast<__m128i*>(row);
  const auto* ones0 = reinterpret_cast<const __m128i*>(kFirstOnes[k0].data());
  const auto* ones1 = reinterpret_cast<const __m128i*>(kFirstOnes[k1].data());
  for (int q = 0; q < 4; ++q) {
    _mm_store_si128(r + q, _mm_add_epi32(_mm_load_si128(r + q), _mm_load_si128(ones0 + q)));
    _mm_store_si128(r + 4 + q, _mm_add_epi32(_mm_load_si128(r + 4 + q), _mm_load_si128(ones1 + q)));
  }
#else
  for (int j = 0; j < 16; ++j) {
    row[j] += kFirstOnes[k0][j];
    row[16 + j] += kFirstOnes[k1][j];
  }
#endif
}

// Sums of the second level are stored with their top bit flipped, so that signed vector
// comparisons order them as unsigned numbers; adding 1 to a stored value adds 1 to the sum
// it stands for.
constexpr uint32_t kFlip = 0x80000000u;

// Number of the 32 sums of row (16-byte aligned, stored flipped, non-increasing) that are
// greater than v.
inline unsigned CountAbove(const uint32_t* row, uint32_t v) {
#if defined(__SSE2__)
  const __m128i vv = _mm_set1_epi32(int(v ^ kFlip));
  const auto* r = reinterpret_cast<const __m128i*>(row);
  __m128i c[8];
  for (int q = 0; q < 8; ++q) c[q] = _mm_cmpgt_epi32(_mm_load_si128(r + q), vv);
  const __m128i lo = _mm_packs_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3]));
  const __m128i hi = _mm_packs_epi16(_mm_packs_epi32(c[4], c[5]), _mm_packs_epi32(c[6], c[7]));
  const uint32_t mask = uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
  // The values greater than v form a prefix of the row, so the count is the number of
  // trailing ones of the mask: one bit scan, where a population count without a hardware
  // instruction in the baseline instruction set would be a library call.
  return unsigned(std::countr_zero(~mask));
#else
  unsigned n = 0;
  for (int j = 0; j < 32; ++j) n += (row[j] ^ kFlip) > v;
  return n;
#endif
}

#if KELP_WIDE
#define KELP_WIDE_TARGET gnu::target("avx2,popcnt")

// Thirty-two ones, then thirty-two zeros: the 32 values from index 32 - k are k ones and
// then zeros, one address computation for any k <= 32.
alignas(32) constexpr auto kOnesThenZeros = [] {
  std::array<uint32_t, 64> t{};
  for (int j = 0; j < 32; ++j) t[j] = 1;
  return t;
}();

// Adds 1 to row[j] for every j < k (row holds n values, 32-byte aligned; k <= 32, n <= 32).
template <int n>
[[KELP_WIDE_TARGET]] inline void AddToFirstWide(uint32_t* row, unsigned k) {
  const auto* ones = reinterpret_cast<const __m256i*>(kOnesThenZeros.data() + 32 - k);
  auto* r = reinterpret_cast<__m256i*>(row);
  for (int q = 0; q < n / 8; ++q)
    _mm256_store_si256(r + q, _mm256_add_epi32(_mm256_load_si256(r + q), _mm256_loadu_si256(ones + q)));
}
#endif

// Adaptive frequency model over 256 symbols. Symbol s owns [cum(s), cum(s) + freq[s]) with
// cum(s) = 1 + the sum of freq[t] for t > s: symbol 255 lies lowest and [0, 1) is nobody's.
// cum(s) is kept in two levels over 8 groups of 32 symbols, so that it is read in one step
// and updated with a few additions. A point of the scale is found in
// its group with seven scalar comparisons, which take a few cycles where a vector search
// would wait twice for moves between the register files, and then within the group with
// one 32-wide vector comparison.
struct alignas(32) Model {
  // First, so that the decoder reaches bottom[g] without adding an offset to g.
  alignas(32) uint32_t bottom[8];       // 1 + the sum of freq over the groups after group g: cum(32g + 31)
  alignas(32) uint32_t inGroup[8][32];  // sum of freq[32g + j] over j > i, within group g (stored flipped)
  uint32_t freq[256];
  uint32_t total;  // 1 + the sum of all freq
  uint64_t recip;  // 2^64 / total rounded up: turns the division by total into a multiplication

  void Init(uint32_t first) {
    for (auto& f : freq) f = 1;
    freq[0] = first;
    Rebuild();
  }

  void Rebuild() {
    uint32_t after = 1;
    for (int g = 7; g >= 0; --g) {
      bottom[g] = after;
      uint32_t inside = 0;
      for (int i = 31; i >= 0; --i) {
        inGroup[g][i] = inside ^ kFlip;
        inside += freq[32 * g + i];
      }
      after += inside;
    }
    total = after;
    recip = ~uint64_t(0) / total + 1;
  }

  // x / total for every 32-bit x (exact: 2^64 / total rounded up carries enough bits for
  // 32-bit dividends). The reciprocal is refreshed when the model changes, which is off the
  // decoder's path from one symbol to the next, where the division itself would sit.
  uint32_t DivideByTotal(uint32_t x) const { return uint32_t((static_cast<unsigned __int128>(recip) * x) >> 64); }

  // Rare (once the scale outgrows the range), so kept out of the coders' loops.
  [[gnu::noinline, gnu::cold]] void Halve() {
    for (auto& f : freq) f = (f + 1) >> 1;
    Rebuild();
  }

  uint32_t Cum(unsigned s) const { return bottom[s >> 5] + (inGroup[s >> 5][s & 31] ^ kFlip); }

  // The group whose symbols' intervals hold q = offset / r: the number of groups lying
  // wholly above q. It is found from the products r * bottom[j] while the division that
  // gives q is still under way: bottom[j] > offset / r exactly when r * bottom[j] > offset,
  // and r * bottom[j] <= r * total fits in 32 bits. The seven comparisons are independent
  // and summed as a tree: the borrow of offset - r * bottom[j] in 64 bits is 1 exactly when
  // the product is greater.
  unsigned FindGroup(uint32_t r, uint32_t offset) const {
    uint64_t c[7];
    for (int j = 0; j < 7; ++j) {
      c[j] = (uint64_t(offset) - uint64_t(r * bottom[j])) >> 63;
      asm("" : "+r"(c[j]));  // keeps the compiler from chaining the sum through the carry flag
    }
    uint64_t a = c[0] + c[1], b = c[2] + c[3], d = c[4] + c[5];
    asm("" : "+r"(a), "+r"(b), "+r"(d));  // and from turning the tree into a chain
    a += b;
    d += c[6];
    asm("" : "+r"(a), "+r"(d));
    return unsigned(a + d);
  }

  void UpdateGroups(unsigned g) {
#if defined(__SSE2__)
    auto* r = reinterpret_cast<__m128i*>(bottom);
    const auto* ones = reinterpret_cast<const __m128i*>(kFirstOnes[g].data());
    _mm_store_si128(r, _mm_add_epi32(_mm_load_si128(r), _mm_load_si128(ones)));
    _mm_store_si128(r + 1, _mm_add_epi32(_mm_load_si128(r + 1), _mm_load_si128(ones + 1)));
#else
    for (unsigned j = 0; j < 7; ++j) bottom[j] += j < g;
#endif
  }

  // A symbol found on the scale, with its cum, read from the row where it was found:
  // recomputing it from the symbol would put the symbol's split into group and place back
  // on the decoder's path.
  struct Found {
    unsigned s;
    uint32_t cum;
    uint32_t freq;
  };

  // The symbol whose interval holds q = offset / r, for 1 <= q < total.
  Found Find(uint32_t q, uint32_t r, uint32_t offset) const {
    const unsigned g = FindGroup(r, offset);
    const uint32_t base = bottom[g];
    const uint32_t* row = inGroup[g];
    const unsigned i = CountAbove(row, q - base);
    return {32 * g + i, base + (row[i] ^ kFlip), freq[32 * g + i]};
  }

  // Update(0): symbol 0 lies above every other, so no other symbol's cum includes it.
  void UpdateFirst() {
    ++freq[0];
    ++total;
    recip = ~uint64_t(0) / total + 1;
  }

  void Update(unsigned s) {
    UpdateGroups(s >> 5);
    AddToFirst(inGroup[s >> 5], s & 31);
    ++freq[s];
    ++total;
    recip = ~uint64_t(0) / total + 1;
  }

#if KELP_WIDE
  // The same with 256-bit vectors, for code compiled for them.
  // q goes to the vector registers while the group is found, and the group's own offset is
  // taken off it there, which saves a second move from the scalar registers.
  [[KELP_WIDE_TARGET]] Found FindWide(uint64_t q, uint32_t r, uint32_t offset) const {
    return FindWideIn(q, FindGroup(r, offset));
  }

  // Where symbols of the first group are the rule (the lengths of copies), the search first
  // tries that group, whose row it can read before q is known (q >= bottom[0] exactly when
  // offset >= r * bottom[0]).
  [[KELP_WIDE_TARGET]] Found FindWideFirstGroupLikely(uint64_t q, uint32_t r, uint32_t offset) const {
    if (offset >= r * bottom[0]) [[likely]]
      return FindWideIn(q, 0);
    return FindWide(q, r, offset);
  }

  // The search within group g, which holds q.
  [[KELP_WIDE_TARGET, gnu::always_inline]] Found FindWideIn(uint64_t q, unsigned g) const {
    const __m256i vv = _mm256_set1_epi32(int(uint32_t(q) ^ kFlip));
    const uint32_t* row = inGroup[g];
    // Broadcast straight from memory: left to itself the compiler shares one scalar load
    // with the symbol's cum and moves it across, which costs more on this path. The row is
    // compared with q - bottom[g] (flipping commutes with the subtraction).
    __m256i base;
    asm("vpbroadcastd %1, %0" : "=x"(base) : "m"(bottom[g]));
    const __m256i x = _mm256_sub_epi32(vv, base);
    // The row is loaded with g's offset in the address itself: a pointer formed first
    // would add a step between the group and its row.
    __m256i r0, r1, r2, r3;
    const size_t at = size_t(g) * sizeof inGroup[0];
    asm("vmovdqa (%[m],%[at]), %[r0]\n\t"
        "vmovdqa 32(%[m],%[at]), %[r1]\n\t"
        "vmovdqa 64(%[m],%[at]), %[r2]\n\t"
        "vmovdqa 96(%[m],%[at]), %[r3]"
        : [r0] "=x"(r0), [r1] "=x"(r1), [r2] "=x"(r2), [r3] "=x"(r3)
        : [m] "r"(&inGroup[0][0]), [at] "r"(at), "m"(inGroup));
    const __m256i c0 = _mm256_cmpgt_epi32(r0, x);
    const __m256i c1 = _mm256_cmpgt_epi32(r1, x);
    const __m256i c2 = _mm256_cmpgt_epi32(r2, x);
    const __m256i c3 = _mm256_cmpgt_epi32(r3, x);
    // The packs mix the order of the lanes, which a count does not mind.
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c3));
    const auto i = size_t(_mm_popcnt_u64(uint32_t(_mm256_movemask_epi8(bytes))));
    // The symbol's sums are read from pointers formed while the row was searched, with i
    // alone in the address.
    uint32_t in, f;
    asm("movl (%[row],%[i],4), %[in]\n\t"
        "movl (%[freq],%[i],4), %[f]"
        : [in] "=&r"(in), [f] "=r"(f)
        : [row] "r"(row), [freq] "r"(freq + 32 * g), [i] "r"(i), "m"(inGroup), "m"(freq));
    return {32 * g + unsigned(i), bottom[g] + (in ^ kFlip), f};
  }

  [[KELP_WIDE_TARGET]] void UpdateWide(unsigned s) {
    AddToFirstWide<8>(bottom, s >> 5);
    AddToFirstWide<32>(inGroup[s >> 5], s & 31);
    ++freq[s];
    ++total;
    recip = ~uint64_t(0) / total + 1;
  }
#endif
};

struct Match {
  int len = 0;  // 0 when there is no match of at least kMinMatch bytes
  int dist = 0;
};

// Number of equal bytes of a and b from offset len, up to cap.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int len, int cap) {
  while (len + 8 <= cap) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (uint64_t d = x ^ y) {
      if constexpr (std::endian::native == std::endian::little)
        return len + (std::countr_zero(d) >> 3);
      else
        return len + (std::countl_zero(d) >> 3);
    }
    len += 8;
  }
  while (len < cap && a[len] == b[len]) ++len;
  return len;
}

// Finds, for a position p, the longest earlier copy within the window, capped at
// min(258, size - p), and among copies of that length the nearest one.
//
// Positions live in binary search trees ordered by the bytes that follow them (at most
// 258; a key that reaches the end of the input sorts before its longer extensions), one
// tree per hash of the first four bytes, with the newest position at the root and older
// ones below (a treap whose priority is the position). Inserting p walks the search path
// of p's key and splits the tree around it. For every length m, the newest position
// sharing m bytes with p is the first node of that kind on the path (its ancestors are
// newer, so they share fewer bytes and lie on the same side of it as p), so the first
// node seen with the greatest length is the nearest one. Subtrees that fall out of the
// window hold only older positions and are cut off; a position whose 258 bytes equal
// p's is replaced by p, since p is nearer for every later search.
//
// Every position is inserted in order, so the cost per byte depends on the depth of the
// trees rather than on the number of copies of a short prefix in the window.
class MatchFinder {
 public:
  bool Init(const uint8_t* data, int size) {
    data_ = data;
    size_ = size;
    next_ = 0;
    lastPos_ = -1;
    if (size < kMinMatch) return true;
    int bits = 10;
    while (bits < 16 && (1 << bits) < size) ++bits;
    hashShift_ = 32 - bits;
    int slots = 1;
    while (slots < size && slots < 2 * kWindow) slots <<= 1;
    slotMask_ = slots - 1;
    head_.reset(new (std::nothrow) int32_t[size_t(1) << bits]);
    child_.reset(new (std::nothrow) int32_t[2 * size_t(slots)]);
    if (!head_ || !child_) return false;
    std::fill_n(head_.get(), size_t(1) << bits, -1);
    return true;
  }

  void Free() {
    head_.reset();
    child_.reset();
  }

  // Positions are asked for in non-decreasing order, all at most size - 4.
  Match Find(int pos) {
    if (pos == lastPos_) return last_;
    while (next_ < pos) Insert(next_++);
    last_ = Insert(pos);
    next_ = pos + 1;
    lastPos_ = pos;
    return last_;
  }

 private:
  uint32_t Hash(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> hashShift_;
  }

  Match Insert(int pos) {
    const uint8_t* cur = data_ + pos;
    const int cap = std::min(kMaxMatch, size_ - pos);
    const int lowLimit = pos > kWindow ? pos - kWindow : 0;  // -1 (no node) is always below
    int32_t& head = head_[Hash(cur)];
    int32_t j = head;
    head = pos;
    int32_t* smaller = &child_[2 * size_t(pos & slotMask_)];  // where the next smaller key goes
    int32_t* larger = smaller + 1;                            // where the next larger key goes
    int lenSmaller = 0, lenLarger = 0;
    int bestLen = 0, bestPos = 0;
    while (j >= lowLimit) {
      int32_t* node = &child_[2 * size_t(j & slotMask_)];
      const int len = MatchLength(data_ + j, cur, std::min(lenSmaller, lenLarger), cap);
      if (len > bestLen) {
        bestLen = len;
        bestPos = j;
      }
      if (len == cap) {
        if (cap == kMaxMatch) {  // same key: pos takes j's place
          *smaller = node[0];
          *larger = node[1];
          return Result(pos, bestLen, bestPos);
        }
        // pos's key ends here: it sorts before j (falls through to "larger")
      } else if (data_[j + len] < cur[len]) {
        *smaller = j;
        smaller = &node[1];
        lenSmaller = len;
        j = node[1];
        continue;
      }
      *larger = j;
      larger = &node[0];
      lenLarger = len;
      j = node[0];
    }
    *smaller = -1;
    *larger = -1;
    return Result(pos, bestLen, bestPos);
  }

  static Match Result(int pos, int len, int at) {
    Match m;
    if (len >= kMinMatch) {
      m.len = len;
      m.dist = pos - at;
    }
    return m;
  }

  const uint8_t* data_ = nullptr;
  int size_ = 0;
  int next_ = 0;
  int lastPos_ = -1;
  Match last_;
  uint32_t hashShift_ = 0;
  int slotMask_ = 0;
  std::unique_ptr<int32_t[]> head_;   // newest position per hash, or -1
  std::unique_ptr<int32_t[]> child_;  // two children per position, indexed modulo the slots
};

// The coder state: one area for the whole library, reset at the start of every call.
struct State {
  Model control;
  Model bytes;
  uint32_t low;
  uint32_t range;
  uint8_t block[kBlock];
  int blockPos;
  KelpWriteProc write;
  int result;

  void Start() {
    control.Init(257);
    bytes.Init(1);
    low = 0;
    range = 0xFFFFFFFFu;
    blockPos = 0;
    result = 0;
  }

  void Emit(uint8_t b) {
    block[blockPos++] = b;
    if (blockPos == kBlock) {
      write(block, kBlock);
      blockPos = 0;
    }
  }

  void Normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) break;
        range = (0u - low) & (kBottom - 1);
      }
      Emit(uint8_t(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }

  template <bool Wide>
  void Code(Model& m, unsigned s) {
    while (range < m.total) m.Halve();
    const uint32_t r = m.DivideByTotal(range);
    low += r * m.Cum(s);
    range = r * m.freq[s];
    Normalise();
#if KELP_WIDE
    if constexpr (Wide) return m.UpdateWide(s);
#endif
    m.Update(s);
  }

  // Code(m, 0): symbol 0 lies at the top of the scale, and its update touches no other cum.
  void CodeFirst(Model& m) {
    while (range < m.total) m.Halve();
    const uint32_t r = m.DivideByTotal(range);
    low += r * (m.total - m.freq[0]);
    range = r * m.freq[0];
    Normalise();
    m.UpdateFirst();
  }

  template <bool Wide = false>
  void Literals(const uint8_t* data, int from, int to) {
    for (int i = from; i < to; ++i) {
      CodeFirst(control);
      Code<Wide>(bytes, data[i]);
    }
  }

  template <bool Wide>
  void CodeMatch(int len, int dist) {
    Code<Wide>(control, unsigned(len - 3));
    Code<Wide>(bytes, unsigned(dist - 1) & 0xFF);
    Code<Wide>(control, unsigned(dist - 1) >> 8);
  }

  void Finish() {
    Normalise();
    for (int shift = 24; shift >= 0; shift -= 8) Emit(uint8_t(low >> shift));
    if (blockPos > 0) result = write(block, blockPos);
  }
};

State gState;
// Calls from several threads take turns; a write callback must not call back into the library.
std::mutex gStateLock;

// The parse: greedy matches refined by lazy evaluation. Every position from 1 to size - 4
// may start a match; a match found at p is kept unless the next position offers one at
// least two bytes longer.
template <bool Wide>
void Parse(State& st, MatchFinder& finder, const uint8_t* data, int size) {
  int lit = 0;
  int p = 1;
  const int last = size - kMinMatch;
  while (p <= last) {
    const Match first = finder.Find(p);
    if (first.len == 0) {
      ++p;
      continue;
    }
    bool takeLast = false;
    int q = p;
    Match m = first;
    if (first.len < kMaxMatch) {
      const int limit = std::min(p + first.len, last);
      while (q < limit) {
        if (q >= size - m.len - 1) break;  // keeps the first match
        const Match next = finder.Find(q + 1);
        if (next.len <= m.len + 1) {
          takeLast = true;
          break;
        }
        ++q;
        m = next;
        if (m.len == kMaxMatch) {
          takeLast = true;
          break;
        }
      }
      // Reaching the limit keeps the first match and drops what the lazy steps found.
    }
    if (takeLast) {
      if (q - p >= kMinMatch) {
        st.Literals<Wide>(data, lit, p);
        st.CodeMatch<Wide>(q - p, first.dist);
        lit = q;
      }
      st.Literals<Wide>(data, lit, q);
      st.CodeMatch<Wide>(m.len, m.dist);
      p = q + m.len;
    } else {
      st.Literals<Wide>(data, lit, p);
      st.CodeMatch<Wide>(first.len, first.dist);
      p += first.len;
    }
    lit = p;
  }
  st.Literals<Wide>(data, lit, size);
}

// Decoder. Bounded: every read and write is checked and a corrupt stream gives -1.
// Unbounded: trusts the stream and the caller's buffer.
template <bool Bounded, bool Wide = false>
struct Decoder {
  Model& control;
  Model& bytes;
  const uint8_t* in;
  const uint8_t* inEnd;
  uint32_t low = 0;
  uint32_t range = 0xFFFFFFFFu;
  uint32_t offset = 0;  // the code register minus low, the only form in which it is used
  bool bad = false;
  KelpGrowProc grow = nullptr;  // asked for more output room (bounded only); none: the output is fixed
  void* context = nullptr;

  uint8_t Next() {
    if constexpr (Bounded) {
      if (in == inEnd) {
        bad = true;
        return 0;
      }
    }
    return *in++;
  }

  // offset / r, as a 64-bit value where the wide search wants one: the division leaves its
  // quotient zero-extended, which the compiler would otherwise extend once more on the
  // decoder's path.
  static uint64_t Quotient(uint32_t offset, uint32_t r) {
#if KELP_WIDE
    if constexpr (Wide) {
      uint64_t q;
      uint32_t rest;
      asm("divl %[r]" : "=a"(q), "=d"(rest) : "0"(uint64_t(offset)), "1"(0u), [r] "rm"(r) : "cc");
      return q;
    }
#endif
    return offset / r;
  }

  template <bool FirstGroupLikely>
  static Model::Found FindIn(const Model& m, uint64_t q, uint32_t r, uint32_t offset) {
#if KELP_WIDE
    if constexpr (Wide && FirstGroupLikely) return m.FindWideFirstGroupLikely(q, r, offset);
    if constexpr (Wide) return m.FindWide(q, r, offset);
#endif
    return m.Find(uint32_t(q), r, offset);
  }

  static void UpdateIn(Model& m, unsigned s) {
#if KELP_WIDE
    if constexpr (Wide) return m.UpdateWide(s);
#endif
    m.Update(s);
  }

  // Decodes one symbol; in a bounded decoder sets bad (and returns 0) when the code lies
  // outside every symbol's interval.
  template <bool FirstGroupLikely = false>
  [[gnu::always_inline]] unsigned Decode(Model& m) {
    while (range < m.total) m.Halve();
    const uint32_t r = m.DivideByTotal(range);
    // offset = code - low: the symbol is the one whose interval holds offset / r
    if constexpr (Bounded) {
      // Below every symbol, or above all of them (r * total <= range, so no overflow).
      if (offset < r || offset >= r * m.total) {
        bad = true;
        return 0;
      }
    }
    // Symbol 0 lies highest on the scale: [total - freq[0], total). It is the literal flag
    // of the control model, the most frequent symbol there, and is recognised with a
    // multiplication instead of a second division; its update touches no cumulative sum.
    // The division (which only symbols other than 0 need) and symbol 0's new range are
    // both formed before the test: when its branch goes the wrong way, what the right way
    // needs is on its way while the processor turns back, instead of starting after it.
    uint64_t q = Quotient(offset, r);
    const uint32_t zeroStart = r * (m.total - m.freq[0]);
    uint32_t zeroRange = r * m.freq[0];
#if defined(__GNUC__)
    asm volatile("" : "+r"(q), "+r"(zeroRange));
#endif
    unsigned s = 0;
    uint32_t start;
    if (offset >= zeroStart) {
      start = zeroStart;
      range = zeroRange;
      m.UpdateFirst();
    } else {
      const Model::Found found = FindIn<FirstGroupLikely>(m, q, r, offset);
      s = found.s;
      start = r * found.cum;
      range = r * found.freq;
      UpdateIn(m, s);
    }
    low += start;
    offset -= start;
    Normalise();
    return s;
  }

  [[gnu::always_inline]] void Normalise() {
    if constexpr (Bounded) {
      // The leading bytes that low and low + range share leave the coder all at once (none
      // to three of them: range is never 0): a count and three shifts, where a loop would
      // turn on a branch that goes either way from one symbol to the next. Only the case of
      // a range squeezed below the bottom, which is rare, and the last bytes of the stream
      // take the loop.
      if (inEnd - in >= 4) [[likely]] {
        const unsigned bits = unsigned(std::countl_zero(low ^ (low + range))) & ~7u;
        uint32_t next;
        std::memcpy(&next, in, 4);
        if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap32(next);
        offset = uint32_t((uint64_t(offset) << bits) | (uint64_t(next) >> (32 - bits)));
        in += bits >> 3;
        range <<= bits;
        low <<= bits;
        if (range >= kBottom) [[likely]]
          return;
      }
    }
    NormaliseLoop();
  }

  void NormaliseLoop() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) break;
        range = (0u - low) & (kBottom - 1);
      }
      offset = (offset << 8) | Next();
      range <<= 8;
      low <<= 8;
    }
  }

  struct Room {
    uint8_t* out;
    int size;
  };

  // A larger output holding the first used bytes of the old one, with room for at least
  // extra more bytes; a null buffer when there is none. (The buffer comes back as a value:
  // with its address taken, every byte stored through it could change it, as far as the
  // compiler knows, and the loop would reload it after each one.)
  [[gnu::noinline, gnu::cold]] Room MoreRoom(int used, int extra) const {
    int size = 0;
    void* more = grow && used <= INT_MAX - extra ? grow(context, used, used + extra, &size) : nullptr;
    if (!more || size < used + extra) return {nullptr, 0};
    return {static_cast<uint8_t*>(more), size};
  }

  // Result: bytes written, or -1 (bounded only).
  int Run(uint8_t* out, int outSize) {
    for (int i = 0; i < 4; ++i) offset = (offset << 8) | Next();
    int pos = 0;
    while (!bad && offset != 0) {
      // The literal flag or the length of a copy, in the first group nearly always.
      const unsigned s = Decode<true>(control);
      if (s == 0) {
        const unsigned b = Decode(bytes);
        if constexpr (Bounded) {
          if (bad) return -1;
          if (pos >= outSize) [[unlikely]] {
            const Room room = MoreRoom(pos, 1);
            if (!room.out) return -1;
            out = room.out;
            outSize = room.size;
          }
        }
        out[pos++] = uint8_t(b);
        continue;
      }
      const int len = int(s) + 3;
      const unsigned lo = Decode(bytes);
      const unsigned hi = Decode(control);
      const int dist = int(hi * 256 + lo + 1);
      if constexpr (Bounded) {
        if (bad || dist > pos) return -1;
        if (len > outSize - pos) [[unlikely]] {
          const Room room = MoreRoom(pos, len);
          if (!room.out) return -1;
          out = room.out;
          outSize = room.size;
        }
      }
      uint8_t* dst = out + pos;
      const uint8_t* src = dst - dist;
      if (dist >= 16 && (!Bounded || outSize - pos >= len + 15)) {
        // Sixteen bytes at a time, each chunk reading only bytes written before it; the last
        // chunk may run past the copy into space that later output overwrites.
        if constexpr (Bounded) {
          for (int i = 0; i < len; i += 16) std::memcpy(dst + i, src + i, 16);
        } else if (len >= 16) {
          // Whole chunks, then one last chunk that ends with the copy and overlaps the one
          // before (it reads only bytes written before it, as dist >= 16).
          int i = 0;
          for (; i + 16 <= len; i += 16) std::memcpy(dst + i, src + i, 16);
          if (i < len) std::memcpy(dst + len - 16, src + len - 16, 16);
        } else if (len >= 8) {
          std::memcpy(dst, src, 8);
          std::memcpy(dst + len - 8, src + len - 8, 8);
        } else {
          std::memcpy(dst, src, 4);
          std::memcpy(dst + len - 4, src + len - 4, 4);
        }
      } else if (dist == 1) {
        std::memset(dst, *src, size_t(len));
      } else {
        for (int i = 0; i < len; ++i) dst[i] = src[i];
      }
      pos += len;
    }
    if constexpr (Bounded) {
      if (bad || in != inEnd) return -1;
    }
    return pos;
  }
};

#if KELP_WIDE
// The decoder compiled for 256-bit vectors, with the model's search and update inlined.
template <bool Bounded>
[[KELP_WIDE_TARGET, gnu::flatten]] int RunWide(Model& control, Model& bytes, const uint8_t* in, const uint8_t* inEnd,
                                               uint8_t* out, int outSize, KelpGrowProc grow, void* context) {
  Decoder<Bounded, true> dec{control, bytes, in, inEnd};
  dec.grow = grow;
  dec.context = context;
  return dec.Run(out, outSize);
}

const bool gWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}();

// The encoder with the model updates of the wide decoder.
[[KELP_WIDE_TARGET, gnu::flatten]] void ParseWide(State& st, MatchFinder& finder, const uint8_t* data, int size) {
  Parse<true>(st, finder, data, size);
}
#endif

template <bool Bounded>
int Unpack(State& st, const uint8_t* in, const uint8_t* inEnd, uint8_t* out, int outSize, KelpGrowProc grow = nullptr,
           void* context = nullptr) {
#if KELP_WIDE
  if (gWide) return RunWide<Bounded>(st.control, st.bytes, in, inEnd, out, outSize, grow, context);
#endif
  Decoder<Bounded> dec{st.control, st.bytes, in, inEnd};
  dec.grow = grow;
  dec.context = context;
  return dec.Run(out, outSize);
}

}  // namespace

TARLIN_EXTERN_C int KelpCompressData(const void* data, int size, KelpWriteProc write) {
  std::lock_guard<std::mutex> hold(gStateLock);
  State& st = gState;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size < 0) size = 0;
  st.write = write;
  st.Start();
  MatchFinder finder;
  if (finder.Init(bytes, size)) {
#if KELP_WIDE
    if (gWide)
      ParseWide(st, finder, bytes, size);
    else
#endif
      Parse<false>(st, finder, bytes, size);
  } else {
    // No memory for the index: a literal-only stream still unpacks to the same bytes.
    st.Literals(bytes, 0, size);
  }
  finder.Free();
  st.Finish();
  return st.result;
}

TARLIN_EXTERN_C void KelpDeCompressData(const void* packed, void* out) {
  std::lock_guard<std::mutex> hold(gStateLock);
  State& st = gState;
  st.Start();
  Unpack<false>(st, static_cast<const uint8_t*>(packed), nullptr, static_cast<uint8_t*>(out), 0);
}

TARLIN_EXTERN_C int KelpDeCompressBounded(const void* packed, int packedSize, void* out, int outSize) {
  if (!packed || packedSize < 4 || outSize < 0 || (!out && outSize > 0)) return -1;
  std::lock_guard<std::mutex> hold(gStateLock);
  State& st = gState;
  st.Start();
  const auto* in = static_cast<const uint8_t*>(packed);
  return Unpack<true>(st, in, in + packedSize, static_cast<uint8_t*>(out), outSize);
}

TARLIN_EXTERN_C int KelpDeCompressGrowing(const void* packed, int packedSize, KelpGrowProc grow, void* context) {
  if (!packed || packedSize < 4 || !grow) return -1;
  std::lock_guard<std::mutex> hold(gStateLock);
  State& st = gState;
  st.Start();
  const auto* in = static_cast<const uint8_t*>(packed);
  return Unpack<true>(st, in, in + packedSize, nullptr, 0, grow, context);
}
