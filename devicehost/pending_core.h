// TEMPORARY: the bit transfer and the link texts that the core library is about to
// provide. They live here only until the core's own versions land; then this header goes
// and its callers include the core's. Kept in a namespace of its own so that the two can
// never clash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pending_core {

// Copies count bits from bit sb of an array of sw-bit elements to bit db of an array of
// dw-bit elements. Elements take whole bytes; the padding bits behind an element whose
// width is not a multiple of 8 are skipped on both sides. Only the count destination bits
// change, and no byte outside the bits concerned is read or written.
void FastBitsTransfer2(const void* src, unsigned sb, unsigned sw, void* dst, unsigned db, unsigned dw,
                       unsigned count);

// Six bits of a link line's kind: bits 0-2 the right end, bits 3-5 the left end; in each
// group bit 0 is the arrow, bit 1 "?", bit 2 "~".
using CLinkType = unsigned;

std::string LinkToString(CLinkType type, std::string_view source, std::string_view target);
// 0 when no arrow text is found; source and target are then left as they were.
CLinkType StringToLink(std::string_view text, std::string& source, std::string& target);

}  // namespace pending_core

// ---------------------------------------------------------------- parameter lists
//
// TEMPORARY as well: the typed parameter list of the core, reduced to what the device
// wrapper uses. Lines read "name | description flt: value" (" dec: ", " str: ",
// " bool: ", " flt: " mark the kinds).
#include <memory>
#include <vector>

#include "core/stringlist.h"

namespace pending_core {

enum CValueFormat : std::uint8_t { vfUnknown = 0, vfDec = 2, vfStr = 5, vfBool = 7, vfFlt = 8 };

class CParamList : public CStrings {
 public:
  struct CParamInfo {
    std::string Name;
    std::string Describe;
    CValueFormat Format = vfUnknown;
    std::string Text;           // "str"
    std::uint32_t Attributes = 0;  // "str": the base folder in the two low bits
    std::int32_t Int = 0;       // "dec"
    bool Bool = false;          // "bool"
    long double Real = 0;       // "flt"
  };

  std::string Get(int index) const override;
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  void Put(int index, const std::string& line) override;
  int Add(const std::string& line) override;
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Clear() override { FItems.clear(); }
  void Assign(const CStrings& source) override;

  // First parameter of exactly that name, or null.
  CParamInfo* GetParam(const std::string& name);
  CParamInfo* GetParam(int index) { return index >= 0 && index < GetCount() ? FItems[index].get() : nullptr; }
  CParamInfo* AddParam(const std::string& name, const std::string& describe, CValueFormat format);
  CParamInfo* AddParam(const std::string& name, const std::string& describe, std::int32_t value);
  CParamInfo* AddParam(const std::string& name, const std::string& describe, bool value);
  CParamInfo* AddParam(const std::string& name, const std::string& describe, long double value);
  CParamInfo* AddParam(const std::string& name, const std::string& describe, const std::string& value,
                       std::uint32_t attributes);

  static std::string ValueToString(const CParamInfo& p);
  static void StringToValue(const std::string& text, CParamInfo& p);

 private:
  static void ReadLine(const std::string& line, CParamInfo& p);
  std::vector<std::unique_ptr<CParamInfo>> FItems;
  std::size_t FCursor = 0;
};

}  // namespace pending_core
