// The debug loader of one processor: brings a built program (a linked ESI file, or an
// Intel HEX image with its line file) into the processor's memories through the tracer,
// keeps its debug information (line table sorted by address, per-source-file line index,
// values and scopes), answers variable look-ups, keeps the dependence and include lists,
// keeps the processor's source breakpoints across reloads and stores them in the
// processor's settings, and writes Intel HEX files.
//
// Main thread only, while the simulation worker is stopped or paused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/inilist.h"
#include "core/stringlist.h"
#include "debugger/runservices.h"
#include "objfile/esi.h"

class CTracer;
class CProcessor;

// One extra line record: a line record that carries break infos of a line without code
// (or whose code went with a reload). Self lets it be handled as a dbg::CLineInfo** handle.
struct CExtraLineInfo {
  dbg::CLineInfo Info{};
  dbg::CLineInfo* Self = nullptr;
  dbg::CAreaInfo Area{};
};

// The line index of one source file.
struct CSourceLineInfo {
  // Pointers to the file's line records sorted by line number, with a sentinel before
  // the first and after the last item; empty when the file has no line records.
  std::vector<dbg::CLineInfo*> Items;
  int Count = 0;
  dbg::CLineInfo** LastFound = nullptr;
  int SearchStep = 0;
  std::list<std::unique_ptr<CExtraLineInfo>> Extra;  // newest first
  const char* Name = nullptr;                        // the debug information's text, or OwnName
  std::string OwnName;

  dbg::CLineInfo** Begin() { return Items.empty() ? nullptr : Items.data() + 1; }
  dbg::CLineInfo** End() { return Items.empty() ? nullptr : Items.data() + 1 + Count; }
};

// A row of the breakpoint lists.
struct CLineBreakEdit {
  std::string File;
  int Line = 0;
  std::string Condition;
  int PassCount = 0;
  int Action = 1;
  std::string ActionText;
  int State = 1;
  bool Saved = true;
  bool Changed = false;
};

class CDebugLoader {
 public:
  explicit CDebugLoader(core::CAppContext& app);
  ~CDebugLoader();
  CDebugLoader(const CDebugLoader&) = delete;
  CDebugLoader& operator=(const CDebugLoader&) = delete;

  void Bind(CProcessor* processor, CTracer* tracer, IRunProject* project, IRunMessages* messages);
  void SetProject(IRunProject* project) { FProject = project; }

  // ---- loading
  bool LoadCode(const std::string& file);
  bool LoadDebugInfo(const std::string& file);
  bool LoadIfNeed(const std::string& file);
  bool LoadESIFile(const std::string& file);
  bool LoadESIDebugInfo(const std::string& file);
  void FreeDebugInfo();
  bool IsCorrectFormat(const std::string& file);
  std::string GetRoot(const std::string& file);

  // ---- Intel HEX (hexfile.cpp)
  bool LoadHexCode(const std::string& file);
  bool LoadHexDebugInfo(const std::string& file);
  bool CreateHEXFile(const std::string& file);
  bool WriteHEXFile(std::uint32_t start, const std::uint8_t* data, std::uint32_t count, std::uint32_t bytesPerWord);
  bool CloseHEXFile();

  // ---- includes and dependences
  bool LoadIncludes(const std::string& file);
  bool LoadIncludesIfNeed(const std::string& file);
  bool LoadESIIncludes(const std::string& file);
  void FreeIncludes();
  struct CIncludeInfo {
    std::string Name;
    core::CStringList Sources;
  };
  CIncludeInfo* GetIncludeInfo(const std::string& name);
  bool IsRefered(const std::string& name) const;
  core::CIniList* GetIncludes();
  void SetIncludes(const core::CStrings& lines);
  void SetFiles(const core::CStrings& lines) { FFiles.Assign(lines); }
  const core::CStringList& GetFiles() const { return FFiles; }
  const esi::CDependenceInfo* GetDependenceRoot() const { return FDependence; }

