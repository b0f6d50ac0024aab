// libFuzzer target: arbitrary bytes as a grammar blob (must be refused or run safely) and as
// a source parsed with the toy grammar by an engine-like line preprocessor.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analyser/grammar_compiler.h"
#include "analyser/grammar_tables.h"
#include "analyser/omnilex.h"

// The lowest bit of the first input byte picks one of two runs. When it is set, the rest of the
// input goes straight to GrammarTables::Load; otherwise the rest is written to a file and parsed
// with the compiled toy grammar, with Engine as the callback object and also the place where the
// analyser pointer is kept.
extern "C" bool CreateOmnilexInstance(IOmnilexInstance** out);

namespace {

struct Engine : COmnilexExternalImplementation {
  IOmnilexAnalyzer* an = nullptr;
  bool PreprocessLine(COmnilexToken* t) override {
    if (t->type == -1) return true;
    if (t->type == 16) {  // an include of the source itself, to exercise the depth limit
      COmnilexToken* s = an->NextToken();
      (void)s;
      an->GetSource()->Open(path.c_str());
      return false;
    }
    COmnilexToken* x = t;
    // The cap of 1000 ends the loop even when neither type 4 nor -1 turns up.
    for (int n = 0; n < 1000 && x->type != 4 && x->type != -1; ++n) {
      an->PushBack(x);
      x = an->NextToken();
    }
    // An end of source met in mid-line is turned into type 4, so the pushed-back line still ends
    // with that type.
    if (x->type == -1) x->type = 4;
    an->PushBack(x);
    return false;
  }
  std::string path;
};

std::string Blob() {
  // The static is initialised on the first call, so the grammar is compiled once per process and
  // later inputs reuse the bytes.
  static std::string blob = [] {
    auto r = omnilex::CompileGrammarFile(TARLIN_SOURCE_DIR "/analyser/tests/toy.grm");
    return std::string(r.blob.begin(), r.blob.end());
  }();
  return blob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    omnilex::GrammarTables t;
    t.Load(data + 1, size - 1, nullptr);
    return 0;
  }
  // The process id in the names keeps fuzzing processes that run side by side from overwriting
  // each other's files.
  std::string dir = "/tmp/analyser_fuzz_" + std::to_string(getpid());
  std::string blobPath = dir + ".arr", srcPath = dir + ".asm";
  if (FILE* f = std::fopen(blobPath.c_str(), "wb")) {
    std::string b = Blob();
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(srcPath.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  auto* e = new Engine();
  e->path = srcPath;
  IOmnilexInstance* inst = nullptr;
  CreateOmnilexInstance(&inst);
  inst->GetAnalyzerInterface(e, &e->an);
  inst->Release();
  e->an->LoadGrammarFile(blobPath.c_str());
  if (e->an->GetSource()->Open(srcPath.c_str())) e->an->ParseWithDefines(nullptr, nullptr, "D\n1\n");
  e->an->Release();
  e->Release();
  return 0;
}
