// The module of one source: memory spaces and segments, symbols, predefined names, debug
// declarations and the source-file tree, the per-source job that owns them and writes them
// as one ESI object file, and the run of one Assemble call.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/engine/expression.h"
#include "asm/engine/names.h"
#include "asm/engine/operand_field.h"
#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_memory.h"
#include "asm/engine/tolm_string.h"
#include "objfile/esi.h"

namespace Tolm {

class CAsmParser;
class CAssembleRun;
class CItemList;
class CMemorySpace;
class CSourceFile;

// A value record with the place it is written from. Records that must lie in one array of
// the object file (the values of a relocatable segment) are copied there when the module is
// written; Rec() then names the copy, so every pointer made afterwards leads to it.
struct CValueSlot {
  esi::CValueInfo rec{};
  esi::CValueInfo* written = nullptr;
  esi::CValueInfo* Rec() { return written ? written : &rec; }
};

// Value-record flags and kinds.
constexpr std::uint32_t kFlagPublic = 1;
constexpr std::uint32_t kFlagExternal = 2;
constexpr std::uint32_t kFlagSegment = 4;
constexpr std::uint32_t kKindMask = 0x38;
constexpr std::uint32_t kValueUndefined = 0;
constexpr std::uint32_t kValueExpression = 8;
constexpr std::uint32_t kValueAddress = 16;
constexpr std::uint32_t kValueConstant = 32;
constexpr std::uint32_t kFlagConstantAlias = 1u << 29;

// ---------------------------------------------------------------- source files

class CSourceFile {
 public:
  CSourceFile(CSourceFile* parent, const CString& path);
  CSourceFile* parent;
  std::vector<std::unique_ptr<CSourceFile>> children;  // in the order they were included
  CString path;
  CString folder;
  CString moduleName;
  CString written;  // the name as the line that included it wrote it ("" for the source)
  esi::CAreaInfo area{};
  esi::CDependenceInfo dependence{};
  std::vector<esi::CDependenceInfo> childDeps;  // the records of the children, as one array
};

class CSourceFileList {
 public:
  CSourceFileList(const CString& baseFolder, const CString& namesBase, const CString& source);
  // A name resolved against the folder of the current file (or the base folder).
  CString ResolvePath(const CString& name) const;
  // The same for the name of an include line, which messages about that file then show.
  CString ResolveInclude(const CString& name);
  // Makes the analyser's file current; true when the current file changed.
  bool SetCurrent(const char* fileName);
  CSourceFile* Current() const { return current_; }
  CSourceFile* Root() const { return root_.get(); }
  void ComputeNames();

 private:
  std::unique_ptr<CSourceFile> root_;
  CSourceFile* current_;
  CString base_;
  CString namesBase_;
  std::map<std::string, CString, std::less<>> written_;  // resolved path -> name as written
  const char* last_ = nullptr;
};

// ---------------------------------------------------------------- segments

class CSegmentBlock {
 public:
  static constexpr std::uint32_t kBufferSize = 2048;
  CSegmentBlock(std::uint32_t start, std::uint32_t unitBytes, bool data);
  ~CSegmentBlock();

  std::uint32_t Start() const { return start_; }
  std::uint32_t End() const { return end_; }
  std::uint32_t Limit() const { return limit_; }
  bool HasData() const { return buffer_ != nullptr; }
  std::uint32_t Units() const { return end_ - start_; }
  std::uint8_t* Cursor() { return buffer_ ? buffer_ + fill_ : nullptr; }
  std::uint32_t FillOffset() const { return fill_; }
  std::uint32_t Room() const { return buffer_ ? kBufferSize - fill_ : 0xFFFFFFFFu; }
  const std::uint8_t* Data() const { return buffer_; }

