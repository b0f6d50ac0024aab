// Instructions per second of the Seqtor interpreter on a loop of data operations over
// 64-, 256- and 1024-bit operands (ADD, XOR, SHL by 3, JNZ back).
#include <benchmark/benchmark.h>

#include <memory>

#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

namespace {

using namespace seqtor;

// Stops the run after a number of instructions, as the environment's hook does.
struct CStopAfter final : CSeqHost, cpu::IBeforeExecute {
  uint64_t left = 0;
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return left-- == 0; }
  void SendText(const char*) override {}
  void ThreadMessage(const char*) override {}
};

void Interpreter(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0));
  auto m = std::make_unique<CSeqModel>();
  const uint32_t a = 16, b = a + w, c = b + w;
  auto op = [](uint32_t opcode, uint32_t n) { return opcode | n << SeqCountShift; };
  uint32_t program[] = {op(opAdd, 3), a, w, b, w, c, w,  //
                        op(opXor, 2), c, w, a, w,        //
                        op(opShl, 3), a, w, 3, b, w,     //
                        op(opJmp, 1), 0};
  m->WriteCode(0, program, sizeof program / 4);
  for (uint32_t i = 0; i < w; i++) m->Data()[a + i] = uint8_t(i % 3 == 0), m->Data()[b + i] = uint8_t(i % 5 == 1);
  CStopAfter host;
  cpu::IBeforeExecute* hook = &host;
  m->SetHost(&host);
  m->SetHookCell(&hook);
  const uint64_t batch = 100000;
  uint64_t total = 0;
  for (auto _ : state) {
    host.left = batch;
    m->BeginRun();
    m->Run();
    total += batch;
  }
  benchmark::DoNotOptimize(m->Data()[c]);
  state.counters["instr/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(Interpreter)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
