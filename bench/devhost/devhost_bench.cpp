// ns per simulated access through the link engine. Devices are in-process stand-ins of
// plug-in devices: one memory of N bytes and one 16-bit register each.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devicehost/device.h"
#include "devicehost/rangeindex.h"

namespace {

class Resource final : public CUnknownData<IResourceBase> {
 public:
  dev::CResourceData Data{};
  unsigned Writes = 0;
  Resource(const char* name, std::uint32_t width, std::uint32_t count, void* storage, std::uint32_t size) {
    Data.Resource = static_cast<dev::IResource*>(this);
    Data.Flags = dev::ResourceReadable | dev::ResourceWritable;
    Data.Name = name;
    Data.ReadValue = Data.WriteValue = storage;
    Data.Width = width;
    Data.Count = count;
    Data.TotalBits = width * count;
    Data.Size = size;
    Data.AfterWrite = this;
  }
  void BeforeRead(unsigned, unsigned) override {}
  void AfterWrite(unsigned, unsigned) override { ++Writes; }
};

class Device final : public CUnknownData<dev::IDevice> {
 public:
  dev::CDeviceData Data{};
  std::vector<std::uint8_t> Memory;
  std::uint16_t R = 0;
  std::unique_ptr<Resource> Mem, Reg;
  explicit Device(std::uint32_t bytes) : Memory(bytes) {
    Data.Config = Data.Device = this;
    Data.Name = "bench";
    Data.Type = "Bench";
    Data.Frequency = 1;
    Mem = std::make_unique<Resource>("RAM", 8, bytes, Memory.data(), bytes);
    Reg = std::make_unique<Resource>("R", 16, 1, &R, 2);
    Mem->Data.Next = &Reg->Data;
    // No pins, one memory, one register, no flags or bits.
    Data.Pins = Data.Memories = &Mem->Data;
    Data.Registers = &Reg->Data;
    Data.Flags = Data.Bits = nullptr;
  }
  HRESULT GetConfig() override { return E_FAIL; }
  HRESULT SetConfig(const char*) override { return S_OK; }
  HRESULT PowerOn() override { return S_OK; }
};

// Two wrapped devices; n links from each byte of the source memory to the same byte of the
// destination, copied when the source reports a write (immediately: the destination is passive).
struct Pair {
  Device* SrcPlugin;
  Device* DstPlugin;
  std::unique_ptr<CDevice> Src, Dst;
  explicit Pair(std::uint32_t n, unsigned kind) {
    SrcPlugin = new Device(n);
    DstPlugin = new Device(n);
    Src = std::make_unique<CDevice>("src", &SrcPlugin->Data, nullptr, nullptr);
    Dst = std::make_unique<CDevice>("dst", &DstPlugin->Data, nullptr, nullptr);
    SrcPlugin->Release();
    DstPlugin->Release();
    dev::CResourceData* s = &SrcPlugin->Mem->Data;
    dev::CResourceData* d = &DstPlugin->Mem->Data;
    std::vector<int> links, sources;
    for (std::uint32_t i = 0; i < n; ++i) {
      int source = -1;
      links.push_back(Dst->AddLink(kind, s, i, 0, i, 7, d, i, 0, i, 7, source));
      sources.push_back(source);
    }
    if (kind & 1)
      for (std::uint32_t i = 0; i < n; ++i) {
        CLinks::CLink& l = Dst->GetPolledLinks().Items()[links[i]];
        Src->AddSourceRegistration();
        Src->GetWriteConnects().AddLink(&l, l.Sources[sources[i]].ElementPointer, 1);
      }
  }
};

void BM_WritePropagation(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  Pair p(n, 1);
  std::mt19937 rng(1);
  std::vector<std::uint32_t> at(4096);
  for (auto& a : at) a = rng() % n;
  dev::IAccessNotify* notify = p.SrcPlugin->Data.WriteNotify;
  std::uint8_t* mem = p.SrcPlugin->Memory.data();
  std::size_t k = 0;
  for (auto _ : state) {
    const std::uint32_t i = at[k++ & 4095];
    mem[i] = static_cast<std::uint8_t>(k);
    notify->Notify(mem + i, 1);
  }
  benchmark::DoNotOptimize(p.DstPlugin->Memory.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WritePropagation)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// A 16-bit register linked into another on every step of the destination.
void BM_PolledStep(benchmark::State& state) {
  Pair p(1, 0);
  int source = -1;
  p.Dst->AddLink(0, &p.SrcPlugin->Reg->Data, 0, 0, 0, 15, &p.DstPlugin->Reg->Data, 0, 0, 0, 15, source);
  for (auto _ : state) {
    ++p.SrcPlugin->R;
    p.Dst->ProcessLinks();
  }
  benchmark::DoNotOptimize(p.DstPlugin->R);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolledStep);

// Lookups of one byte in an index of n 4-byte ranges, as a notification of an access does.
void BM_RangeLookup(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  CLinksList index;
  for (std::uint32_t i = 0; i < n; ++i) {
    CConnectsData& d = index.Insert(0x10000 + 8 * i, 0x10000 + 8 * i + 3);
    d.Kind = CConnectsData::KindLink;
  }
  std::mt19937 rng(2);
  std::vector<CRangeAddress> at(4096);
  for (auto& a : at) a = 0x10000 + rng() % (8 * n);
  std::size_t k = 0, found = 0;
  for (auto _ : state) {
    const CRangeAddress a = at[k++ & 4095];
    index.ForEachMatch(a, a, [&](CConnectsData&) { ++found; });
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RangeLookup)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
