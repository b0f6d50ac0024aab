// The Seqtor automaton as a block of a schematic editor's scheme: the editor creates it through
// Seqtor_Init and clocks it; the model takes its input variables from the block's contacts, executes
// one instruction on each falling edge of "CLK" and drives the contacts of its output variables.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/export.h"
#include "seqtor/modelapi.h"
#include "seqtor/seqimages.h"
#include "seqtor/seqmodel.h"

namespace seqtor {

// Declared here by hand because no header carries it, so this line must keep the same signature as
// the definition in the disassembler's source.
const char* DisassembleWords(const uint32_t* words, uint32_t* count);

namespace {

constexpr uint32_t CodeBytes = 65536;  // the part of the code memory the images fill

// Ties one program variable to one contact. address and size count data cells, and each cell holds
// one bit of the variable.
struct CPinVar {
  uint32_t address = 0, size = 0;
  const char* text = nullptr;  // the editor's value text, updated in place
  intptr_t contact = 0;
};

// The editor's calls come in through IModel, while the interpreter reports back through the two
// private bases. model_ exists only when there is a host, so methods that need the interpreter
// test it first, and the constant answers and disassembly work without it.
class TSeqtorModel final : public IModel, private CSeqHost, private CSeqAccess {
 public:
  TSeqtorModel(IModelHost* host, int32_t mode) : host_(mode == 3 ? nullptr : host) {
    self_ = this;
    proc_.owner = this;
    if (!host_) return;
    enabled_ = 1;
    model_ = std::make_unique<CSeqModel>();
    model_->SetHost(this);
    model_->SetAccess(this);
    // Sizes are in bits: 0x80000 at width 8 gives 65536 data bytes, and 0x200000 at width 32 gives
    // 65536 code words. An out pointer may stay null, which is why every later use of a memory is
    // tested. The memories must exist before Load, which fills them.
    host_->CreateMemory("Data", 0x80000, 0, 8, 2819, &data_);
    host_->CreateMemory("Code", 0x200000, 0, 32, 4867, &code_);
    if (code_) code_->SetPointerName("PC");
    host_->CreateMemory("PC Memory", 32, 0, 32, 3843, &pcMemory_);
    host_->CreateMemory("%Info memory", 0x80000, 0, 8, 3331, &info_);
    if (pcMemory_) pcMemory_->AddRegister("PC", 0, 32, 0, 32, 0, &pc_);
    Load();
  }

  // Gives the address of a member, so the cell is valid only while the model lives.
  IModel* const* Cell() const { return &self_; }

  // ---- IUnknown ----
  HRESULT QueryInterface(const GUID* iid, void** out) override {
    // Only the processor face is answered. On refusal *out is left untouched, so a caller must
    // check the result before using it.
    if (!iid || !out || !(*iid == IID_ProcessorModel)) return E_NOINTERFACE;
    *out = static_cast<IProcessorModel*>(&proc_);
    AddRef();
    return S_OK;
  }
  unsigned AddRef() override { return ++refs_; }
  // The count starts at 0, not 1. A Release without any AddRef therefore deletes the model at
  // once, and testing for 0 first keeps the count from wrapping round.
  unsigned Release() override {
    if (refs_ == 0 || --refs_ == 0) {
      delete this;
      return 0;
    }
    return refs_;
  }

  // ---- IModel ----
  int32_t ModelKind() override { return 1; }
  int32_t Enabled() override { return enabled_; }
  int32_t InterfaceVersion() override { return 20; }
  int32_t Options() override { return 0; }
  int32_t Init() override;
  void Clock() override;
  int64_t TimeLimit() override { return -1; }
  void Reserved8() override {}
  void Reserved9() override {}
  void Reserved10() override {}
  int32_t Disassemble(const uint32_t* code, char** buffer) override {
    uint32_t count = 1;
    const char* line = DisassembleWords(code, &count);
    if (buffer) *buffer = const_cast<char*>(line);
    return int32_t(count);
  }
  // For example, a word of 0x8000 has bits 14-15 equal to 2 and gives 3; a null word gives 1.
  int32_t OperandCount(const uint32_t* word) override { return word ? int32_t((*word >> 14) & 3) + 1 : 1; }
  int32_t MaxLineLength() override { return 128; }
  int32_t TakeStepped() override {
    if (!stepped_) return 0;
    stepped_ = 0;
    return 1;
  }
  int32_t CodeWidth() override { return 32; }
  void Reserved16() override {}
  void Reserved17() override {}
  int32_t Reserved18() override { return 0; }
  void Reserved19() override {}
  void Reserved20() override {}
  void Reserved21(intptr_t) override {}
  int32_t Reserved22(intptr_t) override { return 0; }
  void Reserved23(intptr_t) override {}
  uint32_t InstructionCount() override { return model_ ? uint32_t(model_->InstructionCount()) : 0; }
  int32_t SetCookie(uint32_t cookie) override {
    cookie_ = cookie;
    return 0;
  }
  int32_t SetStepCallback(IStepCallback* callback) override {
    callback_ = callback;
    return 0;
  }
  int32_t ForgetLastKind() override {
    if (model_) model_->SetLastKind(cpu::KindRunEntry);
    return 0;
  }