  // Appends n units of bytes (n × unit bytes of them).
  void Append(const std::uint8_t* bytes, std::uint32_t n);
  // Appends n units holding the low bytes of bits, little-endian.
  void AppendBits(std::uint32_t bits, std::uint32_t n);
  // Appends n units of base bits with the field bound to them; a constant expression is
  // placed now (a range failure is a warning), another one waits on the relocation list.
  void AppendField(CExpression* e, COperandField* field, std::uint32_t bits, std::uint32_t n);
  void AppendFieldPair(CExpression* e1, COperandField* f1, CExpression* e2, COperandField* f2, std::uint32_t bits,
                       std::uint32_t n);
  // Appends n units holding offset and a relocation record (kind 2, n × unit bits wide)
  // that makes the linker add the value of slot.
  void AppendWithRelocation(CValueSlot* slot, std::uint32_t offset, std::uint32_t n);
  // The same with the whole value placed by the linker (kind 2, the item's width).
  void AppendWholeRelocation(CValueSlot* slot, const std::uint8_t* bytes, std::uint32_t n);
  // Leaves n units without data (gap blocks only).
  void Grow(std::uint32_t n) { end_ += n; }

  void Unlink(CExpression* e);  // a pending expression was finished
  CExpression* FirstPending() const { return pendHead_; }

  // Built when the module is written.
  esi::CSectionInfo section{};
  std::vector<esi::CRelocationInfo> relocations;

 private:
  friend class CSegment;
  void AttachPending(CExpression* e);
  std::uint32_t start_;
  std::uint32_t end_;
  std::uint32_t limit_ = 0;
  std::uint32_t unitBytes_;
  std::uint8_t* buffer_ = nullptr;
  std::uint32_t fill_ = 0;
  struct Listed {
    esi::CRelocationInfo record;
    CValueSlot* slot;
  };
  std::vector<Listed> listed_;
  CExpression* pendHead_ = nullptr;
  CExpression* pendTail_ = nullptr;
  int pendingParts_ = 0;
};

class CSourceJob;

class CSegment {
 public:
  CSegment(const CString& name, CMemorySpace* space, CSourceJob* job, bool relocatable, bool data);
  ~CSegment();

  const CString& GetName() const { return name_; }
  std::uint32_t GetLocation() const { return location_; }
  CMemorySpace* Space() const { return space_; }
  bool Relocatable() const { return relocatable_; }
  bool HoldsData() const { return data_; }
  std::uint32_t UnitBits() const { return unitBits_; }
  std::uint32_t UnitBytes() const { return unitBytes_; }
  CSegmentBlock* CurrentBlock() const { return current_; }
  const std::vector<std::unique_ptr<CSegmentBlock>>& Blocks() const { return blocks_; }

  // Starts a block at address (within the segment's range), which becomes the location.
  void StartBlock(std::uint32_t address);
  // Called when the source file changes: a new block at the location.
  void Restart();
  // Bounds check of n more units (and a new data block when the current one has no room).
  void Prepare(std::uint32_t n);
  // Location += n without data; segments that hold data leave a gap (Skip).
  std::uint32_t Reserve(std::uint32_t n);
  // A line record (line, location) unless the job is named; then Prepare(n), location += n.
  // The caller appends the n units to CurrentBlock().
  void ReserveLine(int line, std::uint32_t n);
  // Prepare(n) and location += n; the block does not grow.
  void Advance(std::uint32_t n);
  void AddLine(int line);
  // A line record even when the job is named (the line directive).
  void ExplicitLine(int line);
  void AddLines(CItemList* items);
  std::uint32_t Skip(std::uint32_t n);
  std::uint32_t EmitConstant(COperandField* field, std::int32_t value, std::uint32_t n);
  std::uint32_t EmitField(CExpression* e, COperandField* field, std::uint32_t bits, std::uint32_t n);
  std::uint32_t EmitFieldPair(CExpression* e1, COperandField* f1, CExpression* e2, COperandField* f2,
                              std::uint32_t bits, std::uint32_t n);
  // A value record of the segment's address location + offset, for the linker.
  CValueSlot* NewValueRecord(std::uint32_t offset);
  void AddValue(CValueSlot* slot) { values_.push_back(slot); }

