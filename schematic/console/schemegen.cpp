// schemegen: builds the scheme of a translated Seqtor program with the Seqtor plug-in's scheme
// generator, as the schematic editor does, and writes the scheme file and a structural Verilog netlist.
//   schemegen [--plugin <Seqtor.so>] <program source> [<scheme file> [<netlist file>]]
// The images of the program (".hex", ".dat", ".inf") lie beside its source. The scheme file defaults
// to the source with the extension ".tsc", the netlist to ".v". Exit code 0 on success, 1 on a
// failure (the generator reported an error, or the scheme has nets that nothing drives: then no
// netlist is written), 2 on a usage error, an output that would replace an input of the run
// (the source, its images, the plug-in) or two outputs that are one file. A failure deletes
// nothing: a file standing at the netlist's name was not made by this run.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runfiles.h"
#include "schematic/generator.h"
#include "schematic/netlist.h"
#include "schematic/scheme.h"
#include "schematic/schemefile.h"


namespace {

namespace fs = std::filesystem;

int Usage() {
  std::fprintf(stderr, "usage: schemegen [--plugin <Seqtor.so>] <program source> [<scheme file> [<netlist file>]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin, source, schemePath, netlistPath;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--plugin") {
      if (++i >= argc) return Usage();
      plugin = argv[i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = a;
    } else if (schemePath.empty()) {
      schemePath = a;
    } else if (netlistPath.empty()) {
      netlistPath = a;
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();
  if (plugin.empty()) plugin = schematic::CGeneratorPlugin::DefaultPath();
  fs::path src = fs::absolute(source);
  if (schemePath.empty()) schemePath = fs::path(src).replace_extension(".tsc").string();
  if (netlistPath.empty()) netlistPath = fs::path(src).replace_extension(".v").string();

  // The outputs are written last and renamed into place; neither may replace what the run reads.
  // The generator reads the program's images beside its source.
  const auto image = [&](const char* ext) { return fs::path(src).replace_extension(ext).string(); };
  const std::vector<std::string> inputs = {src.string(), image(".hex"), image(".dat"), image(".inf"), plugin};
  for (const std::string* output : {&schemePath, &netlistPath})
    if (const std::string* input = ReplacedInput(*output, inputs)) {
      std::fprintf(stderr, "schemegen: the output %s would replace the input %s\n", output->c_str(), input->c_str());
      return 2;
    }
  if (IsSameFile(schemePath, netlistPath)) {
    std::fprintf(stderr, "schemegen: the scheme file and the netlist are one file: %s\n", schemePath.c_str());
    return 2;
  }

  // The generator shows its progress window and message boxes; nobody watches them here.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  schematic::CGeneratorPlugin generator;
  std::string error;
  if (!generator.Load(plugin, error)) {
    std::fprintf(stderr, "schemegen: %s\n", error.c_str());
    return 1;
  }
  schematic::CSchDocument doc;
  generator.Prepare(doc, src.string());
  const bool built = generator.Generate(doc);
  schematic::CSchCorpus& top = doc.Top();
  if (doc.OutstandingReferences() != 0)
    std::fprintf(stderr, "schemegen: warning: the generator kept %u references\n", doc.OutstandingReferences());
  // A netlist standing from an earlier run stays: the exit status tells that this run wrote none.
  auto noNetlist = [] { return 1; };
  if (top.scheme->corpora.empty()) {
    std::fprintf(stderr, "schemegen: no scheme was built for %s\n", src.string().c_str());
    return noNetlist();
  }

  if (!schematic::SaveScheme(doc, schemePath, error)) {
    std::fprintf(stderr, "schemegen: %s\n", error.c_str());
    return noNetlist();
  }
  if (!built) {
    std::fprintf(stderr,
                 "schemegen: the generator failed; %s holds the scheme as far as it was built, no netlist written\n",
                 schemePath.c_str());
    return noNetlist();
  }
  schematic::CNetlist netlist = schematic::WriteVerilog(doc);
  for (auto& w : netlist.warnings) std::fprintf(stderr, "schemegen: warning: %s\n", w.c_str());
  if (!netlist.errors.empty()) {
    // An undriven net is a fault of the generated scheme, not something to paper over in the netlist.
    for (auto& e : netlist.errors) std::fprintf(stderr, "schemegen: error: %s\n", e.c_str());
    std::fprintf(stderr, "schemegen: the scheme is incomplete; no netlist written\n");
    return noNetlist();
  }
  if (!WriteReplacingFile(netlistPath, netlist.text)) {
    std::fprintf(stderr, "schemegen: cannot write %s\n", netlistPath.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", schemePath.c_str(), netlistPath.c_str());
  return 0;
}