 private:
  // The processor face: its IUnknown operations are the object's own.
  struct CProcessorFace final : IProcessorModel {
    TSeqtorModel* owner = nullptr;
    // Forwarding the IUnknown operations makes both faces share one reference count, so a
    // reference held on either keeps the whole model alive.
    HRESULT QueryInterface(const GUID* iid, void** out) override { return owner->QueryInterface(iid, out); }
    unsigned AddRef() override { return owner->AddRef(); }
    unsigned Release() override { return owner->Release(); }
    int32_t SetCookie(uint32_t cookie) override { return owner->SetCookie(cookie); }
    int32_t SetStepCallback(IStepCallback* callback) override { return owner->SetStepCallback(callback); }
    int32_t ForgetLastKind() override { return owner->ForgetLastKind(); }
  };

  // Private, so the object can end only through Release.
  ~TSeqtorModel() = default;

  // ---- what the interpreter tells this face ----
  // Errors of the program are not reported in this face: a bad operand just becomes empty.
  void SendText(const char*) override {}
  void ThreadMessage(const char*) override {}
  // The read notice counts in bits and the write notice in bytes, with one byte per cell: reading
  // 4 cells at cell 10 is reported as offset 80, count 32.
  void OperandRead(uint32_t cell, uint32_t size) override {
    if (data_) data_->BeforeRead(cell * 8, size * 8, model_->Data() + cell);
  }
  void OperandWritten(uint32_t cell, uint32_t size) override {
    if (data_) data_->Write(cell, size, model_->Data() + cell);
  }

  void WritePc() {
    uint32_t ip = uint32_t(model_->Ip());
    if (pc_) pc_->Write(0, 4, &ip);
  }
  // The interpreter and its thread 0 each hold an instruction pointer; both are set so that they
  // cannot disagree at the next step.
  void SetIp(int32_t ip) {
    model_->SetIp(ip);
    model_->Threads()[0].ip = ip;
  }

  // The program images beside the source named by the block's "File,src" parameter.
  void Load() {
    const char* value = nullptr;
    int32_t found = 0;
    host_->GetParameterValue("File,src", &value, &found);
    if (!found) return;
    const char* folder = host_->GetProjectPath();
    // The two parts are joined without adding a separator, so the folder must already end in one
    // where it is needed.
    std::string path = std::string(folder ? folder : "") + (value ? value : "");
    if (path.size() > 255) path.resize(255);
    std::vector<uint8_t> buffer(SeqImageBytes);
    // The variable list goes only into the editor's info memory here; Init reads it back from
    // there and parses it.
    if (ReadHexFile(path, ".inf", buffer.data()) && info_) info_->Write(0, SeqImageBytes, buffer.data());
    if (model_->LoadProgram(path)) {
      if (code_) code_->Write(0, CodeBytes, model_->Code());
      if (data_) data_->Write(0, SeqDataCells, model_->Data());
    }
  }

  bool Connect(const SVar& v, std::vector<CPinVar>& table) {
    intptr_t contact = host_->FindContact(v.name.c_str());
    if (!contact) {
      // Reported to the editor instead of thrown across the boundary; the block stays disabled.
      host_->ReportError(4, ("can't find contact " + v.name).c_str());
      return false;
    }
    table.push_back({v.address, v.size, host_->GetContactValue(contact), contact});
    return true;
  }

