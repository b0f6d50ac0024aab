#pragma once
// Small helpers of the Seqtor tests: a host that records what the model tells it and a program builder.
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace seqtor::test {

struct CRecordingHost : CSeqHost, cpu::IBeforeExecute {
  std::vector<std::string> texts, boxes;
  std::vector<uint32_t> kinds;
  int stopAfter = -1;  // answer stop once this many instructions were allowed
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned) override {
    kinds.push_back(kind);
    return stopAfter >= 0 && int(kinds.size()) > stopAfter;
  }
  void SendText(const char* t) override { texts.emplace_back(t); }
  void ThreadMessage(const char* t) override { boxes.emplace_back(t); }
};

inline uint32_t Word(uint32_t opcode, uint32_t n, uint32_t flags = 0) { return opcode | n << SeqCountShift | flags; }

// Builds code words from a flat list.
struct CProgram {
  std::vector<uint32_t> words;
  CProgram& operator()(std::initializer_list<uint32_t> w) {
    words.insert(words.end(), w);
    return *this;
  }
  void LoadInto(CSeqModel& m, uint32_t at = 0) const { m.WriteCode(at, words.data(), uint32_t(words.size())); }
};

inline void SetBits(CSeqModel& m, uint32_t cell, uint32_t size, uint64_t v) {
  for (uint32_t i = 0; i < size; i++) m.Data()[cell + i] = i < 64 ? uint8_t((v >> i) & 1) : 0;
}
inline uint64_t Bits(CSeqModel& m, uint32_t cell, uint32_t size) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < size && i < 64; i++) v |= uint64_t(m.Data()[cell + i]) << i;
  return v;
}

}  // namespace seqtor::test
