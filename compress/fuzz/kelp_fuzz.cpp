// Fuzz target: the bounded decoder on arbitrary bytes, and packing then unpacking them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compress/kelp.h"

namespace {

std::vector<uint8_t> gStream;

int Collect(const void* block, int length) {
  const auto* b = static_cast<const uint8_t*>(block);
  gStream.insert(gStream.end(), b, b + length);
  return 0;
}

// The growing reader's buffer: grown to exactly what is asked for, up to a limit.
struct Growth {
  std::vector<uint8_t> buffer;
  int limit;
};

void* Grow(void* context, int used, int needed, int* size) {
  auto& g = *static_cast<Growth*>(context);
  if (used < 0 || size_t(used) > g.buffer.size() || needed <= used) std::abort();
  if (needed > g.limit) return nullptr;
  g.buffer.resize(size_t(needed));
  *size = needed;
  return g.buffer.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Arbitrary bytes as a stream; the first byte picks the output capacity.
  if (size >= 1) {
    const int cap = (data[0] & 0x80) ? int(data[0] & 0x7F) : int(data[0]) << 9;
    std::vector<uint8_t> out(size_t(cap) + 1);
    const int n = KelpDeCompressBounded(data + 1, int(size - 1), out.data(), cap);
    if (n < -1 || n > cap) std::abort();
    // The growing reader reads the same.
    Growth growth{{}, cap};
    if (KelpDeCompressGrowing(data + 1, int(size - 1), Grow, &growth) != n) std::abort();
    if (n > 0 && std::memcmp(growth.buffer.data(), out.data(), size_t(n)) != 0) std::abort();
  }
  // Arbitrary bytes as input: they must come back unchanged.
  gStream.clear();
  KelpCompressData(data, int(size), &Collect);
  std::vector<uint8_t> back(size + 1);
  if (KelpDeCompressBounded(gStream.data(), int(gStream.size()), back.data(), int(size)) != int(size)) std::abort();
  if (size && std::memcmp(back.data(), data, size) != 0) std::abort();
  // The same stream with one byte changed or cut short: close to valid, so the decoder gets
  // deep before it meets the damage.
  if (size >= 2 && !gStream.empty()) {
    std::vector<uint8_t> damaged = gStream;
    const size_t at = (size_t(data[0]) * 131 + size_t(data[1])) % damaged.size();
    if (data[1] & 1)
      damaged.resize(at);
    else
      damaged[at] ^= uint8_t(data[1] | 0x80);
    const int n = KelpDeCompressBounded(damaged.data(), int(damaged.size()), back.data(), int(size));
    if (n < -1 || n > int(size)) std::abort();
  }
  return 0;
}
