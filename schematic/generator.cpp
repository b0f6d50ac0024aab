#include "schematic/generator.h"

#include <dlfcn.h>

#include <filesystem>

namespace schematic {

namespace fs = std::filesystem;

CGeneratorPlugin::~CGeneratorPlugin() {
  if (lib_) dlclose(lib_);
}

bool CGeneratorPlugin::Load(const std::string& path, std::string& error) {
  lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    const char* why = dlerror();
    error = why ? why : path + ": cannot be loaded";
    return false;
  }
  creator_ = reinterpret_cast<Export>(dlsym(lib_, "Seqtor_Creator"));
  generate_ = reinterpret_cast<Export>(dlsym(lib_, "GenerateScheme"));
  editor_ = reinterpret_cast<Export>(dlsym(lib_, "Seqtor_Editor"));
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
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::path(".") : self.parent_path()).string() + "/Devices/Seqtor.so";
}

}  // namespace schematic