  // Writing.
  void PrepareValues();  // the value records become one array
  void Write(IESIFile* file);
  esi::CSegmentInfo info{};

 private:
  void LineRecord(int line);
  void CheckBounds(std::uint32_t n);
  void NewBlock(std::uint32_t address);

  CString name_;
  CMemorySpace* space_;
  CSourceJob* job_;
  bool relocatable_;
  bool data_;
  std::uint32_t first_, last_, unitBits_, unitBytes_;
  std::uint32_t location_ = 0;
  std::vector<std::unique_ptr<CSegmentBlock>> blocks_;  // by start address
  CSegmentBlock* current_ = nullptr;
  std::vector<CValueSlot*> values_;
  std::deque<CValueSlot> ownSlots_;
  // A line's statement values are the range [firstValue, firstValue + valueCount) of
  // lineSlots_: one array for the segment instead of one per line.
  struct LineRec {
    std::uint32_t address;
    std::uint32_t line;
    std::uint32_t firstValue;
    std::uint32_t valueCount;
    CItemList* breaks;
    CSourceFile* file;
  };
  CBigVector<LineRec> lines_;
  CBigVector<CValueSlot*> lineSlots_;
  CSourceFile* lineFile_ = nullptr;
  // Arrays of the object file.
  std::vector<esi::CValueInfo> valueArray_;
  CBigVector<esi::CLineInfo> lineArray_;
  CBigVector<esi::CValueInfo*> lineValues_;  // the lines' value arrays, one after another
  std::vector<esi::CSectionInfo> sectionArray_;
};

class CMemorySpace {
 public:
  CMemorySpace(const char* name, const char* defaultName, std::uint32_t lowest, std::uint32_t highest,
               std::uint32_t start, std::uint32_t unitBits, bool codeLike);
  ~CMemorySpace();
  const CString& Name() const { return name_; }
  const CString& DefaultName() const { return defaultName_; }
  std::uint32_t UnitBits() const { return unitBits_; }
  std::uint32_t UnitBytes() const { return (unitBits_ + 7) / 8; }
  std::uint32_t Lowest() const { return lowest_; }
  std::uint32_t Highest() const { return highest_; }
  std::uint32_t Origin() const { return start_; }
  bool HoldsData() const { return codeLike_; }
  CSegment* DefaultSegment() const { return default_; }
  // A relocatable segment of this space (kept sorted by name).
  CSegment* CreateSegment(const CString& name, bool data);
  const std::map<std::string, CSegment*, NoCaseLess>& Segments() const { return segments_; }
  CSourceJob* Job() const { return job_; }

  // Program-start and stack entries of the revised engines (written when not 0).
  void SetCodeEntry(std::uint32_t v) { codeEntry_.Start = v; }
  void SetStackEntry(std::uint32_t v) { stackEntry_.Start = v; }
  // Where the linker starts placing this space's relocatable segments: behind the registers
  // and special registers that share its addresses (the lowest address when not set).
  void SetRelocatableFrom(std::uint32_t v) { relocatableFrom_ = v; }

  void Write(IESIFile* file);
  esi::CSegmentGroupInfo info{};

 private:
  friend class CMemoryTable;
  void Attach(CSourceJob* job);
  CString name_, defaultName_;
  std::uint32_t lowest_, highest_, start_, unitBits_;
  std::uint32_t relocatableFrom_ = 0;
  bool codeLike_;
  CSourceJob* job_ = nullptr;
  CSegment* default_ = nullptr;
  std::vector<std::unique_ptr<CSegment>> owned_;
  std::map<std::string, CSegment*, NoCaseLess> segments_;  // default and named, by name
  std::vector<esi::CSegmentInfo> segmentArray_;
  esi::CPointerInfo codeEntry_{};
  esi::CPointerInfo stackEntry_{};
  CString codeEntryName_{"%DefaultCodeMemory"};
  CString stackEntryName_{"%DefaultStackMemory"};
};

class CMemoryTable {
 public:
  explicit CMemoryTable(CSourceJob* job) : job_(job) {}
  // Attaches the space to the job (its default segment is made) and keeps it; a second
  // space of the same name throws "name : has already defined". The table owns it.
  void Add(CMemorySpace* space);
  CMemorySpace* Find(const char* name) const;
  CSegment* FindSegment(const char* name) const;
  const std::map<std::string, std::unique_ptr<CMemorySpace>, NoCaseLess>& Spaces() const { return spaces_; }
  CSourceJob* Job() const { return job_; }

