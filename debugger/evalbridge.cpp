// The expression evaluator bridge and the callbacks it hands the evaluator.
#include "debugger/evalbridge.h"

#include <algorithm>
#include <cstring>

#include "core/dllsupport.h"
#include "core/paths.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "devicehost/manager.h"
#include "eval/expression.h"
#include "platform/modules.h"
#include "plugin/unknown.h"

using core::GetDynamicLib;
using core::IsFileExists;

namespace {

// Evaluates expression text by loading a library on first use and giving it callbacks into one
// processor. The entry point found there is kept here for the whole program, while each evaluation
// or watch list obtains its own factory through BindFactory. The callbacks look names up and read
// or write values through the processor and, when it has one, its companion's loader. Handlers
// must be set before an expression is calculated and taken away again before they are destroyed.
CreateExpressionFactoryProc Factory = nullptr;

// The evaluator lies beside the program that hosts the processor.
HRESULT BindFactory(CProcessor* processor, IExpressionFactory** factory) {
  // The processor matters only for the first binding, where its manager supplies the path; once
  // bound, a null processor passes too. A failed attempt leaves the pointer null, so the next call
  // tries again.
  if (!Factory) {
    if (!processor || !processor->GetManager()) return E_FAIL;
    const std::string path = processor->GetManager()->App().ExePath + "/" + kEvalFolder + "/" + kEvalLibrary;
    if (!IsFileExists(path)) return E_FAIL;
    void* handle = GetDynamicLib(path);
    if (!handle) return E_FAIL;
    Factory = reinterpret_cast<CreateExpressionFactoryProc>(LibrarySymbol(handle, kCreateExpressionFactoryName));
    if (!Factory) return E_FAIL;
  }
  return Factory(factory);
}

// Lives on the stack of one evaluation, or in a watch list's evaluator.
class CExpressionHandlers final : public CUnknown<IExpressionHandlers> {
 public:
  // The cast gives null for a companion of another class, and then the loader steps below are
  // skipped and only the processor's own values are found.
  CExpressionHandlers(CProcessor* processor, const dbg::CAreaInfo* scope)
      : FProcessor(processor),
        FScope(scope),
        FCompanion(processor ? dynamic_cast<CProcessorCompanion*>(processor->GetCompanion()) : nullptr) {}
  void SetScope(const dbg::CAreaInfo* scope) { FScope = scope; }

  dbg::CValueInfo* GetValueInfo(const char* name) override {
    if (!name || !FProcessor) return nullptr;
    dbg::CValueInfo* v = nullptr;
    // The scope is asked first, so a variable of the program hides a label or a processor resource
    // of the same name.
    if (FScope && FCompanion) v = FCompanion->Loader.GetValueInfo(name, FScope);
    // A label of the program stands for its address; a processor's resource comes last.
    if (!v && FCompanion) v = FCompanion->Loader.GetLabelInfo(name);
    return v ? v : FProcessor->GetValueInfo(name);
  }
  bool ReadValue(dbg::CValueInfo* value, char* data) override {
    if (!Resolve(value)) return false;
    return FProcessor->ReadValue(value, data);
  }
  bool WriteValue(dbg::CValueInfo* value, const char* data) override {
    if (!Resolve(value)) return false;
    return FProcessor->WriteValue(value, data);
  }
  // Elements from the value's first one while they are not the terminator, the buffer
  // has room, and the resource has elements.
  int ReadString(dbg::CValueInfo* value, char* buffer, int size, char terminator) override {
    // These early exits return 0 and leave the buffer untouched, without even a terminator.
    if (!buffer || size <= 0 || !Resolve(value)) return 0;
    const auto* r = static_cast<const dev::CResourceData*>(value->Resource);
    const std::uint32_t width = value->Width ? value->Width : 8;
    if (width > 32) return 0;
    // The bits below are only ever OR-ed in, so the buffer has to start as zeros.
    std::memset(buffer, 0, std::size_t(size));
    const std::uint64_t limit = std::uint64_t(r->BaseIndex) + r->Count;
    // One byte is kept back for the terminator: a size of 10 leaves 72 bits, which is nine 8-bit
    // elements or six of 12 bits.
    const std::uint64_t room = std::uint64_t(size - 1) * 8;
    std::uint64_t bits = 0;
    for (std::uint64_t e = value->First; e < limit && bits + width <= room; ++e) {
      // The copy keeps the resource and the other fields of the value, but describes one whole
      // element.
      dbg::CValueInfo element = *value;
      element.First = std::uint32_t(e);
      element.Count = 1;
      element.FirstBit = 0;
      element.TotalBits = width;
      element.ValueBytes = (width + 7) / 8;
      element.Bytes = element.ValueBytes;
      std::uint32_t x = 0;
      if (!FProcessor->ReadValue(&element, &x)) break;
      // For elements wider than 8 bits the whole element must equal the terminator, so 0x0100 does
      // not end a string whose terminator is 0.
      if (static_cast<std::int8_t>(x) == terminator && (width <= 8 || x == std::uint32_t(std::uint8_t(terminator))))
        break;
      // Elements are packed without gaps, lowest bit first: the 12-bit elements 0xABC and 0x123
      // become the bytes BC 3A 12.
      for (std::uint32_t b = 0; b < width; ++b)
        if ((x >> b) & 1) buffer[(bits + b) / 8] = char(buffer[(bits + b) / 8] | (1 << ((bits + b) % 8)));
      bits += width;
    }
    // A partly filled last byte counts as a whole one; the terminator written after it is not
    // counted.
    const int length = int((bits + 7) / 8);
    buffer[length] = terminator;
    return length;
  }

