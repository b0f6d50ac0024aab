// The bit copy runs on every simulated access through a link; the number writers run
// for every visible cell of a memory or register view on each refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "core/bits.h"
#include "core/formats.h"

using core::BitsToSyms;
using core::FastBitsTransfer2;
using core::WriteBin;
using core::WriteChr;
using core::WriteDec;
using core::WriteFlt;
using core::WriteHex;
using core::WriteSym;

namespace {

uint8_t gSrc[256], gDst[256];

void Fill() {
  for (int i = 0; i < 256; ++i) gSrc[i] = uint8_t(i * 37 + 11);
}

// (source width, source bit, destination width, destination bit, count)
void BM_FastBitsTransfer2(benchmark::State& state) {
  Fill();
  const unsigned sw = unsigned(state.range(0)), sb = unsigned(state.range(1));
  const unsigned dw = unsigned(state.range(2)), db = unsigned(state.range(3));
  const unsigned count = unsigned(state.range(4));
  for (auto _ : state) {
    FastBitsTransfer2(gSrc, sb, sw, gDst, db, dw, count);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FastBitsTransfer2)
    ->ArgNames({"sw", "sb", "dw", "db", "count"})
    ->Args({8, 3, 8, 5, 1})       // one pin bit
    ->Args({8, 0, 8, 0, 8})       // a port byte
    ->Args({12, 0, 16, 0, 12})    // a 12-bit register into a 16-bit one
    ->Args({32, 4, 32, 0, 32})    // an unaligned word
    ->Args({5, 0, 8, 3, 15})      // three padded 5-bit elements
    ->Args({64, 0, 64, 0, 1024})  // a memory block
    ->Args({9, 0, 8, 1, 900});    // a long run with padding

void BM_WriteHex8(benchmark::State& state) {
  char field[2];
  uint8_t v = 0;
  for (auto _ : state) {
    WriteHex(field, 2, &v);
    benchmark::DoNotOptimize(field);
    ++v;
  }
}
BENCHMARK(BM_WriteHex8);

void BM_WriteHexBits32(benchmark::State& state) {
  char field[8];
  uint32_t v = 0x12345678;
  for (auto _ : state) {
    WriteHex(field, 8, &v, 32);
    benchmark::DoNotOptimize(field);
    v += 0x9E3779B9u;
  }
}
BENCHMARK(BM_WriteHexBits32);

void BM_WriteDec(benchmark::State& state) {
  const int bits = int(state.range(0));
  const int width = BitsToSyms(bits, 10, false, false);
  char field[32];
  uint64_t v = 0x0123456789ABCDEFull;
  for (auto _ : state) {
    WriteDec(field, width, &v, bits);
    benchmark::DoNotOptimize(field);
    v = v * 6364136223846793005ull + 1442695040888963407ull;
  }
}
BENCHMARK(BM_WriteDec)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

void BM_WriteBin16(benchmark::State& state) {
  char field[16];
  uint16_t v = 0;
  for (auto _ : state) {
    WriteBin(field, 16, &v, 16);
    benchmark::DoNotOptimize(field);
    v += 7919;
  }
}
BENCHMARK(BM_WriteBin16);

void BM_WriteSymSigned(benchmark::State& state) {
  const int radix = int(state.range(0));
  const int width = BitsToSyms(16, radix, true, false);
  char field[32];
  uint16_t v = 0;
  for (auto _ : state) {
    WriteSym(field, width, &v, 16, radix, true, false);
    benchmark::DoNotOptimize(field);
    v += 7919;
  }
}
BENCHMARK(BM_WriteSymSigned)->Arg(10)->Arg(16)->Arg(8);

void BM_WriteChr8(benchmark::State& state) {
  char field[8];
  uint8_t v[8] = {'a', 'b', 3, 'd', 127, 'f', 'g', 'h'};
  for (auto _ : state) {
    WriteChr(field, 8, v, 64);
    benchmark::DoNotOptimize(field);
    ++v[0];
  }
}
BENCHMARK(BM_WriteChr8);

void BM_WriteFlt64(benchmark::State& state) {
  char field[14];
  double v = 1.25;
  for (auto _ : state) {
    WriteFlt(field, &v, 64);
    benchmark::DoNotOptimize(field);
    v *= 1.0001;
  }
}
BENCHMARK(BM_WriteFlt64);

}  // namespace

BENCHMARK_MAIN();