 private:
  friend class CMemorySpace;
  friend class CAssembler;
  CSourceJob* job_;
  std::map<std::string, std::unique_ptr<CMemorySpace>, NoCaseLess> spaces_;
  std::unordered_map<std::string, CSegment*, NoCaseHash, NoCaseEqual> segmentIndex_;
};

// ---------------------------------------------------------------- symbols

class CSymbol {
 public:
  CSymbol(const char* name, CSourceFile* file, int line, int column);
  esi::CValueInfo* Rec() { return slot.Rec(); }
  CValueSlot* Slot() { return &slot; }
  esi::CValueInfo* GetValueInfo() { return Rec(); }
  const CString& Name() const { return name_; }
  std::uint32_t Kind() const { return slot.rec.Flags & kKindMask; }
  bool IsResolved() const { return resolved_; }
  std::int32_t Value() const { return static_cast<std::int32_t>(slot.rec.First); }
  CSegment* Segment() const { return segment_; }
  CMemorySpace* Space() const { return space_; }
  int Line() const { return line_; }
  int Column() const { return column_; }

  void DefineByExpression(CMemorySpace* space, CExpression* e);
  void Place(CSegment* segment, std::uint32_t address, std::uint32_t count);
  void PlaceSegmentSymbol(CSegment* segment);
  void SetCount(std::uint32_t count);
  void SetTypeName(const char* text);
  void SetType(esi::CTypeInfo* type) { slot.rec.TypeInfo = type; }
  // Seqtor thread labels: flag 0x40 and the extra-value record held in the symbol.
  void MarkThreadLabel();
  esi::CExtraValueInfo& Extra() { return extra_; }
  // The value became final: references are finished.
  void ResolveTo(std::int32_t value);
  void AddReference(CExpression* e, CExprNode* n) { refs_.push_back({e, n}); }
  void RemoveReference(CExpression* e);
  void ExpressionFinished(std::int32_t value);  // the defining expression got its value

 private:
  friend class CSymbolList;
  friend class CExpression;
  friend class CExprStore;
  CValueSlot slot;
  CString name_;
  CString typeName_;
  CSourceFile* file_;
  int line_, column_;
  bool resolved_ = false;
  CSegment* segment_ = nullptr;
  CSegment* listedIn_ = nullptr;  // the relocatable segment whose value list holds the symbol
  CMemorySpace* space_ = nullptr;
  CExpression* defining_ = nullptr;
  std::vector<std::pair<CExpression*, CExprNode*>> refs_;
  esi::CDeclarationInfo decl_{};
  esi::CFileLineInfo fileLine_{};
  esi::CExtraValueInfo extra_{};
  bool hasExtra_ = false;
};

class CSymbolList {
 public:
  explicit CSymbolList(CSourceJob* job) : job_(job) {}
  CSymbol* Find(const char* name) const;
  CSymbol* Declare(const char* name, int line, int column);
  CSymbol* Define(const char* name, int line, int column);
  CSymbol* DefineAt(const char* name, int line, int column, CSegment* segment, std::uint32_t address,
                    std::uint32_t count);
  CSymbol* DefineSegmentSymbol(CSegment* segment, int line, int column);
  CSymbol* Public(const char* name, int line, int column);
  CSymbol* External(const char* name, int line, int column, CMemorySpace* space);
  // Throws CPosException "Undefined symbol 'name'" for the first undefined name (name order).
  void CheckSymbols();
  void SetCurrentFile(CSourceFile* f) { file_ = f; }
  std::size_t Count() const { return index_.size(); }
  // Symbols in name order.
  std::vector<CSymbol*> Sorted() const;
  void Write(IESIFile* file, std::vector<CValueSlot*>& valueList);

