/*
 * Packing runs in two steps: a parse turns the input into literals and matches, and a writer codes
 * these as symbols of two adaptive models. The command reader undoes the second step with the same
 * models and interval arithmetic, so scaling, symbol order and renormalisation must change on both
 * sides together. Separately, the last part drives the library's growing decoder through a
 * callback that replaces its buffer on each granted request.
 */
#include "compress/tests/kelp_reference.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "compress/kelp.h"

namespace kelptest {
namespace {

// One unit of total belongs to no symbol: intervals run down from symbol 255, which starts at 1,
// so coding a symbol always raises low. The reader needs this to recognise the end.
struct Model {
  uint32_t freq[256];
  uint32_t total;
  explicit Model(uint32_t first) {
    for (auto& f : freq) f = 1;
    freq[0] = first;
    Sum();
  }
  void Sum() {
    total = 1;
    for (auto f : freq) total += f;
  }
  uint32_t Cum(int s) const {
    uint32_t c = 1;
    for (int t = s + 1; t < 256; ++t) c += freq[t];
    return c;
  }
  void Halve() {
    // Rounding up keeps a frequency of 1 at 1, so every symbol stays codable.
    for (auto& f : freq) f = (f + 1) >> 1;
    Sum();
  }
};

bool Straddles(uint32_t low, uint32_t range) { return ((low ^ (low + range)) >> 24) != 0; }

struct Writer {
  Bytes out;
  Model control{257}, bytes{1};
  uint32_t low = 0, range = 0xFFFFFFFFu;

