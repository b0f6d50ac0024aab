// asmLumcpu: assembles one Lumcpu source into an Intel HEX image, an ESI file for the
// debugger and the message file the environment reads back.
//   asmLumcpu input.lumcpu [output.hex]
#include <iostream>
#include <string>
#include <vector>

#include "asmlumcpu/lumasm.h"
#include "objfile/esi.h"
#include "platform/modules.h"
#include "platform/runfiles.h"
#include "toolmsg/tool_message.h"
#include "tools/common/driver_files.h"

namespace {

// A failure of the outputs, reported like a fault of the source but without a position.
struct COutputError {
  std::string Text;
};

// Writes the ESI file: the code as one block of the code memory with its line records.
void WriteEsi(const std::string& esiName, const std::string& source, const lumasm::CProgram& program) {
  // Kept loaded until the program ends: the file object's code lives in it.
  static CSharedLibrary library(ProgramFolder() + "/" + esi::kLibraryName);
  if (!library.IsOpen()) throw COutputError{std::string("Error loading ") + esi::kLibraryName};
  auto entry = library.Proc<GetESIFileInterfaceProc>(esi::kGetESIFileInterfaceName);
  if (!entry) throw COutputError{std::string("Error '") + esi::kGetESIFileInterfaceName + "'"};
  IESIFile* file = nullptr;
  entry(&file);
  if (!file) throw COutputError{"Error creating " + esiName};

  // Every record stays here until the file is saved: the library reads them only then.
  esi::CFormatInfo format{esi::kFormatVersion};
  esi::CDependenceInfo sourceDep{source.c_str(), 0, nullptr};
  esi::CDependenceInfo root{esiName.c_str(), 1, &sourceDep};
  esi::CAreaInfo area{0, nullptr, source.c_str(), nullptr};
  std::vector<esi::CLineInfo> lines(program.Lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = esi::CLineInfo{};
    lines[i].Address = program.Lines[i].Address;
    lines[i].Line = program.Lines[i].Line;
    lines[i].Area = &area;
  }
  std::vector<std::uint8_t> bytes(program.Code);
  esi::CSingleCodeBlock code(bytes, lines, 255);

  file->Init(0);
  file->SetLog("esi.log");
  file->GetSection(esi::kFormatInfo)->Add(&format, 1);
  file->GetSection(esi::kDependenceInfo)->Add(&root, 1);
  file->GetSection(esi::kAreaInfo)->Add(&area, 1);
  if (!bytes.empty()) file->GetSection(esi::kData)->Add(bytes.data(), static_cast<int>(bytes.size()));
  file->GetSection(esi::kSegmentGroupInfo)->Add(&code.Group, 1);
  const bool saved = file->SaveToFile(esiName.c_str(), true, false);
  file->Release();
  if (!saved) throw COutputError{"Error writing " + esiName};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string source = argc > 1 ? argv[1] : "";
  // The outputs take the file's own name without its extension, in the source's folder.
  const std::string errName = toolmsg::MessageFileName(source);
  const std::string base = errName.substr(0, errName.size() - 4);
  if (argc != 2 && argc != 3) {
    // The command line is wrong: what would be the message file may be anything, the source
    // itself among them, so nothing is written.
    std::cout << "Wrong number of parameters!\n./asmLumcpu input.lumcpu [output.hex]\n";
    return -1;
  }
  const std::string hexName = argc == 3 ? argv[2] : base + ".hex";
  const std::string esiName = base + ".esi";
  // An output that is the source, or two outputs that are one file, would lose the source or
  // a result: nothing is written then, not even the message file.
  const std::string outputs[3] = {errName, hexName, esiName};
  for (int i = 0; i < 3; ++i)
    for (int k = i + 1; k <= 3; ++k)
      if (IsSameFile(outputs[i], k == 3 ? source : outputs[k])) {
        std::cout << "The output " << outputs[i] << " would overwrite " << (k == 3 ? "the source" : outputs[k]) << "\n";
        return -1;
      }
  // Every output is written whole under a new name and renamed into place: a link or a FIFO
  // standing at its name is replaced, never written through or waited on. The message file
  // is written on success too, empty; after a failure the HEX file is empty, so that no
  // earlier image passes for this run's.
  std::string messages;
  bool hexWritten = false;
  struct COutputs {
    const std::string &ErrName, &Messages, &HexName;
    const bool& HexWritten;
    ~COutputs() {
      if (!HexWritten) WriteReplacingFile(HexName, "");
      WriteReplacingFile(ErrName, Messages);
    }
  } written{errName, messages, hexName, hexWritten};

  auto fail = [&](std::int32_t line, std::int32_t column, const std::string& text) {
    toolmsg::AppendRecord(messages, line, column, toolmsg::kKindError, text);
    return 1;
  };

  // Only a regular file is read: a FIFO would hold the open, a device never end.
  std::string text;
  if (!ReadRegularFile(source, text)) return fail(0, 0, "Cannot open " + source);

  lumasm::CProgram program;
  try {
    program = lumasm::Assemble(text);
  } catch (const lumasm::CParseError& e) {
    return fail(e.Line, e.Column, e.Text);
  }
  // A HEX file named on the command line is the text form of the image, its records
  // ending in CR LF; the default one ends them in a line feed alone.
  const std::string image = lumasm::HexImage(program.Code, argc == 3 ? "\r\n" : "\n");
  hexWritten = WriteReplacingFile(hexName, image);
  if (!hexWritten) return fail(0, 0, "Error writing " + hexName);
  try {
    WriteEsi(esiName, source, program);
  } catch (const COutputError& e) {
    std::cout << e.Text;
    return fail(0, 0, e.Text);
  }
  return 0;
}
