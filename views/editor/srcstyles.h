// The editor's style string: the highlighting script's four settings, the selection colours,
// the font and one record per style, as text that desktops store ("Styles" of a source view).
//
//   s1,s2,s3,s4,selFore,selBack,n,<n characters of the font name>,size,count[,records]
//   record: index,fore,back,[B][I][U]#
//
// Colours are 0x00BBGGRR numbers. A missing number takes its default.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct CStyleRecord {
  int Index = 0;
  std::uint32_t Fore = 0;         // black
  std::uint32_t Back = 0xFFFFFF;  // white
  bool Bold = false, Italic = false, Underline = false;
  bool operator==(const CStyleRecord&) const = default;
};

struct CStyleSet {
  static constexpr int DefaultSettings[4] = {383, 60, 2, 1};
  static constexpr std::uint32_t DefaultSelFore = 0xFFFFFF;  // highlighted text
  static constexpr std::uint32_t DefaultSelBack = 0xD77800;  // highlight
  static constexpr int DefaultFontSize = 10;
  static constexpr int MaxRecords = 255;

  int Settings[4] = {383, 60, 2, 1};
  std::uint32_t SelFore = DefaultSelFore, SelBack = DefaultSelBack;
  std::string FontName = "Courier New";
  int FontSize = DefaultFontSize;
  std::vector<CStyleRecord> Records;

  bool operator==(const CStyleSet&) const = default;
  // The record of a style index, or null.
  const CStyleRecord* Find(int index) const;
  CStyleRecord& Put(const CStyleRecord& record);
};

class EStyleString : public std::runtime_error {
 public:
  EStyleString() : std::runtime_error("Invalid data in style string") {}
};

// Reads a style string into set. Throws EStyleString on bad data; the set's settings are
// reset to their defaults before the error leaves.
void ParseStyleString(std::string_view text, CStyleSet& set);
std::string StyleStringOf(const CStyleSet& set);
