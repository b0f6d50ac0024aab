// Shared pieces of the converter tests: a writer of OMF-51 records and AVR object files
// (for the records no free tool writes), running the converters in process or as the
// shipped programs, and reading back the ESI file they wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/tests/test_util.h"

namespace convtest {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }
inline void Word(Bytes& to, unsigned w) {
  to.push_back(static_cast<std::uint8_t>(w));
  to.push_back(static_cast<std::uint8_t>(w >> 8));
}
inline void Name(Bytes& to, const std::string& s) {
  to.push_back(static_cast<std::uint8_t>(s.size()));
  to.insert(to.end(), s.begin(), s.end());
}

// OMF-51 records: type, 16-bit length (content + checksum), content, checksum.
struct COmfWriter {
  Bytes Image;

  COmfWriter& Record(std::uint8_t type, const Bytes& content) {
    Image.push_back(type);
    Word(Image, unsigned(content.size() + 1));
    Append(Image, content);
    std::uint8_t sum = type + std::uint8_t(content.size() + 1) + std::uint8_t((content.size() + 1) >> 8);
    for (std::uint8_t b : content) sum += b;
    Image.push_back(static_cast<std::uint8_t>(-sum));
    return *this;
  }
  COmfWriter& ModuleHeader(const std::string& name) {
    Bytes c;
    Name(c, name);
    c.push_back(0xFD);
    c.push_back(0);
    return Record(0x02, c);
  }
  COmfWriter& ModuleEnd(const std::string& name, std::uint8_t banks = 0) {
    Bytes c;
    Name(c, name);
    c.push_back(0);
    c.push_back(0);
    c.push_back(banks);
    c.push_back(0);
    return Record(0x04, c);
  }
  COmfWriter& Content(unsigned offset, const Bytes& data) {
    Bytes c{0};
    Word(c, offset);
    Append(c, data);
    return Record(0x06, c);
  }
  // Block types: 0 module, 1 do, 2 procedure, 3 to 5 their ends.
  COmfWriter& Scope(std::uint8_t block, const std::string& name) {
    Bytes c{block};
    Name(c, name);
    return Record(0x10, c);
  }
  struct CSymbol {
    std::string Name;
    std::uint8_t Usage;
    unsigned Offset;
    std::uint8_t Type = 0;
  };
  // Definition type 0 local, 1 public; record 0x12 or the typed 0x22.
  COmfWriter& Symbols(std::uint8_t record, std::uint8_t def, const std::vector<CSymbol>& symbols) {
    Bytes c{def};
    for (const CSymbol& s : symbols) {
      c.push_back(0);
      c.push_back(s.Usage);
      Word(c, s.Offset);
      c.push_back(s.Type);
      Name(c, s.Name);
    }
    return Record(record, c);
  }
  // (offset, line) pairs.
  COmfWriter& Lines(const std::vector<std::pair<unsigned, unsigned>>& lines) {
    Bytes c{3};
    for (auto [offset, line] : lines) {
      c.push_back(0);
      Word(c, offset);
      Word(c, line);
    }
    return Record(0x12, c);
  }
  COmfWriter& Types(const Bytes& items) { return Record(0x20, items); }
  COmfWriter& SourcePath(const std::string& path) {
    Bytes c{0, 0, 0};
    Name(c, path);
    return Record(0x24, c);
  }
  COmfWriter& Dependencies(const Bytes& items) { return Record(0x70, items); }
};

// Items of a dependency record.
inline Bytes FileItem(const std::string& name) {
  Bytes c{2, 0, 0, 0, 0, 0};
  Name(c, name);
  return c;
}
inline Bytes CommandItem(const std::string& text, bool longLength = false) {
  Bytes c{255};
  if (longLength) {
    c.push_back(0);
    Word(c, unsigned(text.size()));
  } else {
    c.push_back(static_cast<std::uint8_t>(text.size()));
  }
  c.insert(c.end(), text.begin(), text.end());
  return c;
}

// An AVR object file: header, 9-byte instruction records, file-name table.
struct CAvrRecord {
  std::uint32_t Address;
  std::uint16_t Word;
  std::uint8_t File;
  std::uint16_t Line;
};
inline Bytes AvrObject(const std::vector<CAvrRecord>& records, const std::vector<std::string>& files) {
  const std::uint32_t first = 0x1A, names = first + 9 * std::uint32_t(records.size());
  Bytes b;
  for (std::uint32_t v : {names, first})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  b.push_back(9);
  b.push_back(std::uint8_t(files.size()));
  const std::string title = "AVR Object File";
  b.insert(b.end(), title.begin(), title.end());
  b.push_back(0);
  for (const CAvrRecord& r : records) {
    Bytes rec{std::uint8_t(r.Address >> 16), std::uint8_t(r.Address >> 8), std::uint8_t(r.Address),
              std::uint8_t(r.Word >> 8),     std::uint8_t(r.Word),         r.File,
              std::uint8_t(r.Line >> 8),     std::uint8_t(r.Line),         0};
    Append(b, rec);
  }
  for (const std::string& f : files) {
    b.insert(b.end(), f.begin(), f.end());
    b.push_back(0);
  }
  b.push_back(0);
  return b;
}

// A loaded ESI file and what the tests look at in it.
class CEsi {
 public:
  explicit CEsi(const std::string& path);
  ~CEsi();
  CEsi(const CEsi&) = delete;
  CEsi& operator=(const CEsi&) = delete;
  bool Loaded() const { return Ok; }

  template <class T>
  std::vector<const T*> All(int type) const {
    std::vector<const T*> out;
    IESISection* s = File->GetSection(type);
    const T* p = static_cast<const T*>(s->GetData());
    for (int i = 0; i < s->GetCount(); ++i) out.push_back(p + i);
    return out;
  }
  const esi::CSegmentGroupInfo* Memory(const std::string& name) const;
  const esi::CSegmentInfo& Code() const { return Memory("%DefaultCodeMemory")->Segments[0]; }
  // Every code byte by byte address (units of unitBytes bytes).
  std::map<std::uint32_t, std::uint8_t> CodeBytes(unsigned unitBytes = 1) const;
  // (address, line) of every line record in order, and the area names.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Lines() const;
  const esi::CValueInfo* Value(const std::string& name) const;
  const esi::CDependenceInfo* Root() const;
  IESIFile* File = nullptr;

 private:
  bool Ok = false;
};

// The result of a conversion run in process.
struct CRun {
  bool Ok = false;
  std::string Output;  // what the converter printed (the dump, warnings, the error)
  std::string EsiPath;
};
CRun ConvertOmf(const Bytes& image, const std::string& dir, int translator = 0, bool dump = false);
CRun ConvertAvr(const Bytes& image, const std::string& dir, int translator = 0);

// Runs a shipped program with arguments (each quoted) in a folder; its standard output and
// exit code.
struct CExec {
  int Code = -1;
  std::string Output;
};
CExec Exec(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
bool HaveTool(const char* name);
std::string Dist(const std::string& name);
// Intel HEX through srec_cat, as a byte map of the addresses it fills.
std::map<std::uint32_t, std::uint8_t> HexBytes(const std::string& hexPath, const std::string& dir);

}  // namespace convtest