 private:
  // Values without a resource are passed to the loader first; without a loader the access fails.
  bool Resolve(dbg::CValueInfo* value) {
    if (!value || !FProcessor) return false;
    if (value->Resource) return true;
    return FCompanion && FCompanion->Loader.ResolveSource(value);
  }
  CProcessor* FProcessor;
  const dbg::CAreaInfo* FScope;
  CProcessorCompanion* FCompanion;
};

}  // namespace

std::string CalcExpression(const std::string& text, bool binary, CProcessor* processor, const dbg::CAreaInfo* scope,
                           bool* error) {
  if (error) *error = false;
  IExpressionFactory* factory = nullptr;
  if (BindFactory(processor, &factory) != S_OK || !factory) return {};
  // A null scope is allowed: the lookup then begins with the labels.
  CExpressionHandlers handlers(processor, scope);
  factory->SetHandlers(&handlers);
  factory->SetLineBreak("\n");
  factory->SetBinary(binary);
  IExpressionResult* result = nullptr;
  std::string answer;
  if (factory->Calculate(text.c_str(), text.c_str(), &result) == S_OK && result) {
    result->Prepare();
    const char* prefix = result->GetPrefix();
    const char* value = result->GetValue();
    // A prefix is separated from the value by a carriage return, so the prefix "A" and the value
    // "5" give "A\r5".
    if (prefix && *prefix) {
      answer = prefix;
      answer += '\r';
    }
    answer += value ? value : "";
    // Only the beginning of the value is compared, since the error text follows the mark.
    if (error && value) *error = std::strncmp(value, kEvalErrorMark, sizeof kEvalErrorMark - 1) == 0;
    result->Release();
  }
  // The handlers are a local object, so the factory must let go of them before this function
  // returns.
  factory->SetHandlers(nullptr);
  factory->Release();
  return answer;
}

// Only the entry point is forgotten; a watch evaluator keeps the factory it already holds.
void UnbindExpressionEvaluator() { Factory = nullptr; }

struct CWatchEvaluator::CState {
  explicit CState(CProcessor* processor) : Handlers(processor, nullptr) {}
  CExpressionHandlers Handlers;  // embedded: the evaluator's AddRef and Release never free it
  IExpressionFactory* Factory = nullptr;
};

CWatchEvaluator::CWatchEvaluator(CProcessor* processor) : F(std::make_unique<CState>(processor)) {
  // When binding fails the object still exists: SetScope then merely stores the scope and Evaluate
  // returns null.
  if (BindFactory(processor, &F->Factory) != S_OK) F->Factory = nullptr;
  if (!F->Factory) return;
  F->Factory->SetHandlers(&F->Handlers);
  F->Factory->SetBinary(false);
}

CWatchEvaluator::~CWatchEvaluator() {
  if (!F->Factory) return;
  // The handlers are destroyed with F after this body, so they are detached while the factory is
  // still held.
  F->Factory->SetHandlers(nullptr);
  F->Factory->Release();
}

void CWatchEvaluator::SetScope(const dbg::CAreaInfo* scope) {
  // The scope is stored before the refresh, so that lookups made during it already use the new
  // one.
  F->Handlers.SetScope(scope);
  if (F->Factory) F->Factory->Refresh();
}

IExpressionResult* CWatchEvaluator::Evaluate(const std::string& text) {
  IExpressionResult* result = nullptr;
  if (!F->Factory || F->Factory->Calculate(text.c_str(), text.c_str(), &result) != S_OK) return nullptr;
  return result;
}
