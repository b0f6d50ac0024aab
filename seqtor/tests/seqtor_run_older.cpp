/*
 * Compiles the shared runner with SEQTOR_OLDER_BUILD, defined before the include.
 */
#define SEQTOR_OLDER_BUILD
#include "seqtor/tests/seqtor_build_runner.h"

namespace seqtor::test {
CBuildOutcome RunOlderBuild(const CBuildRow& row) { return RunOneInstruction(row); }
}  // namespace seqtor::test
