#pragma once
// One instruction on a fresh model of the build the including file was compiled for: the two
// runner files include this once each, with and without SEQTOR_OLDER_BUILD.
#include "seqtor/seqmodel.h"
#include "seqtor/tests/seqtor_builds.h"

#include <memory>

namespace seqtor::test {
namespace {

// Local helpers rather than the shared test ones, whose classes take the model of one build only.
struct CTextHost final : CSeqHost {
  std::string last;
  void SendText(const char* t) override { last = t; }
  void ThreadMessage(const char*) override {}
};

CBuildOutcome RunOneInstruction(const CBuildRow& row) {
  auto m = std::make_unique<CSeqModel>();
  CTextHost host;
  m->SetHost(&host);
  for (const CBuildRow::CInit& in : row.init)
    for (uint32_t i = 0; i < in.size; i++) m->Data()[in.cell + i] = uint8_t((in.value >> i) & 1);
  m->Data()[0] = uint8_t(row.cf);
  m->WriteCode(0, row.code.data(), uint32_t(row.code.size()));
  m->Reset();
  m->Step();
  CBuildOutcome out;
  for (uint32_t i = 0; i < row.size; i++) out.value |= uint64_t(m->Data()[row.cell + i]) << i;
  out.cf = m->Data()[0];
  out.text = host.last;
  out.stop = m->StopRequested();
  return out;
}

}  // namespace
}  // namespace seqtor::test