  // ---- values
  void GetValueList(const dbg::CAreaInfo* area, core::CStrings& list);
  dbg::CValueInfo* GetValueInfo(const std::string& name, const dbg::CAreaInfo* area);
  // A label of the loaded program (a value record that marks a place and holds nothing) as
  // a constant: its address. Null when the program has no label of that name.
  dbg::CValueInfo* GetLabelInfo(const std::string& name);
  dbg::CValueInfo* CreateExternalValueInfo(const std::string& name);
  dbg::CValueInfo* ResolveSource(dbg::CValueInfo* value);
  // A loader-owned value record (for ranges of processor resources).
  dbg::CValueInfo* NewValueInfo();
  void DeleteValueInfo(dbg::CValueInfo* value);
  bool IsMemoryOwner(const void* p) const;
  bool GetDebugInfo() const { return FLines != nullptr; }
  bool CheckDebugInfo();
  dbg::CAreaInfo* GetGlobalArea() const { return FGlobalArea; }
  int GetLineCount() const { return FLineCount; }
  const dbg::CLineInfo* GetLineTable() const { return FLines; }

  // ---- line tables
  dbg::CLineInfo* GetLineInfo(std::uint32_t segment, std::uint32_t address, bool exact);
  CSourceLineInfo* GetLineInfo(const std::string& file);
  dbg::CLineInfo** GetLineInfo(CSourceLineInfo* file, std::uint32_t line);
  dbg::CLineInfo** GetLineInfo(CSourceLineInfo* file, std::uint32_t segment, std::uint32_t address, bool exact);
  const std::list<std::unique_ptr<CSourceLineInfo>>& GetSourceFiles() const { return FSources; }
  bool IsLineBelong(const CSourceLineInfo* file, dbg::CLineInfo** line) const;
  dbg::CLineInfo** GetExtraLineInfo(CSourceLineInfo* file, std::uint32_t line);
  CSourceLineInfo* AddLineInfo(const std::string& file);
  dbg::CLineInfo** AddLineInfo(CSourceLineInfo* file, std::uint32_t line);
  void DelLineInfo(dbg::CLineInfo** line);
  bool IsFirstLineInfo(dbg::CLineInfo** line) const;
  bool IsMultiLineInfo(dbg::CLineInfo** line) const { return !IsExtra(line); }
  bool IsExtra(dbg::CLineInfo** line) const;
  dbg::CLineInfo** GetFirstLineInfo(dbg::CLineInfo** line) const;
  // Every record of the line's group, first to last.
  template <class F>
  void ForGroup(dbg::CLineInfo** line, F f) const {
    dbg::CLineInfo** p = GetFirstLineInfo(line);
    if (IsExtra(p)) {
      f(p);
      return;
    }
    const dbg::CLineInfo* first = *p;
    for (; (*p)->Line == first->Line && SameArea(*p, first); ++p) f(p);
  }
  void AfterDebugInfoChanged();
  void RemoveEmptyBreakInfo();
  void MakeSourceList(core::CStrings& list);
  void ChangeBreaksPath();
  bool RebaseBreakPaths = false;

