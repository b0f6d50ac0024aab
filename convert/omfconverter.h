// absconv's reader: absolute object files in the OMF-51 format of the Keil 8051 tool chain
// (and the OMF-51 output of the IAR AVR tool chain) turned into code blocks, line records,
// nested areas, symbol values, types and source-file dependencies.
//
// The input is read whole and walked record by record; every field is read only inside
// its own item and record, and a record or item that does not fit ends the conversion
// with a message instead of saving what was read so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/esiwriter.h"

namespace conv {

// Source files named by the dependency records (or the module list), found again by
// their bare name (a module name) or their name with extension (a source path record).
class CSourceTable {
 public:
  void Register(const std::string& path);
  const char* FindModule(const std::string& name);
  const char* FindFile(const std::string& name);

 private:
  const char* Pool(const std::string& text) { return Texts.insert(text).first->c_str(); }
  std::set<std::string, std::less<>> Texts;
  std::map<std::string, const char*> ByModule, ByFile;
};

// Trims blanks, tabs and one pair of enclosing double quotes; stored "\" separators
// become "/".
std::string NormalizePath(const std::string& path);

class COmfConverter : public CEsiWriter {
 public:
  COmfConverter(IESIFile* file, std::ostream& out);

  // Reads the input file and saves the ESI file; throws CConvertError on any failure.
  void Convert(const std::string& inputPath, const std::string& outputPath);
  // The same on an input already in memory (name is used in messages).
  void ConvertImage(const std::uint8_t* data, std::size_t size, const std::string& name, const std::string& outputPath);
  // Only reads the records into the model (the fuzz target and the tests stop here).
  void ReadImage(const std::uint8_t* data, std::size_t size, const std::string& name);

  esi::CTypeInfo* TypeForIndex(std::uint8_t index);

 private:
  // One record of the file: its type, its content (without the checksum) and where it
  // starts in the file.
  struct CRecord {
    std::uint8_t Type;
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Offset;
    const std::uint8_t* Raw;  // type byte, length, content, checksum
    std::size_t RawSize;
  };
  [[noreturn]] void Damaged(const CRecord& r, const char* what) const;
  void ReadModuleList();
  void ReadContent(const CRecord& r);
  void ReadScope(const CRecord& r);
  void ReadDebugItems(const CRecord& r);
  void ReadSourcePath(const CRecord& r);
  void ReadDependencies(const CRecord& r);
  void ReadTypeDefinitions(const CRecord& r);
  void DumpRecord(const CRecord& r);
  void DumpDebugItems(const CRecord& r);
  void DumpTypeItem(const char* label, const esi::CTypeInfo* type, std::uint32_t index);
  esi::CTypeInfo* MakeType(std::uint32_t flags, const char* name, std::uint32_t bits, std::uint32_t kind,
                           esi::CComplexTypeInfo* complex);

  std::string Input;
  CMemory Code, XData, Data, IData;
  esi::CTypeInfo Predefined[13]{};
  esi::CPointerMemoryInfo PointerMemories[5]{};
  esi::CGenericPointerMemoryType GenericPointer{};
  std::vector<std::map<std::uint32_t, esi::CTypeInfo*>> TypeMaps;
  std::map<std::string, esi::CTypeInfo*> StructNames;
  std::deque<esi::CTypeInfo> NamedStructs;
  std::deque<std::vector<esi::CFieldInfo>> FieldLists;
  CSourceTable Sources;
  CArea* Root = nullptr;
  CArea* Current = nullptr;
  const char* SourceName = nullptr;
  std::vector<const char*> DependencyNames;
};

}  // namespace conv