  // With size 4 and text "1000", bit 3 looks at character 0 and reads 1, while bit 0 looks at
  // character 3 and reads 0. Characters beyond the text's length read as 0.
  static uint8_t BitOf(const char* text, size_t length, uint32_t size, uint32_t bit) {
    // Character j stands for bit size - 1 - j; "U" and everything but "1" read as 0.
    size_t j = size_t(size - 1 - bit);
    return j < length && text[j] == '1' ? 1 : 0;
  }

  void ReadInputs() {
    std::vector<uint8_t>& bits = scratch_;
    for (auto* table : {&inputs_, &bidirectional_})
      for (CPinVar& v : *table) {
        if (uint64_t(v.address) + v.size > SeqDataCells) continue;
        // The scan is bounded by the variable's size, and a null text counts as length 0, so BitOf
        // never touches it.
        size_t length = v.text ? strnlen(v.text, v.size) : 0;
        bits.assign(v.size, 0);
        for (uint32_t b = 0; b < v.size; b++) bits[b] = BitOf(v.text, length, v.size, b);
        // Unchanged inputs are skipped, so the editor's data memory is told only of real changes.
        if (model_->CompareData(v.address, bits.data(), v.size)) continue;
        model_->WriteData(v.address, bits.data(), v.size);
        if (data_) data_->Write(v.address, v.size, model_->Data() + v.address);
      }
  }

  // The inverse of BitOf: the lowest cell becomes the last character, so cells 1, 0, 0, 0 give
  // "0001".
  std::string TextOf(uint32_t address, uint32_t size) const {
    std::string t(size, '0');
    const uint8_t* d = model_->Data();
    for (uint32_t b = 0; b < size; b++)
      if (uint64_t(address) + b < SeqDataCells && d[address + b]) t[size - 1 - b] = '1';
    return t;
  }

  void WriteOutputs() {
    for (CPinVar& v : outputs_) {
      std::string t = TextOf(v.address, v.size);
      // Looking one character past the size makes a longer contact text count as different, even
      // when its beginning matches.
      if (!v.text || t != std::string(v.text, strnlen(v.text, v.size + 1)))
        host_->SetContactValue(v.contact, t.c_str());
    }
  }

  // A write into a bidirectional variable drives its contact: the written bits with their values,
  // every other bit released to "1".
  void DriveBidirectional(uint32_t cell, uint32_t size) {
    for (CPinVar& v : bidirectional_) {
      // The variable is chosen by the first written cell alone, and the search ends at the first
      // one that contains it.
      if (cell < v.address || uint64_t(cell) >= uint64_t(v.address) + v.size) continue;
      std::string t = TextOf(v.address, v.size);
      for (uint32_t b = 0; b < v.size; b++) {
        // For a variable of 8 cells at 100, writing 1 and 0 into cells 102 and 103 gives
        // "11110111": only bit 3 is driven low, and the unwritten bits stay at "1".
        uint32_t c = v.address + b;
        if (c < cell || uint64_t(c) >= uint64_t(cell) + size) t[v.size - 1 - b] = '1';
      }
      host_->SetContactValue(v.contact, t.c_str());
      return;
    }
  }

