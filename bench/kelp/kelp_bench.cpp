// Kelp against zlib level 9 and xz preset 6 on the same inputs: packed size ("ratio" is
// packed / original) and speed in bytes of unpacked data per second, both directions.
//
// Inputs: text (the files or folders listed in KELP_BENCH_TEXT, separated by ':'; by default
// the project's own sources), a few MB of programs (KELP_BENCH_BINARIES, default /usr/bin),
// a few MB of shared libraries (KELP_BENCH_LIBRARIES, default the system's library folders),
// "mixed": the three one after the other, as a folder of sources, programs and libraries
// packed whole gives them, and generated shapes: a 4-byte pattern every 5 bytes, random
// bytes, zeros, counters.
//
// "open" rows read a compressed container file as a program opens one (a packed desktop, and
// the mixed input packed into a container): header checks, the body read and unpacked.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/common/report_bench.h"
#include "compress/kelp.h"
#include "core/compressedfile.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

void Append(Bytes& all, const fs::path& file, size_t limit) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return;
  char buf[1 << 16];
  size_t n;
  while (all.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
    all.insert(all.end(), buf, buf + std::min(n, limit - all.size()));
  std::fclose(f);
}

// Regular files from a ':'-separated list of files and folders (folders sorted by name).
Bytes Gather(const std::string& list, size_t limit, bool (*accept)(const fs::path&)) {
  Bytes all;
  size_t start = 0;
  while (start <= list.size() && all.size() < limit) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    fs::path item = list.substr(start, end - start);
    start = end + 1;
    std::error_code ec;
    if (fs::is_directory(item, ec)) {
      std::vector<fs::path> files;
      for (auto it = fs::recursive_directory_iterator(item, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && accept(it->path())) files.push_back(it->path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) Append(all, f, limit);
    } else if (fs::is_regular_file(item, ec)) {
      Append(all, item, limit);
    }
  }
  return all;
}

bool IsText(const fs::path& p) {
  auto e = p.extension();
  return e == ".md" || e == ".cpp" || e == ".h" || e == ".txt";
}
bool AnyFile(const fs::path&) { return true; }
bool IsSharedLibrary(const fs::path& p) { return p.filename().string().find(".so") != std::string::npos; }

Bytes PatternEveryFive(size_t n) {
  std::mt19937 rng(1);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (i % 5 == 4) ? uint8_t(rng()) : uint8_t("WXYZ"[i % 5]);
  return b;
}

Bytes Random(size_t n) {
  std::mt19937 rng(2);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

Bytes Counters(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t v = uint32_t(i / 4);
    std::memcpy(&b[i], &v, 4);
  }
  return b;
}

Bytes gStream;
int Collect(const void* block, int length) {
  const auto* p = static_cast<const uint8_t*>(block);
  gStream.insert(gStream.end(), p, p + length);
  return 0;
}

Bytes KelpPack(const Bytes& in) {
  gStream.clear();
  gStream.reserve(in.size() + in.size() / 8 + 64);
  KelpCompressData(in.data(), int(in.size()), &Collect);
  return gStream;
}

Bytes ZlibPack(const Bytes& in) {
  uLongf n = compressBound(uLong(in.size()));
  Bytes out(n);
  if (compress2(out.data(), &n, in.data(), uLong(in.size()), 9) != Z_OK) std::abort();
  out.resize(n);
  return out;
}

Bytes XzPack(const Bytes& in) {
  Bytes out(lzma_stream_buffer_bound(in.size()));
  size_t pos = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(), out.data(), &pos, out.size()) !=
      LZMA_OK)
    std::abort();
  out.resize(pos);
  return out;
}

void KelpUnpack(const Bytes& packed, Bytes& out) {
  if (KelpDeCompressBounded(packed.data(), int(packed.size()), out.data(), int(out.size())) != int(out.size()))
    std::abort();
}

void ZlibUnpack(const Bytes& packed, Bytes& out) {
  uLongf n = uLongf(out.size());
  if (uncompress(out.data(), &n, packed.data(), uLong(packed.size())) != Z_OK) std::abort();
}

void XzUnpack(const Bytes& packed, Bytes& out) {
  uint64_t memlimit = UINT64_MAX;
  size_t inPos = 0, outPos = 0;
  if (lzma_stream_buffer_decode(&memlimit, 0, nullptr, packed.data(), &inPos, packed.size(), out.data(), &outPos,
                                out.size()) != LZMA_OK)
    std::abort();
}

struct Codec {
  const char* name;
  Bytes (*pack)(const Bytes&);
  void (*unpack)(const Bytes&, Bytes&);
};

const Codec kCodecs[] = {
    {"kelp", KelpPack, KelpUnpack},
    {"zlib9", ZlibPack, ZlibUnpack},
    {"xz6", XzPack, XzUnpack},
};

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> gInputs;

// Container files the "open" rows read, in a folder of this run removed at the end.
fs::path gFolder;

