// The linker: one link context per Link call. Input object files are loaded whole and stay
// loaded until the linked file is written; the context's memories, segments and tables point
// at records inside those images and change some of their fields in place (addresses, name
// pointers, value pointers). The linked file is written by handing the same records (and a
// few the linker owns) to a new ESI file.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asm/engine/module.h"
#include "asm/engine/names.h"
#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_string.h"
#include "asm/output/output_module.h"
#include "link/link_eval.h"
#include "objfile/esi.h"
#include "toolmsg/tool_message.h"

namespace Tolm {

class CLinker;
class CLinkMemory;
class CLinkModule;
class CLinkSegment;

// A warning of the link, sent where its failure goes (the caller's message callback).
void ReportLinkWarning(const char* text);

// Value-record flags the linker reads: kFlagPublic and kFlagExternal of the assembler's
// module writer (asm/engine/module.h), and its own mark.
constexpr std::uint32_t kLinkThreadMark = 0x40;

// Resource kinds of value records.
constexpr std::uint8_t kResourceMemory = 2;
constexpr std::uint8_t kResourceRegister = 3;
constexpr std::uint8_t kResourceFlag = 4;
constexpr std::uint8_t kResourceBit = 5;

// The container refused records handed to it while the linked file was being filled; the
// link reports it as a failure to save that file.
struct CRecordsRefused {};

// A section of a segment with where it came from (for messages).
struct CLinkSection {
  esi::CSectionInfo* rec;
  CLinkModule* module;
  const CLinkSegment* origin;
};

class CLinkSegment {
 public:
  CLinkSegment(CLinkMemory* memory, const CString& name, const esi::CSegmentInfo* first, bool relocatable);

  const CString& Name() const { return name_; }
  bool Relocatable() const { return relocatable_; }
  CLinkMemory* Memory() const { return memory_; }

  // Fill end = end of the section with the highest start (relocatable segments).
  void RefreshFillEnd();
  // Concatenates one module's record of this segment (lines, values, sections).
  void Merge(CLinkModule* module, esi::CSegmentInfo* rec);
  // Copies of the sections in address order (collected_).
  void Collect();
  // Moves a relocatable segment to address c of the absolute segment.
  void MoveTo(std::uint32_t c, CLinkSegment* absolute);
  // Patches every relocation of the collected sections and clears them.
  void Relocate(CLinkEvaluator& evaluator);
  // Hands the absolute segment's lines, data, placed segment symbols and record to file.
  void Write(IESIFile* file);
  // End of the highest section (0 without sections).
  std::uint32_t HighestEnd() const;

  std::uint32_t Start() const { return start_; }
  std::uint32_t FillEnd() const { return fillEnd_; }
  const std::vector<CLinkSection>& Sections() const { return sections_; }
  esi::CSegmentInfo record{};
  esi::CValueInfo own{};

 private:
  void Insert(const CLinkSection& s);
  [[noreturn]] void Overlap(const CLinkSection& s) const;

  CLinkMemory* memory_;
  CString name_;
  bool relocatable_;
  std::uint32_t bytesPerUnit_;
  std::uint32_t start_;
  std::uint32_t last_;
  std::uint32_t fillEnd_;
  std::vector<esi::CLineInfo*> lines_;
  std::vector<esi::CValueInfo*> values_;
  std::vector<CLinkSection> sections_;  // by start; equal starts keep their order
  std::vector<esi::CSectionInfo> collected_;
  std::vector<CLinkSegment*> placed_;
  CBigVector<esi::CLineInfo> lineArray_;    // the written lines, as one array
  std::vector<esi::CSectionInfo> written_;  // the written sections (those with data)
};

class CLinkMemory {
 public:
  CLinkMemory(const CString& name, const esi::CSegmentGroupInfo& first);

  const CString& Name() const { return name_; }
  std::uint32_t BytesPerUnit() const { return bytesPerUnit_; }
  std::uint32_t UnitBits() const { return group.UnitBits; }
  std::uint32_t First() const { return group.FirstAddress; }
  std::uint32_t Last() const { return group.LastAddress; }
  const char* ResourceName() const { return group.ResourceName; }
  CLinkSegment* Absolute() const { return absolute_; }
  // The segment of that name, made (relocatable or absolute) when absent.
  CLinkSegment* Segment(const char* name, const esi::CSegmentInfo* rec, bool relocatable);
  // A memory whose modules brought no absolute segment gets an empty one.
  CLinkSegment* EnsureAbsolute();
  const std::map<std::string, std::unique_ptr<CLinkSegment>, NoCaseLess>& Segments() const { return segments_; }
  void RefreshFillEnds();
  void Place();
  void Relocate(CLinkEvaluator& evaluator);

  esi::CSegmentGroupInfo group{};

