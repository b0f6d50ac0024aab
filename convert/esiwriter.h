// The base of the object-file converters absconv and objconv: binds the object-file
// library, collects the ESI records of a converted program in memory (memories, code
// blocks, line records, areas, dependency lists, pooled texts and types) and saves them.
//
// Records are registered with the library before they are filled (the library reads them
// only when the file is saved), so every record lives in a container that never moves
// its elements until the converter is destroyed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "objfile/esi.h"

namespace core {
class TLdll;
}  // namespace core

namespace conv {

// A failure that ends the conversion: its text is printed and the program ends with 1.
class CConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library's file object, made by the library found beside the running program.
class CEsiLibrary {
 public:
  CEsiLibrary();  // throws CConvertError when the library or its export is missing
  ~CEsiLibrary();
  CEsiLibrary(const CEsiLibrary&) = delete;
  CEsiLibrary& operator=(const CEsiLibrary&) = delete;
  IESIFile* NewFile() const;

 private:
  std::unique_ptr<core::TLdll> Library;
  GetESIFileInterfaceProc Entry = nullptr;
};

// Reads a whole input file; false when it is missing or unreadable.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out);

// Runs a conversion as a program's main does: a failure's text is printed and gives 1.
int RunConversion(const std::function<void()>& convert);

// The text the converters print for a file they cannot use.
std::string NotFoundText(const std::string& path);

class CEsiWriter {
 public:
  // Takes the file object (released with the writer).
  explicit CEsiWriter(IESIFile* file, std::ostream& out);
  virtual ~CEsiWriter();
  CEsiWriter(const CEsiWriter&) = delete;
  CEsiWriter& operator=(const CEsiWriter&) = delete;

  // 0: the default translator, 1: the "--iar-avr" one.
  int Translator = 0;
  bool Dump = false;

  const char* Intern(const std::string& text);
  esi::CTypeInfo* InternType(const esi::CTypeInfo& type);
  esi::CComplexTypeInfo* InternComplex(const esi::CComplexTypeInfo& complex);
  void AddCodeBlock(std::uint32_t start, std::uint32_t length, std::vector<std::uint8_t> bytes);
  void AddLine(const esi::CLineInfo& line);
  void AddDependencyList(const std::vector<const char*>& names);
  // Saves the model (the output path names the root dependency record).
  void Save(const std::string& outputPath);
  // Fails when writing the output would replace the input (the same file by any name).
  static void CheckOutput(const std::string& inputPath, const std::string& outputPath);
  [[noreturn]] static void Fail(const std::string& message);

 protected:
  // A memory with its one segment; the code memory's segment gets the blocks and lines.
  struct CMemory {
    esi::CSegmentGroupInfo Group{};
    esi::CSegmentInfo Segment{};
  };
  // Registers a memory of the given kind ("CODE" or "DATA") with section -21.
  void AddMemory(CMemory& memory, const char* kind, const char* name, std::uint32_t unitBits, bool code);
  // An area with its growing list of values; the list is fixed into the record on saving.
  struct CArea {
    esi::CAreaInfo Info{};
    CArea* Up = nullptr;
    std::vector<esi::PCValueInfo> Values;
  };
  CArea* NewArea(const char* name, CArea* parent);
  esi::CValueInfo* NewValue(CArea* area);
  // The first code block collected with that start, or null.
  const esi::CSectionInfo* FirstBlockAt(std::uint32_t start) const;

  IESIFile* File;
  std::ostream& Out;
  CMemory* CodeMemory = nullptr;
  std::size_t CodeBytesPerUnit = 1;
  std::deque<CArea> Areas;

 private:
  std::set<std::string, std::less<>> Texts;
  using CTypeKey = std::tuple<std::uint32_t, const char*, std::uint32_t, std::uint32_t, esi::CComplexTypeInfo*>;
  std::map<CTypeKey, std::unique_ptr<esi::CTypeInfo>> TypePool;
  std::map<std::vector<std::uintptr_t>, std::unique_ptr<esi::CComplexTypeInfo>> ComplexPool;
  std::vector<esi::CSectionInfo> Blocks;
  std::deque<std::vector<std::uint8_t>> BlockBytes;
  std::map<std::uint32_t, std::size_t> FirstBlock;
  // The line records of the first translator in the order given (only the fields the
  // readers fill), and on saving the line array of the code segment.
  struct CNewLine {
    std::uint32_t Address, Line;
    esi::CAreaInfo* Area;
  };
  std::vector<CNewLine> NewLines;
  std::vector<esi::CLineInfo> LineArray;
  // The line table of the second translator, which drops a record whose line and area a
  // stored one has: how many stored records hold each (line, area) is kept beside it, so
  // the check is a lookup instead of a scan of the table.
  std::map<std::uint32_t, esi::CLineInfo> Lines;
  std::map<std::pair<std::uint32_t, const esi::CAreaInfo*>, int> LineKeys;
  std::deque<std::vector<esi::CDependenceInfo>> Dependencies;
  std::deque<esi::CValueInfo> Values;
  std::vector<esi::CDependenceInfo> RootChildren;
  esi::CFormatInfo Format{esi::kFormatVersion};
  esi::CDependenceInfo Root{};
};

}  // namespace conv