  void Normalise() {
    for (;;) {
      if (Straddles(low, range)) {
        if (range >= 0x10000) break;
        // A short interval that crosses a top-byte boundary is cut there, so no carry can reach
        // bytes already written: low 0x12FFFFF0 with range 0x100 gets range 0x10.
        range = (0u - low) & 0xFFFF;
      }
      out.push_back(uint8_t(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  void Code(Model& m, int s) {
    while (range < m.total) m.Halve();
    uint32_t r = range / m.total;
    low += r * m.Cum(s);
    range = r * m.freq[s];
    Normalise();
    m.freq[s]++;
    m.total++;
  }
  void Literal(uint8_t b) {
    Code(control, 0);
    Code(bytes, b);
  }
  void Match(int len, int dist) {
    // Length symbols are 1 to 255, as 0 marks a literal. Distance 65536 is coded as 65535: 255 in
    // the byte model, then 255 in the control model.
    Code(control, len - 3);
    Code(bytes, (dist - 1) & 0xFF);
    Code(control, (dist - 1) >> 8);
  }
};

struct Finder {
  const Bytes& in;
  int size;
  // Nearest earlier position with the same four bytes, or -1. Entries end at size - 4, so Search
  // must not start beyond that.
  std::vector<int> prev;

  explicit Finder(const Bytes& input) : in(input), size(int(input.size())) {
    std::unordered_map<uint32_t, int> last;
    for (int i = 0; i + 4 <= size; ++i) {
      uint32_t key = uint32_t(in[i]) | uint32_t(in[i + 1]) << 8 | uint32_t(in[i + 2]) << 16 | uint32_t(in[i + 3]) << 24;
      auto it = last.find(key);
      prev.push_back(it == last.end() ? -1 : it->second);
      last[key] = i;
    }
  }

  // Returns false when no candidate is longer than threshold.
  bool Search(int p, int threshold, int& len, int& dist) const {
    int best = 0, bestAt = -1;
    int cap = std::min(258, size - p);
    for (int c = prev[p]; c >= 0 && c >= p - 65536; c = prev[c]) {
      int n = 0;
      while (n < cap && in[c + n] == in[p + n]) ++n;
      // The chain runs from near to far, so the strict comparison keeps the nearest of equally
      // long matches.
      if (n > threshold && n > best) {
        best = n;
        bestAt = c;
        if (n == 258) break;
      }
    }
    if (bestAt < 0) return false;
    len = best;
    dist = p - bestAt;
    return true;
  }
};

}  // namespace

std::vector<Command> ReferenceParse(const Bytes& input) {
  std::vector<Command> cmds;
  Finder f(input);
  const int size = int(input.size());
  auto literals = [&](int from, int to) {
    for (int i = from; i < to; ++i) cmds.push_back(Lit(input[i]));
  };
  int lit = 0, p = 1;
  while (p <= size - 4) {
    int L0, D0;
    if (!f.Search(p, 3, L0, D0)) {
      ++p;
      continue;
    }
    bool first = true;
    int q = p, L = L0, D = D0;
    int limit = std::min(p + L0, size - 4);
    if (L0 != 258 && q < limit) {
      // Each round wants a match at least two bytes longer one position on: after 5 bytes, 7. When
      // a search fails or 258 is reached, the latest match wins; when q reaches limit or the
      // input's end is too close, first stays true and the match at p is emitted whole.
      for (;;) {
        if (q >= size - L - 1) break;
        int nl, nd;
        if (!f.Search(q + 1, L + 1, nl, nd)) {
          first = false;
          break;
        }
        ++q;
        L = nl;
        D = nd;
        if (L == 258) {
          first = false;
          break;
        }
        if (q >= limit) break;
      }
    }
    if (first) {
      literals(lit, p);
      cmds.push_back(Copy(L0, D0));
      p += L0;
    } else {
      // The first match, cut short, covers a gap of four or more: a gap of 5 gives Copy(5, D0), a
      // gap of 3 gives literals.
      if (q - p >= 4) {
        literals(lit, p);
        cmds.push_back(Copy(q - p, D0));
        lit = q;
      }
      literals(lit, q);
      cmds.push_back(Copy(L, D));
      p = q + L;
    }
    lit = p;
  }
  literals(lit, size);
  return cmds;
}

Bytes EncodeCommands(const std::vector<Command>& commands) {
  Writer w;
  for (const Command& c : commands) {
    if (c.len == 0)
      w.Literal(c.literal);
    else
      w.Match(c.len, c.dist);
  }
  w.Normalise();
  // Writing all of low makes the reader's code equal low at the end; no commands give four zero
  // bytes.
  for (int s = 24; s >= 0; s -= 8) w.out.push_back(uint8_t(w.low >> s));
  return w.out;
}

std::vector<Command> ReadCommands(const Bytes& stream) {
  std::vector<Command> cmds;
  Model control{257}, bytes{1};
  uint32_t low = 0, range = 0xFFFFFFFFu, code = 0;
  size_t in = 0;
  auto next = [&]() -> uint32_t { return in < stream.size() ? stream[in++] : 0; };
  for (int i = 0; i < 4; ++i) code = code << 8 | next();
  auto decode = [&](Model& m) {
    while (range < m.total) m.Halve();
    uint32_t r = range / m.total;
    uint32_t x = (code - low) / r;
    int s = 255;
    uint32_t c = 1;
    while (s > 0 && c + m.freq[s] <= x) c += m.freq[s--];
    low += r * c;
    range = r * m.freq[s];
    for (;;) {
      if (Straddles(low, range)) {
        if (range >= 0x10000) break;
        range = (0u - low) & 0xFFFF;
      }
      code = code << 8 | next();
      range <<= 8;
      low <<= 8;
    }
    m.freq[s]++;
    m.total++;
    return s;
  };
  // A further symbol would put code above low, so equality means the end. The cap bounds streams
  // that never reach it.
  while (code != low && cmds.size() < 10000000) {
    int s = decode(control);
    if (s == 0) {
      cmds.push_back(Lit(uint8_t(decode(bytes))));
    } else {
      int lo = decode(bytes);
      int hi = decode(control);
      cmds.push_back(Copy(s + 3, hi * 256 + lo + 1));
    }
  }
  return cmds;
}

namespace {

struct Growth {
  Bytes buffer;
  int limit;
  int grows;
  bool keptTheBytes;
};

void* Grow(void* context, int used, int needed, int* size) {
  auto& g = *static_cast<Growth*>(context);
  ++g.grows;
  // Once false, the flag stays false and later requests are refused too.
  g.keptTheBytes = g.keptTheBytes && used >= 0 && size_t(used) <= g.buffer.size() && needed > used;
  if (needed > g.limit || !g.keptTheBytes) return nullptr;
  // A quarter more than asked for (or exactly the limit), so that lengths just filling the
  // buffer come up as well as ones that outgrow it.
  Bytes next(size_t(std::min(g.limit, needed + needed / 4)), 0xEE);
  std::copy_n(g.buffer.begin(), used, next.begin());
  g.buffer.swap(next);
  *size = int(g.buffer.size());
  return g.buffer.data();
}

}  // namespace

int UnpackGrowing(const Bytes& stream, int limit, Bytes& out, int* grows) {
  Growth g{{}, limit, 0, true};
  const int n = KelpDeCompressGrowing(stream.data(), int(stream.size()), &Grow, &g);
  if (!g.keptTheBytes) return -2;  // the library asked for something no caller can give
  g.buffer.resize(size_t(std::max(n, 0)));
  out.swap(g.buffer);
  if (grows) *grows = g.grows;
  return n;
}

}  // namespace kelptest