 private:
  CSymbol* Insert(const char* name, int line, int column);
  CSourceJob* job_;
  CSourceFile* file_ = nullptr;
  CStableStore<CSymbol> storage_;
  std::unordered_map<std::string_view, CSymbol*, NoCaseHash, NoCaseEqual> index_;
  // The written declarations and their source lines, each as one array in name order
  // (nothing else points at them), so the file takes them without a block per symbol.
  std::vector<esi::CDeclarationInfo> decls_;
  std::vector<esi::CFileLineInfo> fileLines_;
  std::vector<esi::CValueInfo> values_;
};

// ---------------------------------------------------------------- predefined names

class CProcessorName {
 public:
  CProcessorName(const char* name, std::uint8_t cls, std::uint32_t count, std::uint32_t bits);
  CString name;
  CValueSlot slot;
  bool used = false;
  esi::CValueInfo* Rec() { return slot.Rec(); }
};

class CProcessorNames {
 public:
  using List = std::map<std::string, std::unique_ptr<CProcessorName>, NoCaseLess>;
  CProcessorName* AddRegister(const char* name, std::uint32_t count, std::uint32_t bits);
  CProcessorName* AddPin(const char* name, std::uint32_t count);
  CProcessorName* AddFlag(const char* name);
  CProcessorName* AddBit(const char* name);
  CProcessorName* FindRegister(const char* name) const { return Get(registers_, name); }
  CProcessorName* FindSecond(const char* name) const { return Get(bits_, name); }
  CProcessorName* FindBit(const char* name) const { return Get(bits_, name); }
  CProcessorName* FindFlag(const char* name) const { return Get(flags_, name); }
  CProcessorName* FindPin(const char* name) const { return Get(pins_, name); }
  // Pins, then registers, then flags, then the bits.
  CProcessorName* Find(const char* name) const;
  // The records of the names the source used, copied into one array in the order Write
  // hands them over; the names' slots answer with their copy from here on. Called before
  // anything of the module is written, so every pointer to them leads into the array.
  void PrepareValues();
  void Write(IESIFile* file);

 private:
  static CProcessorName* Get(const List& l, const char* name);
  CProcessorName* Add(List& l, const char* what, const char* name, std::uint8_t cls, std::uint32_t count,
                      std::uint32_t bits);
  List registers_, bits_, flags_, pins_;
  std::vector<esi::CValueInfo> usedArray_;
};

class CAliasList {
 public:
  // A macro with the one-token body token named name: an alias of a predefined name or a
  // constant of a number token. True when one was made.
  bool Define(const char* name, int tokenType, const char* tokenText, CProcessorNames* names);
  // Public names that are number defines become constant symbols of that value (the define
  // itself is then not written again as an alias).
  void PublishConstants(CSymbolList& symbols);
  void Write(CSourceFile* root, std::vector<CValueSlot*>& valueList);

 private:
  struct Alias {
    CString name;
    CValueSlot slot;
    CProcessorName* target = nullptr;
    bool published = false;
  };
  std::map<std::string, std::unique_ptr<Alias>, NoCaseLess> aliases_;
};

// ---------------------------------------------------------------- debug declarations

class CVariable {
 public:
  explicit CVariable(std::uint32_t kind);
  CVariable(std::uint32_t kind, CProcessorName* item);
  CVariable(std::uint32_t kind, CSymbol* symbol);
  CVariable(std::uint32_t kind, CMemorySpace* space);
  CVariable(std::uint32_t kind, CMemorySpace* space, CProcessorName* item);

