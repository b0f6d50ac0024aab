/*
 * Runs a row through the shared runner without defining SEQTOR_OLDER_BUILD.
 */
#include "seqtor/tests/seqtor_build_runner.h"

namespace seqtor::test {
CBuildOutcome RunCurrentBuild(const CBuildRow& row) { return RunOneInstruction(row); }
}  // namespace seqtor::test