  IModelHost* host_ = nullptr;
  uint8_t enabled_ = 0, stepped_ = 0;
  // The clock level last accepted by Clock; a step needs it to be '1' when the contact shows '0'.
  char lastClk_ = 0;
  IModelMemory *code_ = nullptr, *data_ = nullptr, *pcMemory_ = nullptr, *info_ = nullptr, *pc_ = nullptr;
  uint32_t refs_ = 0;
  std::unique_ptr<CSeqModel> model_;
  IModel* self_ = nullptr;
  CProcessorFace proc_;
  CSeqInfo layout_;
  std::vector<CPinVar> inputs_, outputs_, bidirectional_;
  const char* clkText_ = nullptr;
  const char* resetText_ = nullptr;
  uint32_t cookie_ = 0;
  IStepCallback* callback_ = nullptr;
  std::vector<uint8_t> scratch_;
};

// Can be called again: the layout and pin tables are rebuilt from scratch each time. Every failure
// returns 0, and those found after the reset also clear enabled_, which makes Clock do nothing.
int32_t TSeqtorModel::Init() {
  if (!model_) return 0;
  model_->Reset();
  model_->Reset();
  std::vector<uint8_t> buffer(SeqImageBytes, 0);
  if (info_) info_->ReadAll(buffer.data());
  layout_ = CSeqInfo{};
  ParseInfo(buffer.data(), buffer.size(), layout_);  // a list cut short keeps what was read
  inputs_.clear(), outputs_.clear(), bidirectional_.clear();
  enabled_ = 1;

  intptr_t clk = host_->FindContact("CLK");
  if (!clk) {
    enabled_ = 0;
    host_->ReportError(4, "CLK");
    return 0;
  }
  intptr_t reset = host_->FindContact("Reset");
  resetText_ = reset ? host_->GetContactValue(reset) : nullptr;
  clkText_ = host_->GetContactValue(clk);
  // Starting from the present level means that a clock already low at start causes no step until
  // it has risen and fallen.
  lastClk_ = clkText_ ? clkText_[0] : 0;
  WritePc();

  if (data_) {
    data_->ReadAll(buffer.data());
    // The editor may hold any byte value in a cell, but a cell is one bit, so every nonzero byte
    // becomes 1 before the interpreter gets it.
    for (auto& b : buffer) b = b ? 1 : 0;
    model_->WriteData(0, buffer.data(), SeqDataCells);
  }
  if (code_) {
    std::vector<uint32_t> words(SeqCodeWords, 0);
    code_->ReadAll(words.data());
    model_->WriteCode(0, words.data(), SeqCodeWords);
  }

  for (const SVar& v : layout_.vars) {
    // A variable reaching past the last data cell (a size word of 2^32 - 1, say) could not be shown
    // on its contact: its text alone would need gigabytes on every clock.
    if (uint64_t(v.address) + v.size > SeqDataCells) {
      host_->ReportError(4, ("variable " + v.name + " lies outside the data memory").c_str());
      enabled_ = 0;
      return 0;
    }
    // A variable goes into one table only, with inputs tested before outputs and outputs before
    // bidirectional ones. One in none of the three needs no contact, but still counts in the
    // result.
    std::vector<CPinVar>* table = layout_.in.Holds(v.address)    ? &inputs_
                                  : layout_.out.Holds(v.address) ? &outputs_
                                  : layout_.bi.Holds(v.address)  ? &bidirectional_
                                                                 : nullptr;
    if (table && !Connect(v, *table)) {
      enabled_ = 0;
      return 0;
    }
  }
  return int32_t(layout_.vars.size());
}

void TSeqtorModel::Clock() {
  if (!model_ || !enabled_ || !clkText_) return;
  // Reset works by level and comes before the clock: while it is "1", every call puts the program
  // back to 0 and nothing is executed.
  if (resetText_ && resetText_[0] == '1') {
    SetIp(0);
    WritePc();
    return;
  }
  char now = clkText_[0];
  // From low, only a clean '1' arms the edge, so "0", "U", "1", "0" still gives one step. From
  // high, a "U" is stored below and disarms it: "1", "U", "0" gives none.
  if (lastClk_ == '0') {
    if (now == '1') lastClk_ = '1';
    return;
  }
  if (lastClk_ == '1' && now == '0') {
    // On refusal lastClk_ stays '1', so the next call that still finds the clock low asks again.
    if (callback_ && callback_->BeforeStep(cookie_, model_->LastKind()) == 1) {
      model_->SetLastKind(cpu::KindRunEntry);
      return;  // the edge stays armed
    }
    // Inputs are sampled before the step so that the instruction sees the contacts as they stand
    // at this edge. The PC register is read next, because the editor may have changed it since the
    // last step.
    ReadInputs();
    if (pc_ && pc_->GetData()) SetIp(int32_t(*pc_->GetData()));
    CSeqStepResult r = model_->Step();
    model_->Threads()[0].ip = model_->Ip();
    // A size of 0 means there is no written operand to drive. Bidirectional contacts change only
    // on such a write, whereas outputs are compared after every step.
    if (r.size && layout_.bi.Holds(r.lastWritten)) DriveBidirectional(r.lastWritten, r.size);
    WriteOutputs();
    stepped_ = 1;
    WritePc();
  }
  lastClk_ = now;
}

}  // namespace
}  // namespace seqtor

// A null host gives the same limited model as mode 3. The new model carries no reference yet, so
// the caller takes one with AddRef if it wants to hold it.
TARLIN_EXTERN_C seqtor::IModel* const* Seqtor_Init(seqtor::IModelHost* const* host, int32_t mode) {
  return platform::GuardExport(static_cast<seqtor::IModel* const*>(nullptr), [&] {
    auto* model = new seqtor::TSeqtorModel(host ? *host : nullptr, mode);
    return model->Cell();
  });
}
