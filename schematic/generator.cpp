/*
 * Looks up a plug-in's exports by name and readies a document for them; Prepare calls one export
 * untested, so a Load that returned true must come first.
 */
#include "schematic/generator.h"

#include <filesystem>

namespace schematic {

namespace fs = std::filesystem;

bool CGeneratorPlugin::Load(const std::string& path, std::string& error) {
  if (!lib_.Open(path)) {
    error = lib_.Error();
    return false;
  }
  creator_ = lib_.Proc<Export>("Seqtor_Creator");
  generate_ = lib_.Proc<Export>("GenerateScheme");
  editor_ = lib_.Proc<Export>("Seqtor_Editor");
  result_ = lib_.Proc<uint32_t (*)()>("LastGenerationResult");
  language_ = lib_.Proc<uint32_t (*)(const char*)>("Seqtor_SetLanguage");
  // The other three exports may stay null; the wrappers in the header test them before the call.
  if (!creator_ || !generate_) {
    error = path + " has no scheme generator";
    return false;
  }
  return true;
}

void CGeneratorPlugin::Prepare(CSchDocument& doc, const std::string& source) {
  fs::path src = fs::absolute(source);
  doc.projectPath = src.parent_path().string() + "/";
  creator_(&doc);
  CSchCorpus& top = doc.Top();
  // A parameter the plug-in has already described is kept and gets just a new value.
  if (!top.Parameter("File,src")) {
    ICorpusParameter* p = nullptr;
    top.AddParameter(&p);
    p->SetName("File,src");
    p->SetType(6);
    p->Release();
  }
  top.Parameter("File,src")->value = src.filename().string();
}

std::string CGeneratorPlugin::DefaultPath() {
  const std::string folder = ProgramFolder();
  return (folder.empty() ? std::string(".") : folder) + "/Devices/Seqtor.so";
}

}  // namespace schematic
