// schemegen: builds the scheme of a translated Seqtor program with the Seqtor plug-in's scheme
// generator, as the schematic editor does, and writes the scheme file and a structural Verilog netlist.
//   schemegen [--plugin <Seqtor.so>] <program source> [<scheme file> [<netlist file>]]
// The images of the program (".hex", ".dat", ".inf") lie beside its source. The scheme file defaults
// to the source with the extension ".tsc", the netlist to ".v". Exit code 0 on success, 1 on a
// failure, 2 on a usage error.
#include <dlfcn.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "schematic/netlist.h"
#include "schematic/scheme.h"
#include "schematic/schemefile.h"

namespace {

namespace fs = std::filesystem;
using Export = void (*)(schematic::IDesigner*);

int Usage() {
  std::fprintf(stderr, "usage: schemegen [--plugin <Seqtor.so>] <program source> [<scheme file> [<netlist file>]]\n");
  return 2;
}

std::string ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    f.flush();
    if(!f) {
      error = "cannot write " + tmp;
      std::remove(tmp.c_str());
      return false;
    }
  }
  if(std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin, source, schemePath, netlistPath;
  for(int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if(a == "--plugin") {
      if(++i >= argc)
        return Usage();
      plugin = argv[i];
    } else if(!a.empty() && a[0] == '-') {
      return Usage();
    } else if(source.empty()) {
      source = a;
    } else if(schemePath.empty()) {
      schemePath = a;
    } else if(netlistPath.empty()) {
      netlistPath = a;
    } else {
      return Usage();
    }
  }
  if(source.empty())
    return Usage();
  if(plugin.empty())
    plugin = ProgramFolder() + "/Devices/Seqtor.so";
  fs::path src = fs::absolute(source);
  if(schemePath.empty())
    schemePath = fs::path(src).replace_extension(".tsc").string();
  if(netlistPath.empty())
    netlistPath = fs::path(src).replace_extension(".v").string();

  // The generator shows its progress window and message boxes; nobody watches them here.
  if(!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  void* lib = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if(!lib) {
    std::fprintf(stderr, "schemegen: %s\n", dlerror());
    return 1;
  }
  auto creator = reinterpret_cast<Export>(dlsym(lib, "Seqtor_Creator"));
  auto generate = reinterpret_cast<Export>(dlsym(lib, "GenerateScheme"));
  if(!creator || !generate) {
    std::fprintf(stderr, "schemegen: %s has no scheme generator\n", plugin.c_str());
    return 1;
  }

  schematic::CSchDocument doc;
  doc.projectPath = src.parent_path().string() + "/";
  creator(&doc);
  // The generator finds the program by the corpus's "File,src" value, relative to the project folder.
  schematic::CSchCorpus& top = doc.Top();
  schematic::CSchParameter* file = top.Parameter("File,src");
  if(!file) {
    schematic::ICorpusParameter* p = nullptr;
    top.AddParameter(&p);
    p->SetName("File,src");
    p->SetType(6);
    p->Release();
    file = top.Parameter("File,src");
  }
  file->value = src.filename().string();
  generate(&doc);
  if(doc.OutstandingReferences() != 0)
    std::fprintf(stderr, "schemegen: warning: the generator kept %u references\n", doc.OutstandingReferences());
  if(top.scheme->corpora.empty()) {
    std::fprintf(stderr, "schemegen: no scheme was built for %s\n", src.string().c_str());
    return 1;
  }

  std::string error;
  if(!schematic::SaveScheme(doc, schemePath, error)) {
    std::fprintf(stderr, "schemegen: %s\n", error.c_str());
    return 1;
  }
  schematic::CNetlist netlist = schematic::WriteVerilog(doc);
  for(auto& w : netlist.warnings)
    std::fprintf(stderr, "schemegen: warning: %s\n", w.c_str());
  if(!WriteFile(netlistPath, netlist.text, error)) {
    std::fprintf(stderr, "schemegen: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", schemePath.c_str(), netlistPath.c_str());
  return 0;
}
