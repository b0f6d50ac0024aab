#pragma once
// A row of the table that runs one instruction on both builds of the model, and what it left.
#include <cstdint>
#include <string>
#include <vector>

namespace seqtor::test {

struct CBuildOutcome {
  uint64_t value = 0;  // the observed cells
  uint32_t cf = 0;
  std::string text;  // the last program error sent, or ""
  bool stop = false;
};

struct CBuildRow {
  struct CInit {
    uint32_t cell, size;
    uint64_t value;
  };
  std::vector<uint32_t> code;  // one instruction at word 0
  std::vector<CInit> init;
  uint32_t cf = 0;
  uint32_t cell = 0, size = 0;  // cells observed afterwards
};

CBuildOutcome RunCurrentBuild(const CBuildRow& row);
CBuildOutcome RunOlderBuild(const CBuildRow& row);

}  // namespace seqtor::test
