// A stand-in for the Seqtor plug-in's scheme exports: it describes the project type as the real one
// does and "generates" the counter of the test fixture when the program named by "File,src" exists.
#include "platform/export.h"
#include "schematic/editorapi.h"
#include "schematic_fixture.h"

#include <cstdio>
#include <string>

using namespace schematic;

namespace {
void AddParameter(ICorpus* c, const char* name, int type, const char* value = nullptr) {
  ICorpusParameter* p = nullptr;
  c->AddParameter(&p);
  p->SetName(name);
  p->SetType(type);
  if (value) p->SetValue(value, 4);
  p->Release();
}
}  // namespace

TARLIN_EXTERN_C void Seqtor_Creator(IDesigner* designer) {
  ICorpus* c = nullptr;
  designer->GetCorpus(&c);
  c->SetName("Seqtor model");
  c->SetType(4);
  AddParameter(c, "File,src", 6);
  AddParameter(c, "Compiler", 7, "Seqtor");
  c->Release();
}

TARLIN_EXTERN_C void GenerateScheme(IDesigner* designer) {
  ICorpus* c = nullptr;
  designer->GetCorpus(&c);
  ICorpusParameter* p = nullptr;
  std::string path = designer->GetProjectPath();
  if (c->FindParameter("File,src", &p)) {
    path += p->GetValue();
    p->Release();
  }
  c->Release();
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    test::BuildCounter(designer);
  }
}

TARLIN_EXTERN_C void EraseScheme(IDesigner*) {}
TARLIN_EXTERN_C void MakeCorpus(IDesigner*) {}
TARLIN_EXTERN_C void Seqtor_Editor(IDesigner*) {}