void OpenRow(const std::string& name, const fs::path& file, uint32_t extraSize) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  benchmark::RegisterBenchmark(("open/" + name).c_str(),
                               [file, extraSize](benchmark::State& st) {
                                 std::vector<uint8_t> body;
                                 for (auto _ : st) {
                                   core::CCompressedFile container(file.string(), 0, extraSize);
                                   if (!container.IsCompressed()) std::abort();
                                   container.Read(body);
                                   benchmark::DoNotOptimize(body.data());
                                 }
                                 st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(body.size()));
                                 st.counters["size"] = double(body.size());
                               })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3);
}

void RegisterOpen(const Bytes& mixed) {
  gFolder = fs::temp_directory_path() / ("kelp_bench_" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(gFolder, ec);
  const fs::path packed = gFolder / "mixed.bin";
  core::CCompressedFile(packed.string(), 0, 0).Write(mixed);
  // A desktop file keeps a one-byte extra block after its body.
  OpenRow("counter8051.TKD", fs::path(TARLIN_SOURCE_DIR) / "examples" / "counter8051.TKD", 1);
  OpenRow("mixed", packed, 0);
}

void Register() {
  const char* text = std::getenv("KELP_BENCH_TEXT");
  const char* bins = std::getenv("KELP_BENCH_BINARIES");
  const char* libs = std::getenv("KELP_BENCH_LIBRARIES");
  const std::string src = TARLIN_SOURCE_DIR;
  std::string textList = text ? text : src + "/README.md:" + src + "/compress:" + src + "/core:" + src + "/platform";
  gInputs.push_back({"text", Gather(textList, 64u << 20, IsText)});
  gInputs.push_back({"binaries", Gather(bins ? bins : "/usr/bin", 4u << 20, AnyFile)});
  gInputs.push_back({"libraries", Gather(libs ? libs : "/usr/lib/x86_64-linux-gnu:/usr/lib64:/usr/lib", 8u << 20,
                                         IsSharedLibrary)});
  Bytes mixed;
  for (const Input& in : gInputs) mixed.insert(mixed.end(), in.data.begin(), in.data.end());
  RegisterOpen(mixed);
  gInputs.push_back({"mixed", std::move(mixed)});
  gInputs.push_back({"pattern5", PatternEveryFive(2u << 20)});
  gInputs.push_back({"random", Random(2u << 20)});
  gInputs.push_back({"zeros", Bytes(4u << 20, 0)});
  gInputs.push_back({"counters", Counters(2u << 20)});

  for (const Input& in : gInputs) {
    if (in.data.empty()) continue;
    for (const Codec& c : kCodecs) {
      const Bytes* data = &in.data;
      auto packed = std::make_shared<Bytes>(c.pack(in.data));
      const double ratio = double(packed->size()) / double(data->size());
      const double packedBytes = double(packed->size());
      benchmark::RegisterBenchmark((in.name + "/" + c.name + "/pack").c_str(),
                                   [data, c, ratio, packedBytes](benchmark::State& st) {
                                     for (auto _ : st) benchmark::DoNotOptimize(c.pack(*data));
                                     st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data->size()));
                                     st.counters["ratio"] = ratio;
                                     st.counters["packed"] = packedBytes;
                                     st.counters["size"] = double(data->size());
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
      benchmark::RegisterBenchmark((in.name + "/" + c.name + "/unpack").c_str(),
                                   [data, c, packed, ratio](benchmark::State& st) {
                                     Bytes out(data->size());
                                     for (auto _ : st) {
                                       c.unpack(*packed, out);
                                       benchmark::DoNotOptimize(out.data());
                                     }
                                     if (out != *data) st.SkipWithError("round trip differs");
                                     st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data->size()));
                                     st.counters["ratio"] = ratio;
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  }
}

// Bytes per second by run name (the function's name), noted as the runs are reported.
std::map<std::string, double> gRates;

double Rate(const std::string& name) {
  const auto it = gRates.find(name);
  return it == gRates.end() ? 0 : it->second;
}

}  // namespace

// Prints, after the runs, kelp's speed in each direction against zlib's on the same input
// (above 1: kelp is faster), from the bytes per second of the runs (the mean row when
// repeated).
int main(int argc, char** argv) {
  const int result = pbench::RunWithSummary(
      argc, argv,
      [](const pbench::Run& r) {
        const auto it = r.counters.find("bytes_per_second");
        if (it != r.counters.end()) gRates[r.run_name.function_name] = it->second;
      },
      [] {
        for (const Input& in : gInputs) {
          for (const char* way : {"unpack", "pack"}) {
            const double kelp = Rate(in.name + "/kelp/" + way), zlib = Rate(in.name + "/zlib9/" + way);
            if (kelp > 0 && zlib > 0)
              std::printf("%-9s %-6s kelp %7.1f MB/s, zlib -9 %7.1f MB/s: %.2f x zlib\n", in.name.c_str(), way,
                          kelp / 1e6, zlib / 1e6, kelp / zlib);
          }
        }
      },
      Register);
  std::error_code ec;
  if (!gFolder.empty()) fs::remove_all(gFolder, ec);
  return result;
}
