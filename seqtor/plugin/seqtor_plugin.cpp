// The Seqtor plug-in for the environment: one processor type, "Seqtor" ("SeqtorOld" in the older build),
// wrapping the interpreter, with its data cells, info image, code words, instruction pointer and carry
// flag as resources. The same library is the Seqtor disassembler (seqtor_da.cpp).
#include <memory>

#include "seqtor/seqmodel.h"
#include "simulators/framework/devices.h"
#include "simulators/framework/framework.h"

namespace seqtor {
namespace {

inline constexpr const char* kTypeName = SeqTypeName;

class CSeqtorProcessor final : public sim::CProcessorImp, private CSeqHost {
 public:
  explicit CSeqtorProcessor(const char* name)
      : CProcessorImp(kTypeName, name, 1.0), Model(std::make_unique<CSeqModel>()), Info(SeqImageSize) {
    Model->SetHost(this);
    Model->SetHookCell(&Data.BeforeExecute);
    Model->SetTickCounter(&Data.Tackts);
    EndGroup(&dev::CDeviceData::Bits);
    Add<sim::CBitImp>(0x20000000, "CF", 0, Model->Data());
    EndGroup(&dev::CDeviceData::Flags);
    Ip = Add<sim::CRegisterImp>(0, "IP", 32, &Model->Threads()[0].ip);
    EndGroup(&dev::CDeviceData::Registers);
    auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code", &Ip->Data, 32, SeqCodeWords, 0, Model->Code());
    Add<sim::CMemoryImp>(0, "%Info memory", nullptr, 8, SeqImageSize, 0, Info.data());
    Add<sim::CMemoryImp>(0, "Data", nullptr, 1, SeqDataCells, 0, Model->Data());
    EndGroup(&dev::CDeviceData::Memories);
    EndGroup(&dev::CDeviceData::Pins);  // no pins: the group starts at "Data"
    CodeMemory = &code->Data;
    ResetCore();
  }

  // The interpreter runs its own loop over all threads, not the framework's instruction
  // loop that honours a run window: the host drives it through the hook instead.
  HRESULT QueryData(const GUID* iid, void** data) override {
    if (iid != nullptr && (IsEqualGUID(*iid, IID_RunWindow) || IsEqualGUID(*iid, IID_RunWindowStops)))
      return E_NOINTERFACE;
    return sim::CProcessorImp::QueryData(iid, data);
  }
  HRESULT Trace() override { return Run(); }
  HRESULT Run() override {
    Model->BeginRun();
    Model->Run();
    Data.Instructions = Model->InstructionCount();
    return S_OK;
  }
  HRESULT Stop() override {
    Model->Stop();
    return S_OK;
  }
  unsigned Execute() override {
    Model->ExecuteOne();
    Data.Instructions = Model->InstructionCount();
    return 1;
  }

 protected:
  void ResetCore() override {
    ResetCoreState();
    Model->Reset();
    // Reset rebuilds the thread list: the code resource and the "IP" register follow "Main".
    CSeqThread& main = Model->Threads()[0];
    main.codeResource = CodeMemory;
    Ip->Data.ReadValue = Ip->Data.WriteValue = &main.ip;
  }
  void RunCore() override { Run(); }

 private:
  static constexpr uint32_t SeqImageSize = 65536;

  void SendText(const char* text) override {
    if (dev::ISendText* sink = Data.SendText) sink->SendText(2, text);
  }
  // The simulation runs off the window thread, where no box may be shown: the complaint
  // goes to the environment's messages like the other errors of the program.
  void ThreadMessage(const char* text) override { SendText(text); }

  std::unique_ptr<CSeqModel> Model;
  std::vector<uint8_t> Info;  // storage of "%Info memory"
  sim::CRegisterImp* Ip = nullptr;
};

sim::CProcessorImp* CreateSeqtor(const char* name) { return new CSeqtorProcessor(name); }
// Seqtor ships no help file of its own.
const sim::ProcessorInfo kInfo = {kTypeName, &CreateSeqtor, sim::ProcessorInfo::HelpIndex::None};

}  // namespace
}  // namespace seqtor

TARLIN_SIMULATOR_PLUGIN(seqtor::kInfo)
