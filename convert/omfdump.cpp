// The record dump of absconv: every record of the input, readable and raw, printed just
// before it is converted. The print base is a state of the stream, as the fields below
// switch it: numbers marked hexadecimal or decimal set it, the others use what is set.
#include <bitset>

#include "convert/omfconverter.h"

namespace conv {

namespace {

// Bytes of a record read for the listing only: what lies outside the record reads as 0
// and names are cut at the record's end, so a damaged record can still be shown.
struct CView {
  const std::uint8_t* Data;
  std::size_t Size;
  unsigned At(std::size_t i) const { return i < Size ? Data[i] : 0; }
  unsigned Word(std::size_t i) const { return At(i) | (At(i + 1) << 8); }
  std::string Name(std::size_t lengthAt) const {
    const std::size_t start = lengthAt + 1;
    if (start >= Size) return {};
    const std::size_t n = std::min<std::size_t>(At(lengthAt), Size - start);
    return std::string(reinterpret_cast<const char*>(Data + start), n);
  }
  // The content byte just before the last one.
  unsigned LastButOne() const { return Size >= 2 ? Data[Size - 2] : 0; }
};

}  // namespace

void COmfConverter::DumpRecord(const CRecord& r) {
  std::ostream& o = Out;
  const CView v{r.Data, r.Size};
  const std::size_t length = r.Size + 1;
  o << "\ntype = 0x" << std::hex << unsigned(r.Type) << "\n";
  switch (r.Type) {
    case 0x02: {
      o << "\tmodule header\n\tmodule name=\"" << v.Name(0) << "\"\n\tTRN ID = ";
      const unsigned id = v.LastButOne();
      // clang-format off
      if (id == 0xFD) o << "ASM51\n";
      else if (id == 0xFE) o << "PL/M-51\n";
      else if (id == 0xFF) o << "RL51\n";
      else o << "unknown " << std::hex << id << "\n";
      // clang-format on
      break;
    }
    case 0x04: {
      o << "\tmodule end\n\tmodule name=<" << v.Name(0) << ">\n";
      const unsigned banks = v.LastButOne();
      for (unsigned b = 0; b < 4; ++b)
        if (banks & (1u << b)) o << "\tbank #" << b << "\n";
      break;
    }
    case 0x06:
      o << "\tcontent record\n\toffset = " << std::hex << v.Word(1) << "\n\tSEG ID = " << std::hex << v.At(0)
        << "\n\tlength = " << std::hex << (length >= 4 ? length - 4 : 0) << "\n";
      break;
    case 0x10: {
      static const char* const kBlocks[6] = {"\tMODULE",     "\tDO",     "\tPROCEDURE",
                                             "\tMODULE END", "\tDO END", "\tPROCEDURE END"};
      const unsigned block = v.At(0);
      o << "\tscope definition record\n\tblock type=" << (block < 6 ? kBlocks[block] : "") << " \"" << v.Name(1)
        << "\"\n";
      break;
    }
    case 0x12:
    case 0x22: DumpDebugItems(r); break;
    case 0x24:
      o << "\tsource path record\n\t" << std::hex << v.At(0) << "\t" << std::hex << v.At(1) << "\t" << std::hex
        << v.At(2) << "\n\tpath = " << v.Name(3) << "\n";
      break;
    default:
      o << "\tlength = " << std::dec << length << "\n\tdump\n";
      for (std::size_t i = 0; i < r.Size; ++i) {
        const unsigned b = r.Data[i];
        o << "\t" << std::hex << b << "\t" << std::dec << b << "\t" << static_cast<char>(b) << "\t" << std::bitset<8>(b)
          << "\n";
      }
      o << "\t/dump\n";
      break;
  }
  o << "\traw hex dump\n";
  for (std::size_t i = 0; i < 3; ++i) o << std::hex << unsigned(r.Raw[i]) << " ";
  o << "\n";
  for (std::size_t i = 3; i < r.RawSize; ++i) o << std::hex << unsigned(r.Raw[i]) << " ";
  o << "\n\t/raw hex dump\n\traw dump\n";
  o.write(reinterpret_cast<const char*>(r.Raw), static_cast<std::streamsize>(r.RawSize));
  o << "\n\t/raw dump\n\n\n";
}

void COmfConverter::DumpDebugItems(const CRecord& r) {
  std::ostream& o = Out;
  const CView v{r.Data, r.Size};
  o << "\tdebug items record\n";
  const unsigned def = v.At(0);
  if (def <= 2) {
    o << (def == 0 ? "\tLOCAL SYMBOLS" : def == 1 ? "\tPUBLIC SYMBOLS" : "\tSEGMENT SYMBOLS");
    for (std::size_t pos = 1; pos < r.Size; pos += 6 + v.At(pos + 5)) {
      o << "\n\tname = " << v.Name(pos + 5) << "\n";
      if (def == 2) {
        o << "\toffset=" << v.Word(pos + 2) << "\n";
        continue;
      }
      o << "\tsym_usage_type = " << (v.At(pos + 1) & 7) << "\n";
      if (r.Type == 0x22) o << "\ttype = 0x" << std::hex << v.At(pos + 4) << "\n";
      o << "\toffset=" << std::hex << v.Word(pos + 2) << "\n";
    }
  } else if (def == 3) {
    const std::size_t count = r.Size >= 1 ? (r.Size - 1) / 5 : 0;
    o << "\tLINE NUMBERS\tcount=" << count << "\n";
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 1 + 5 * i;
      o << "\tline=" << std::dec << v.Word(at + 3) << "\toffset=" << std::hex << v.Word(at + 1) << "\n";
    }
  }
  o << "\n";
}

void COmfConverter::DumpTypeItem(const char* label, const esi::CTypeInfo* type, std::uint32_t index) {
  Out << label;
  if (type)
    Out << " " << (type->Name ? type->Name : "");
  else
    Out << " ???";
  Out << "\t" << index << "\n";
}

}  // namespace conv
