/*
 * Runs the converters for the tests and reads their results back. ConvertOmf and ConvertAvr work
 * in process through RunConverter, which turns a conversion error into a failed CRun, while Exec
 * starts a program as a child process. CEsi loads the written file and looks records up in its
 * sections, and HexBytes builds a byte map that can be compared directly with CEsi::CodeBytes.
 */
#include "convert/tests/convert_fixture.h"

#include <cstring>
#include <fstream>

#include "convert/avrobjconverter.h"
#include "convert/omfconverter.h"
#include "tools/dev/testsupport/childprocess.h"

namespace convtest {

CEsi::CEsi(const std::string& path) {
  File = esi::CreateFileObject(true);
  // A failed load does not throw; it only leaves Loaded() false, which a test asserts before it
  // looks at records.
  Ok = File && File->LoadFromFile(path.c_str());
}

CEsi::~CEsi() {
  if (File) File->Release();
}

const esi::CSegmentGroupInfo* CEsi::Memory(const std::string& name) const {
  for (const esi::CSegmentGroupInfo* g : All<esi::CSegmentGroupInfo>(esi::kSegmentGroupInfo))
    if (g->ResourceName && name == g->ResourceName) return g;
  // ADD_FAILURE marks the test as failed but does not leave the function, so a pointer must still
  // be returned; the static empty record stays valid after the return.
  ADD_FAILURE() << "no memory " << name;
  static const esi::CSegmentGroupInfo none{};
  return &none;
}

std::map<std::uint32_t, std::uint8_t> CEsi::CodeBytes(unsigned unitBytes) const {
  std::map<std::uint32_t, std::uint8_t> out;
  const esi::CSegmentInfo& code = Code();
  for (std::uint32_t i = 0; i < code.SectionCount; ++i) {
    const esi::CSectionInfo& s = code.Sections[i];
    // Start and Size are in units, Data in bytes, so both are scaled: a section of 2 words at 10
    // fills keys 20 to 23. Where sections overlap, the later one overwrites the earlier.
    for (std::uint32_t k = 0; k < s.Size * unitBytes; ++k) out[s.Start * unitBytes + k] = s.Data[k];
  }
  return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CEsi::Lines() const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const esi::CSegmentInfo& code = Code();
  for (std::uint32_t i = 0; i < code.LineCount; ++i) out.emplace_back(code.Lines[i].Address, code.Lines[i].Line);
  return out;
}

// The first record of that name wins; a missing name gives nullptr without failing the test,
// unlike Memory().
const esi::CValueInfo* CEsi::Value(const std::string& name) const {
  for (const esi::CValueInfo* v : All<esi::CValueInfo>(esi::kValueInfo))
    if (v->Name && name == v->Name) return v;
  return nullptr;
}

const esi::CDependenceInfo* CEsi::Root() const {
  // The root record is the one no other record lists.
  const auto all = All<esi::CDependenceInfo>(esi::kDependenceInfo);
  for (const esi::CDependenceInfo* d : all) {
    bool child = false;
    // Children points into the same array that All() walks, so comparing addresses tells whether d
    // is listed: if record 0 has Children at record 1 and a Count of 2, records 1 and 2 are
    // children and record 0 is the root.
    for (const esi::CDependenceInfo* p : all)
      if (p->Children && d >= p->Children && d < p->Children + p->Count) child = true;
    if (!child) return d;
  }
  return nullptr;
}

namespace {

template <class Converter, class Run>
CRun RunConverter(const std::string& dir, int translator, bool dump, Run run) {
  // The stream is declared outside the try block, so it outlives the converter writing to it and
  // the handler can add the error text after what was already printed. Only CConvertError is
  // handled here; any other exception goes on to the test.
  CRun r;
  r.EsiPath = dir + "/out.esi";
  std::ostringstream out;
  try {
    Converter c(esi::CreateFileObject(true), out);
    c.Translator = translator;
    c.Dump = dump;
    run(c, r.EsiPath);
    r.Ok = true;
  } catch (const conv::CConvertError& e) {
    out << e.what() << "\n";
  }
  r.Output = out.str();
  return r;
}

}  // namespace

CRun ConvertOmf(const Bytes& image, const std::string& dir, int translator, bool dump) {
  return RunConverter<conv::COmfConverter>(dir, translator, dump, [&](conv::COmfConverter& c, const std::string& out) {
    c.ConvertImage(image.data(), image.size(), "in.omf", out);
  });
}

CRun ConvertAvr(const Bytes& image, const std::string& dir, int translator) {
  return RunConverter<conv::CAvrObjConverter>(dir, translator, false,
                                              [&](conv::CAvrObjConverter& c, const std::string& out) {
                                                // This path goes through Convert(), which reads a
                                                // file, so the image is first written into the
                                                // test's folder; ConvertOmf passes its image from
                                                // memory.
                                                const std::string in = dir + "/in.obj";
                                                esitest::WriteFile(in, image);
                                                c.Convert(in, out);
                                              });
}

CExec Exec(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildOptions options;
  options.Folder = dir;
  const testsupport::ChildResult child = testsupport::RunChild(argv, options);
  CExec r;
  r.Output = child.Out;
  r.Code = child.ExitStatus();
  return r;
}

bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

std::string Dist(const std::string& name) { return std::string(TARLIN_DIST_DIR) + "/" + name; }

std::map<std::uint32_t, std::uint8_t> HexBytes(const std::string& hexPath, const std::string& dir) {
  std::map<std::uint32_t, std::uint8_t> out;
  // "-vmem 8" asks for words of 8 bits, so each "@" address counts bytes.
  const CExec r = Exec("srec_cat", {hexPath, "-intel", "-o", "-", "-vmem", "8"}, dir);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a map.
  EXPECT_EQ(r.Code, 0) << r.Output;
  std::istringstream s(r.Output);
  std::string tok;
  std::uint32_t address = 0;
  while (s >> tok) {
    if (tok.rfind("/*", 0) == 0) {  // a comment up to its end
      while (tok.find("*/") == std::string::npos && s >> tok) {}
      continue;
    }
    // An "@" token sets the address and each following token is one byte at the next address:
    // "@00000080 00 00 08 95" fills 0x80 to 0x83.
    if (tok[0] == '@')
      address = std::uint32_t(std::stoul(tok.substr(1), nullptr, 16));
    else
      out[address++] = std::uint8_t(std::stoul(tok, nullptr, 16));
  }
  return out;
}

}  // namespace convtest