  // ---- source breakpoints (sourcebreaks.cpp)
  dbg::CBreakInfo* AddSourceBreak(dbg::CLineInfo** line, bool saved);
  void IncreaseBreakInfo(dbg::CLineInfo* record, int n);
  void DuplicateBreakInfo(dbg::CLineInfo** line);
  static int CountOwnerBreakInfo(const dbg::CLineInfo* record);
  void MoveBreakInfo(dbg::CLineInfo* target, dbg::CLineInfo* source, int n);
  void LineInfoToBreaks();
  void BreaksToLineInfo();
  void ValueInfoToExternal(dbg::CValueInfo*& value);
  bool ExternalToValueInfo(dbg::CValueInfo*& value, const dbg::CAreaInfo* area, std::uint8_t*& data,
                           std::uint32_t& size);
  void ResolveBreakInfo(dbg::CLineInfo* record);
  void ResolveBreakInfo();
  std::vector<CLineBreakEdit> MakeSourceBreakList(dbg::CLineInfo** line);
  std::vector<CLineBreakEdit> MakeSourceBreakList();
  core::CStringList& GetSourceBreaks();
  void SetSourceBreaks(const core::CStrings& lines);
  void DoChange();
  // Releases the values and data blocks of one break info (when the loader owns them).
  void FreeBreakParts(dbg::CBreakInfo& info);
  // Data blocks of break infos.
  std::uint8_t* NewData(std::uint32_t size);
  void DeleteData(std::uint8_t* data);
  // The break counters: set actions with a value, check actions with a value, stops.
  int BreakCounters[3] = {0, 0, 0};

  // ---- settings lines
  void GetProps(core::CStrings& lines);
  void SetProps(const core::CStrings* lines, int& index);

  CProcessor* GetProcessor() const { return FProcessor; }
  IRunMessages* GetMessages() const { return FMessages; }
  std::string Text(int line) const;

 private:
  friend class CTracer;
  static bool SameArea(const dbg::CLineInfo* a, const dbg::CLineInfo* b) {
    const char* x = a->Area ? a->Area->Name : nullptr;
    const char* y = b->Area ? b->Area->Name : nullptr;
    return x == y;
  }
  void SortTable();
  void DropTable();
  CSourceLineInfo* FindFileByText(const char* name);
  void DismantleIndex();
  void DeleteBreakArray(dbg::CLineInfo* record);
  void DoChangeIncludes();
  std::string ProcessorName() const;
  void Message(const std::string& file, int kind, const std::string& text);
  esi::CSectionInfo* CheckSection(esi::CSectionInfo* section);

  core::CStringList FSourceBreaks;
  core::CIniList FIncludeLines;
  core::CStringList FFiles;
  std::list<CIncludeInfo> FIncludes;  // most recently found first
  IESIFile* FEsi = nullptr;
  bool FEsiValid = false;
  dbg::CLineInfo* FLines = nullptr;
  int FLineCount = 0;
  dbg::CValueInfo* FValues = nullptr;
  int FValueCount = 0;
  dbg::CLineInfo* FTableEnd = nullptr;
  dbg::CLineInfo* FLastFound = nullptr;
  int FSearchStep = 0;
  std::list<std::unique_ptr<CSourceLineInfo>> FSources;  // newest first
  bool FOwnsTable = false;
  std::vector<dbg::CLineInfo> FOwnTable;     // the table of an Intel HEX line file
  std::unique_ptr<dbg::CAreaInfo> FHexArea;  // the one scope of such a table
  std::string FHexAreaName;
  CTracer* FTracer = nullptr;
  core::CAppContext& FApp;
  IRunProject* FProject = nullptr;
  CProcessor* FProcessor = nullptr;
  IRunMessages* FMessages = nullptr;
  dbg::CAreaInfo* FGlobalArea = nullptr;
  const esi::CDependenceInfo* FDependence = nullptr;
  // Records and blocks the loader made itself.
  struct COwnedValue {
    dbg::CValueInfo Value{};
    std::string Name;
  };
  std::map<const dbg::CValueInfo*, std::unique_ptr<COwnedValue>> FOwnedValues;
  std::map<const dbg::CValueInfo*, std::unique_ptr<dbg::CValueInfo>> FLabels;  // by the label's record
  std::map<const void*, std::unique_ptr<std::uint8_t[]>> FOwnedData;
  std::map<const void*, std::unique_ptr<dbg::CBreakInfo[]>> FOwnedBreaks;
  // The HEX writer.
  std::FILE* FHex = nullptr;
  std::string FHexFile, FHexTemp;
  std::uint32_t FHexUpper = 0;
  bool FHexFailed = false;
};