  void SetCount(std::uint32_t n);
  void SetData(std::vector<std::uint8_t> bytes);
  void SetName(const char* name);
  esi::CValueInfo* Rec() { return slot_->Rec(); }
  esi::CBreakInfo condition{};
  std::uint8_t owned = 1;
  std::uint8_t negative = 0;
  CValueSlot* Slot() { return slot_; }
  // Pointers into the module's records, resolved when written.
  CValueSlot* first = nullptr;
  CValueSlot* second = nullptr;
  // The register a pointer-group item indexes, named again once the used names were copied
  // into their array (CProcessorNames::PrepareValues).
  void ResolveIndex() {
    if (indexItem_) own_.rec.Index = indexItem_->Rec();
  }

 private:
  CProcessorName* indexItem_ = nullptr;
  CValueSlot own_;
  CValueSlot* slot_;
  std::vector<std::uint8_t> data1_, data2_;
  CString name_;
  friend class CItemList;
};

class CItemList {
 public:
  explicit CItemList(std::uint32_t kind) : kind_(kind) {}
  std::uint32_t Kind() const { return kind_; }
  CVariable* Add(std::unique_ptr<CVariable> v) {
    items_.push_back(std::move(v));
    return items_.back().get();
  }
  CVariable* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  // ORs bits into the last item's kind word (shifted left by 3 when the list kind has 16).
  void OrIntoLast(std::uint32_t bits);
  std::size_t Count() const { return items_.size(); }
  void Write(IESIFile* file);
  void ResolveIndexes() {
    for (auto& v : items_) v->ResolveIndex();
  }
  esi::CBreakInfo* Records() { return records_.empty() ? nullptr : records_.data(); }

 private:
  std::uint32_t kind_;
  std::vector<std::unique_ptr<CVariable>> items_;
  std::vector<esi::CBreakInfo> records_;
};

class CTypeTable {
 public:
  esi::CTypeInfo* AddType(std::uint32_t kind, const char* name, std::uint32_t size);
  esi::CTypeInfo* AddArrayType(esi::CComplexTypeInfo* complex, const char* name);
  esi::CComplexTypeInfo* AddComplexType(std::uint32_t count, esi::CTypeInfo* element);
  void Write(IESIFile* file);

 private:
  const char* Intern(const char* name);
  std::map<std::string, std::unique_ptr<std::string>> names_;
  struct TypeKey {
    std::string name;
    std::uint32_t size, kind;
    const void* complex;
    bool operator<(const TypeKey& o) const {
      if (name != o.name) return name < o.name;
      if (size != o.size) return size < o.size;
      if (kind != o.kind) return kind < o.kind;
      return complex < o.complex;
    }
  };
  std::map<TypeKey, std::unique_ptr<esi::CTypeInfo>> types_;
  std::map<std::pair<std::uint32_t, const void*>, std::unique_ptr<esi::CComplexTypeInfo>> complex_;
  std::vector<esi::CTypeInfo*> typeOrder_;
  std::vector<esi::CComplexTypeInfo*> complexOrder_;
};

// ---------------------------------------------------------------- object-file library

class CEsiLibrary {
 public:
  void Load(const CString& path);
  ::GetESIFileInterfaceProc Entry() const { return entry_; }

 private:
  CDll dll_;
  ::GetESIFileInterfaceProc entry_ = nullptr;
};

// One ESI file being written: format record 10 in section -1.
class CEsiFile {
 public:
  explicit CEsiFile(const CEsiLibrary& library);
  ~CEsiFile();
  IESIFile* File() const { return file_; }
  void Save(const CString& path);

 private:
  IESIFile* file_ = nullptr;
  esi::CFormatInfo format_{esi::kFormatVersion};
};

// Reads an object file (the post-link step of the Seqtor back end).
class CEsiFileHolder {
 public:
  explicit CEsiFileHolder(const CEsiLibrary& library) : library_(library) {}
  ~CEsiFileHolder() { Release(); }
  void Load(const CString& name);
  void Release();
  IESIFile* File() const { return file_; }

