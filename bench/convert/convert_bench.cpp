// Converting an OMF-51 file of 64 KB of code and 100 000 line records: absconv against
// srec_cat reading the same file, both as child processes in one run, and the conversion
// in process. The ratio srec_cat/absconv is printed at the end: above 1 means absconv is
// faster; the absconv row itself must stay under a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/process_bench.h"
#include "bench/common/report_bench.h"
#include "convert/omfconverter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 100000;

void Record(std::vector<std::uint8_t>& out, std::uint8_t type, const std::vector<std::uint8_t>& content) {
  const std::size_t n = content.size() + 1;
  out.push_back(type);
  out.push_back(std::uint8_t(n));
  out.push_back(std::uint8_t(n >> 8));
  out.insert(out.end(), content.begin(), content.end());
  std::uint8_t sum = std::uint8_t(type + n + (n >> 8));
  for (std::uint8_t b : content) sum = std::uint8_t(sum + b);
  out.push_back(std::uint8_t(-sum));
}

// A module with one procedure: code in 1 KB records, line items in records of 10 000.
struct CInput {
  fs::path Dir;
  std::vector<std::uint8_t> Image;
  CInput() {
    char tmpl[] = "/tmp/convert_bench_XXXXXX";
    Dir = mkdtemp(tmpl);
    Record(Image, 0x02, {3, 'B', 'I', 'G', 0xFD, 0});
    Record(Image, 0x10, {0, 3, 'B', 'I', 'G'});
    Record(Image, 0x10, {2, 4, 'M', 'A', 'I', 'N'});
    for (unsigned block = 0; block < 64; ++block) {
      std::vector<std::uint8_t> c{0, 0, std::uint8_t(block * 4)};
      for (unsigned i = 0; i < 1024; ++i) c.push_back(std::uint8_t(i * 13 + block));
      Record(Image, 0x06, c);
    }
    for (int first = 0; first < kLines; first += 10000) {
      std::vector<std::uint8_t> c{3};
      for (int i = first; i < first + 10000; ++i) {
        const unsigned address = unsigned(i) * 7 % 65536, line = unsigned(i) % 60000 + 1;
        c.insert(c.end(),
                 {0, std::uint8_t(address), std::uint8_t(address >> 8), std::uint8_t(line), std::uint8_t(line >> 8)});
      }
      Record(Image, 0x12, c);
    }
    Record(Image, 0x10, {5, 4, 'M', 'A', 'I', 'N'});
    Record(Image, 0x10, {3, 3, 'B', 'I', 'G'});
    Record(Image, 0x04, {3, 'B', 'I', 'G', 0, 0, 0, 0});
    std::ofstream(Dir / "big.omf", std::ios::binary)
        .write(reinterpret_cast<const char*>(Image.data()), std::streamsize(Image.size()));
  }
  ~CInput() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

CInput& Input() {
  static CInput input;
  return input;
}

// Runs a program in the folder with its output discarded; true on exit status 0.
bool Spawn(const std::vector<std::string>& args, const fs::path& dir) { return pbench::RunQuiet(args, dir); }

double g_absconv = 0, g_srec = 0;

void BM_Absconv(benchmark::State& state) {
  const std::string program = std::string(TARLIN_DIST_DIR) + "/absconv";
  for (auto _ : state)
    if (!Spawn({program, "big.omf", "big.esi"}, Input().Dir)) state.SkipWithError("absconv failed");
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SrecCatReadsTheSameFile(benchmark::State& state) {
  if (!pbench::HaveTool("srec_cat")) {
    state.SkipWithError("srec_cat is not installed");
    return;
  }
  for (auto _ : state)
    if (!Spawn({"srec_cat", "big.omf", "-aomf", "-o", "big.bin", "-binary"}, Input().Dir))
      state.SkipWithError("srec_cat failed");
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ConvertInProcess(benchmark::State& state) {
  const std::string out = (Input().Dir / "inprocess.esi").string();
  for (auto _ : state) {
    std::ostringstream messages;
    conv::COmfConverter c(esi::CreateFileObject(true), messages);
    c.ConvertImage(Input().Image.data(), Input().Image.size(), "big.omf", out);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_Absconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrecCatReadsTheSameFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

// Notes the mean times of the two programs and prints their ratio after the runs.
int main(int argc, char** argv) {
  return pbench::RunWithSummary(
      argc, argv,
      [](const pbench::Run& r) {
        const std::string name = r.benchmark_name();
        if (name.find("BM_Absconv") == 0) g_absconv = r.GetAdjustedRealTime();
        if (name.find("BM_SrecCat") == 0) g_srec = r.GetAdjustedRealTime();
      },
      [] {
        if (g_absconv > 0 && g_srec > 0)
          std::printf("srec_cat / absconv time ratio: %.2f (above 1: absconv is faster)\n", g_srec / g_absconv);
      });
}