 private:
  CString name_;
  std::uint32_t bytesPerUnit_;
  CLinkSegment* absolute_ = nullptr;
  std::unique_ptr<CLinkSegment> absoluteOwner_;
  std::map<std::string, std::unique_ptr<CLinkSegment>, NoCaseLess> segments_;
};

// Registers (kind 3) or flags and bits (kinds 4 and 5) merged by name over all modules.
class CResourceTable {
 public:
  void Load(esi::CValueInfo* values, std::size_t count, bool flagsAndBits);
  void Write(IESIFile* file);
  // The definition of a name, or null.
  esi::CValueInfo* Find(const char* name) const;

 private:
  std::unordered_map<std::string_view, esi::CValueInfo*, NoCaseHash, NoCaseEqual> names_;
  std::vector<esi::CValueInfo*> definitions_;
  std::vector<esi::CValueInfo*> references_;
};

// Source-file names made absolute and, with a base folder, relative to it.
class CSourceNamePool {
 public:
  explicit CSourceNamePool(const CString& base) : base_(base) {}
  const char* Intern(const CString& absolutePath);
  esi::CDependenceInfo root{};
  std::vector<esi::CDependenceInfo> children;
  std::string rootName;

 private:
  CString base_;
  std::map<std::string, std::string> names_;
};

class CLinkModule {
 public:
  CLinkModule(CLinker* linker, const CString& name);
  void Load();

  const CString& Name() const { return name_; }
  IESIFile* File() const { return holder_.File(); }
  const esi::CDependenceInfo* SourceRecord() const { return source_; }
  // Whether p lies inside the module's data bytes, with n bytes after it.
  bool DataHolds(const std::uint8_t* p, std::uint64_t n) const;
  template <class T>
  T* Records(int type, std::size_t& count) const {
    IESISection* s = File()->GetSection(type);
    count = s ? static_cast<std::size_t>(s->GetCount()) : 0;
    return count ? static_cast<T*>(const_cast<void*>(s->GetData())) : nullptr;
  }
  // Externals of the module's scopes take their public's record.
  void ResolveExternals();
  void Write(IESIFile* file, std::uint32_t& stackSize);

 private:
  void LoadSourceNames();
  void LoadMemories();
  void LoadPublics();

  CLinker* linker_;
  CString name_;
  CString folder_;
  CEsiFileHolder holder_;
  const std::uint8_t* data_ = nullptr;
  std::size_t dataSize_ = 0;
  esi::CDependenceInfo* source_ = nullptr;
};

class CLinker {
 public:
  explicit CLinker(const CString& outputName);
  ~CLinker();

  void LoadLibrary(const CString& libraryFolder);
  void SetLanguage(const char* language) { language_ = language ? language : ""; }
  // The link procedure over the Link arguments.
  void Run(int argc, char** argv);

  const CString& WorkFolder() const { return work_; }
  CEsiLibrary& Esi() { return esi_; }
  CSourceNamePool& SourceNames() { return *sourceNames_; }
  CResourceTable& Registers() { return registers_; }
  CResourceTable& FlagsAndBits() { return flagsAndBits_; }
  CLinkEvaluator& Evaluator() { return evaluator_; }

  // Memories.
  CLinkMemory* Memory(const esi::CSegmentGroupInfo& group);
  void Translate(const char* from, const char* to) { translations_[from] = to; }
  const char* Translation(const char* from) const {
    const auto it = translations_.find(from);
    return it == translations_.end() ? nullptr : it->second;
  }
  void RefreshFillEnds();
  // Publics and types.
  void AddPublic(esi::CValueInfo* value);
  esi::CValueInfo* FindPublic(const char* name) const;
  void AddType(esi::CTypeInfo* type);

 private:
  void Option(const char* entry);
  void WriteOutput();
  void FillOutput();
  void WriteImages();
  void RunPostLink();

  CString work_;
  CString output_;
  CString libraryFolder_;
  CString base_;
  CString postLink_;
  std::string language_{"English"};
  CEsiLibrary esi_;
  CDll postLinkLibrary_;
  COutputModule images_;
  std::vector<std::unique_ptr<CLinkModule>> modules_;
  std::map<std::string, std::unique_ptr<CLinkMemory>, NoCaseLess> memories_;
  std::unordered_map<const char*, const char*> translations_;
  std::unordered_map<std::string_view, esi::CValueInfo*, NoCaseHash, NoCaseEqual> publics_;
  std::vector<esi::CTypeInfo*> types_;
  std::unordered_set<esi::CTypeInfo*> typeSet_;
  CResourceTable registers_;
  CResourceTable flagsAndBits_;
  std::unique_ptr<CSourceNamePool> sourceNames_;
  CLinkEvaluator evaluator_;
  esi::CPointerInfo stack_{};
  std::uint32_t highestEnd_ = 0;
  esi::CFormatInfo format_{esi::kFormatVersion};
};

}  // namespace Tolm