 private:
  const CEsiLibrary& library_;
  IESIFile* file_ = nullptr;
};

// ---------------------------------------------------------------- run and job

class CParserLibrary;

class CAssembleRun {
 public:
  CAssembleRun();
  ~CAssembleRun();
  void ParseOption(const char* argument);
  void AddDefines(const char* text);
  std::string GetDefinesText() const;
  // Loads Esilib and parser from directory ("" : the plug-in's own folder).
  void LoadLibraries(const char* directory);
  bool AssembleSources(int argc, char** argv);

  const CString& WorkFolder() const { return work_; }
  const CString& OutputFolder() const { return output_; }
  const CString& ObjectExtension() const { return extension_; }
  int GrammarId() const { return grammarId_; }
  void SetGrammarId(int id) { grammarId_ = id; }
  CEsiLibrary& Esi() { return esi_; }
  CParserLibrary& Parser() { return *parser_; }
  void SetWorkFolder(const CString& folder) { work_ = folder; }

 private:
  CString work_;
  CString output_;
  CString extension_{".obj"};
  CEsiLibrary esi_;
  std::unique_ptr<CParserLibrary> parser_;
  std::vector<std::pair<std::string, std::string>> defines_;  // sorted by name, with case
  int grammarId_ = 101;
  bool finalStop_ = false;
};

class CSourceJob {
 public:
  CSourceJob(CAssembleRun* run, const CString& sourcePath);
  ~CSourceJob();
  CSourceJob(const CSourceJob&) = delete;
  CSourceJob& operator=(const CSourceJob&) = delete;

  bool Assemble();
  void DeleteOutput();
  void WriteModule();
  void SetModuleName(const char* name);

  CAssembleRun* Run() const { return run_; }
  const CString& SourcePath() const { return source_; }
  const CString& OutputPath() const { return outputPath_; }
  bool Named() const { return named_; }
  // How many line records the first segment that records lines may need, from the size of
  // the source file: room reserved for them up front is only address space until it is
  // used, and the records of that segment are never copied to a bigger array while the
  // source is read. Later segments get 0 and grow as they fill.
  std::size_t LineRecordHint();
  CSourceFileList& Files() { return *files_; }
  CMemoryTable& Memories() { return *memories_; }
  CSymbolList& Symbols() { return *symbols_; }
  CProcessorNames& Names() { return *names_; }
  CAliasList& Aliases() { return aliases_; }
  CTypeTable& Types() { return types_; }
  CItemList* NewItemList(std::uint32_t kind);
  // The value records the statement uses (line records take a copy).
  std::vector<CValueSlot*>& StatementValues() { return statementValues_; }
  // Called when the analyser reports the file of the current token.
  void SourceFileChanged(const char* fileName);

  CExpression* NewExpression() { return store_.NewExpression(this); }
  // A data item: value (kind number), use count and the uninitialised flag.
  CExpression* NewDataItem(std::int32_t value, int uses, bool uninitialised);
  void FreeExpression(CExpression* e) { store_.FreeExpression(e); }
  CExprStore& Store() { return store_; }
  // Every segment of the job, in creation order.
  std::vector<CSegment*>& AllSegments() { return segments_; }
  // Slots made for relocation values (nameless, kind 8).
  CValueSlot* NewRelocationValue();
  CAsmParser* Parser() const { return parser_; }
  void SetParser(CAsmParser* p) { parser_ = p; }

 private:
  CAssembleRun* run_;
  CString source_;
  CString outputFolder_;
  CString outputPath_;
  bool named_ = false;
  bool lineHintTaken_ = false;
  CExprStore store_;  // first: the tables below refer to its expressions
  std::unique_ptr<CSourceFileList> files_;
  std::unique_ptr<CMemoryTable> memories_;
  std::unique_ptr<CSymbolList> symbols_;
  std::unique_ptr<CProcessorNames> names_;
  CAliasList aliases_;
  CTypeTable types_;
  std::vector<std::unique_ptr<CItemList>> itemLists_;
  std::vector<CValueSlot*> statementValues_;
  std::vector<CSegment*> segments_;
  std::deque<CValueSlot> relocationValues_;
  CAsmParser* parser_ = nullptr;
};

}  // namespace Tolm
