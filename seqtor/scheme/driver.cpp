// The commands behind the plug-in's scheme exports. Every error ends here as a box for the user:
// nothing is thrown back into the editor.
#include "seqtor/scheme/schemegen.h"

namespace seqtor::scheme {
namespace {
// EraseScheme, MakeCorpus and Creator return these; GenerateScheme returns nothing and leaves its
// outcome in GenerationFailed.
constexpr uint32_t Done = 0, Failed = 1;
}

void CGenerator::ReportError(const Seqtor_Error& error) { Ui().ShowError(error.Text()); }

void CGenerator::GenerateScheme(IDesigner* designer) {
  // Set before anything can go wrong and cleared after the last stage, so an early return or an
  // exception from a stage leaves it true.
  GenerationFailed = true;
  if (!designer) {
    Ui().ShowError("Can't get designer interface");
    return;
  }
  Ui().Begin();
  try {
    Ui().Step("Loading HEX");
    // A plain false from LoadProgram is turned into an exception here, so that this failure takes
    // the same way out as one from a later stage.
    if (!LoadProgram(designer)) throw Seqtor_Error(HexNotLoaded);
    Ui().Step("Building corpuces");
    BuildCorpora(designer);
    Ui().Step("Building OA");
    BuildOperationalPart();
    Ui().Step("Building WC");
    BuildWriteControl();
    Ui().Step("Building CA");
    BuildControlAutomaton();
    GenerationFailed = false;
  } catch (const Seqtor_Error& e) {
    ReportError(e);
  } catch (...) {
    Ui().ShowError("Unknown internal exception");
  }
  // Both handlers above swallow what they catch, so End is reached after every Begin; the return
  // for a null designer comes before Begin.
  Ui().End();
  // A stage that threw may have left op on one of the operations. It is dropped before
  // ReleaseGenerationData empties that list.
  op = nullptr;
  resultInput.Reset();
  ReleaseGenerationData();
}

Ref<ICorpus> CGenerator::DesignerCorpus(IDesigner* designer) {
  Ref<ICorpus> corpus;
  designer->GetCorpus(corpus.Out());
  // The error is shown here, so EraseScheme, MakeCorpus and Creator just test the reference and
  // return Failed without a second message.
  if (!corpus) Ui().ShowError("Can't get corpus interface");
  return corpus;
}

uint32_t CGenerator::EraseScheme(IDesigner* designer) {
  if (!designer) {
    Ui().ShowError("Can't get designer interface");
    return Failed;
  }
  Ref<ICorpus> corpus = DesignerCorpus(designer);
  if (!corpus) return Failed;
  // No program is loaded for this, so erasing works even when the image files are missing or
  // broken.
  corpus->ClearScheme();
  corpus->ClearContacts();
  corpus->Update();
  return Done;
}

uint32_t CGenerator::MakeCorpus(IDesigner* designer) {
  if (!designer) {
    Ui().ShowError("Can't get designer interface");
    return Failed;
  }
  try {
    if (!LoadProgram(designer)) {
      Ui().ShowError("Can't load hex");
      return Failed;
    }
    Ref<ICorpus> corpus = DesignerCorpus(designer);
    if (!corpus) return Failed;
    MakeCorpusOutline(corpus.Get(), false);
    corpus->Update();
    return Done;
  } catch (const Seqtor_Error& e) {
    ReportError(e);
  } catch (...) {
    Ui().ShowError("Unknown internal exception");
  }
  // Reached from both handlers, after the message has been shown.
  return Failed;
}

uint32_t CGenerator::Creator(IDesigner* designer) {
  if (!designer) {
    Ui().ShowError("Can't get designer interface");
    return Failed;
  }
  Ref<ICorpus> corpus = DesignerCorpus(designer);
  if (!corpus) return Failed;
  corpus->SetName("Seqtor model");
  corpus->SetType(4);
  // LoadProgram and ProjectIdPath look up "File,src" and "Project ID" by exactly these names, so
  // rename them in both places. A null value or command means that its setter is not called.
  struct CParam {
    const char* name;
    int type;
    const char* value;
    const char* command;
  } const params[] = {{"File,src", 6, nullptr, nullptr},
                      {"Compiler", 7, "Seqtor", nullptr},
                      {"Make Scheme", 9, nullptr, "\nGenerateScheme\n"},
                      {"Erase Scheme", 9, nullptr, "\nEraseScheme\n"},
                      {"Make Corpus", 9, nullptr, "\nMakeCorpus\n"},
                      {"Project", 10, nullptr, nullptr},
                      {"Project ID", 11, nullptr, nullptr},
                      {"CPU Type", 0, "Seqtor", nullptr}};
  uint32_t result = Done;
  for (const CParam& p : params) {
    Ref<ICorpusParameter> parameter;
    corpus->AddParameter(parameter.Out());
    if (!parameter) {
      Ui().ShowError(std::string("Can't add parameter ") + p.name);
      // One parameter that cannot be added does not stop the others: it is reported and skipped,
      // and the command as a whole then returns Failed.
      result = Failed;
      continue;
    }
    parameter->SetName(p.name);
    parameter->SetType(p.type);
    if (p.value) parameter->SetValue(p.value, 4);
    if (p.command) parameter->SetCommand(p.command);
  }
  return result;
}

// Other numbers are ignored. The commands' return codes can be dropped because the user has
// already seen the error.
void CGenerator::RunEditorCommand(int result, IDesigner* designer) {
  if (result == 101)
    GenerateScheme(designer);
  else if (result == 102)
    EraseScheme(designer);
  else if (result == 103)
    MakeCorpus(designer);
}

}  // namespace seqtor::scheme
