// The post-link step of AsmSeqtor: the linked program becomes the three images the Seqtor
// processor loads (code ".hex", data ".dat", info ".inf"), and the info memory is added to
// the linked file.
#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "asm/engine/assemble_api.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"
#include "asm/output/output_module.h"
#include "objfile/esi.h"
#include "platform/export.h"

namespace {

using namespace Tolm;

// Reads a linked program and turns it into loadable images plus a table that names its variables
// and threads. BuildInfo scans the value and area records and returns a byte image; RunPostLink
// writes that image and the linked segment groups as Intel HEX, then stores the same bytes back
// under the linked file's name. PostLink is the exported entry, which turns exceptions into
// messages and a false result. The thread markers and area names read here must stay the same as
// those the assembler writes.
constexpr std::uint32_t kSegmentSymbol = 0x4, kThreadLabel = 0x40, kArrayKind = 14;
constexpr std::size_t kInfoLimit = 65536;  // the info memory's addresses 0..FFFFh

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct CThread {
  std::uint32_t start = 0, end = 0;
};

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(std::uint8_t(v >> (8 * i)));
}
void PutName(std::vector<std::uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

template <class T>
const T* Records(IESIFile* file, int section, int& count) {
  // A missing section gives a null pointer and a count of zero, so callers test the pointer before
  // they loop. The cast is unchecked: T has to be the record type that the section number stands
  // for.
  IESISection* s = file->GetSection(section);
  count = s ? s->GetCount() : 0;
  return s ? static_cast<const T*>(s->GetData()) : nullptr;
}

std::vector<std::uint8_t> BuildInfo(IESIFile* file) {
  static const char* const kHead[] = {"#REGS", "#IN", "#OUT", "#BI", "%CONST", "#ARR"};
  std::uint32_t head[6][2] = {};
  std::map<std::string, CThread, CaseLess> threads;
  int count = 0;
  const esi::CValueInfo* values = Records<esi::CValueInfo>(file, esi::kValueInfo, count);
  for (int i = 0; values && i < count; i++) {
    const esi::CValueInfo& v = values[i];
    if (!v.Name) continue;
    if (v.Flags & kSegmentSymbol)
      for (int h = 0; h < 6; h++)
        if (std::strcmp(v.Name, kHead[h]) == 0) head[h][0] = v.First, head[h][1] = v.Count;
    if ((v.Flags & kThreadLabel) && v.Extra) {
      if (v.Extra->Word0 == 1) {
        threads[v.Name].start = v.First;
      } else if (v.Extra->Word0 == 2) {
        std::string name = v.Name;
        // ThreadEnd names its label after the thread with "$end" added, so cutting at '$' brings
        // "t1$end" back to the entry "t1" that the start label filled. The two labels may come in
        // either order.
        threads[name.substr(0, name.find('$'))].end = v.First;
      }
    }
  }
  // Data variables of every scope, in name order (the first of equal names kept).
  std::map<std::string, const esi::CValueInfo*, CaseLess> scalars, arrays;
  const esi::CAreaInfo* areas = Records<esi::CAreaInfo>(file, esi::kAreaInfo, count);
  for (int a = 0; areas && a < count; a++)
    for (std::uint32_t i = 0; i < areas[a].ValueCount && areas[a].Values; i++) {
      const esi::CValueInfo* v = areas[a].Values[i];
      // Area symbols and symbols of another memory drop out here, which leaves the named data
      // variables. The resource name has to match the one given to DATA in SetUpSeqtorMemories.
      if (!v || !v->Name || (v->Flags & kSegmentSymbol) || !v->ResourceName ||
          std::strcmp(v->ResourceName, "%DefaultDataMemory") != 0)
        continue;
      bool array = v->TypeInfo && v->TypeInfo->Kind == kArrayKind;
      (array ? arrays : scalars).emplace(v->Name, v);
    }

  std::vector<std::uint8_t> info;
  // Six pairs of start and length take 6 * 8 = 48 bytes, so the scalar table begins at byte 48. An
  // area without a symbol keeps zeros.
  for (const auto& pair : head) PutWord(info, pair[0]), PutWord(info, pair[1]);
  for (const auto& [name, v] : scalars) {
    PutName(info, name);
    PutWord(info, v->First);
    PutWord(info, v->Count);
  }
  // An empty name closes the table; with no entries the table is this one zero byte.
  info.push_back(0);
  for (const auto& [name, v] : arrays) {
    const esi::CComplexTypeInfo* complex = v->TypeInfo->Complex;
    PutName(info, name);
    PutWord(info, v->First);
    PutWord(info, complex ? complex->Count : 0);
    PutWord(info, complex && complex->Element ? complex->Element->Size : 0);
  }
  info.push_back(0);
  for (const auto& [name, t] : threads) {
    PutName(info, name);
    PutWord(info, t.start);
    PutWord(info, t.end);
  }
  info.push_back(0);
  if (info.size() > kInfoLimit) throw CStrException("The info image does not fit the info memory (64 KB)");
  return info;
}

bool RunPostLink(const char* name, const char* folder) {
  CEsiLibrary library;
  CString base = folder && *folder ? CString(folder) : GetPathDir(CString(name));
  library.Load(MakePathBeside(base, CString(esi::kLibraryName)));
  CEsiFileHolder linked(library);
  linked.Load(CString(name));
  IESIFile* file = linked.File();
  // Built before DeleteOldFiles, so a program whose info does not fit throws while the earlier
  // images are still there.
  std::vector<std::uint8_t> info = BuildInfo(file);

  COutputModule output(name);
  output.Map() = {{"CODE", "hex"}, {"DATA", "dat"}, {"#INFO", "inf"}};
  output.DeleteOldFiles();
  // These records point at one another and at info's bytes, so info must stay alive and unresized
  // until the hex output and the Add calls below are done.
  esi::CSectionInfo section{0, 0, info.data(), std::uint32_t(info.size()), 0, nullptr};
  esi::CSegmentInfo segment{"#INFO", 0, 0, nullptr, 0, nullptr, 1, &section};
  esi::CSegmentGroupInfo group{"#INFO", "%Info memory", 8, 0, 0, 0, 0xFFFF, 1, &segment};
  WriteIntelHex(output, group);
  int count = 0;
  const esi::CSegmentGroupInfo* groups = Records<esi::CSegmentGroupInfo>(file, esi::kSegmentGroupInfo, count);
  for (int g = 0; groups && g < count; g++) WriteIntelHex(output, groups[g]);

  IESIFile* out = file->Duplicate();
  if (!out) throw CStrException(CString("Error saving ") + name);
  out->GetSection(esi::kSegmentGroupInfo)->Add(&group, 1);
  out->GetSection(esi::kData)->Add(info.data(), int(info.size()));
  // The result is kept so that the duplicate is released before a failed save throws.
  const bool saved = out->SaveToFile(name, false, false);
  out->Release();
  if (!saved) throw CStrException(CString("Error saving ") + name);
  return true;
}

}  // namespace

TARLIN_EXTERN_C bool PostLink(const char* name, const char* folder, const char*, ToolMessageProc proc) {
  return platform::GuardExport(false, [&] {
    try {
      return RunPostLink(name, folder);
    } catch (const CException& e) {
      if (proc) proc(-1, 0, 0, e.Text());
    } catch (const std::exception& e) {
      if (proc) proc(-1, 0, 0, e.what());
    }
    return false;
  });
}
