/*
 * Holds the records of a style set and converts the set to and from its comma-separated text.
 * ParseStyleString drives a CReader, whose position only moves forward, so its calls must follow
 * the order in which StyleStringOf writes the fields. A default set is written as
 * 383,60,2,1,16777215,14120960,11,Courier New,10,0. Bad data raises EStyleString, and the parser
 * fills a separate set until the whole text has passed.
 */
#include "views/editor/srcstyles.h"

#include <algorithm>
#include <cctype>
#include <charconv>

const CStyleRecord* CStyleSet::Find(int index) const {
  for (const CStyleRecord& r : Records)
    if (r.Index == index) return &r;
  return nullptr;
}

// A second record for an index replaces the first in place, so the last one wins. The returned
// reference may dangle once a later Put appends.
CStyleRecord& CStyleSet::Put(const CStyleRecord& record) {
  for (CStyleRecord& r : Records)
    if (r.Index == record.Index) return r = record;
  Records.push_back(record);
  return Records.back();
}

namespace {

class CReader {
 public:
  explicit CReader(std::string_view text) : FText(text) {}
  bool AtEnd() const { return FPos >= FText.size(); }
  // A number up to the next comma (or the end); the default when the field is empty or
  // the text has ended. The comma is consumed.
  std::int64_t Number(std::int64_t def) {
    if (AtEnd()) return def;
    size_t end = FText.find(',', FPos);
    if (end == std::string_view::npos) end = FText.size();
    std::string_view field = FText.substr(FPos, end - FPos);
    FPos = end < FText.size() ? end + 1 : end;
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (field.empty()) return def;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The whole field must be a number that fits 64 bits, so "12x" throws; only blanks around it
    // are dropped.
    if (ec != std::errc() || p != field.data() + field.size()) throw EStyleString();
    return v;
  }
  // Exactly n characters, then a comma when one follows.
  std::string Chars(std::int64_t n) {
    // The length comes from the text, so it is held against what is left; substr alone would
    // quietly return a shorter name. Reading by length lets a font name contain commas.
    if (n < 0 || std::uint64_t(n) > FText.size() - FPos) throw EStyleString();
    std::string s(FText.substr(FPos, size_t(n)));
    FPos += size_t(n);
    if (!AtEnd()) {
      if (FText[FPos] != ',') throw EStyleString();
      ++FPos;
    }
    return s;
  }
  // The flag letters of a record up to its "#".
  void Flags(CStyleRecord& r) {
    while (!AtEnd() && FText[FPos] != '#') {
      // The cast keeps the argument in the range toupper requires; small letters count like
      // capitals.
      switch (std::toupper(static_cast<unsigned char>(FText[FPos]))) {
        case 'B': r.Bold = true; break;
        case 'I': r.Italic = true; break;
        case 'U': r.Underline = true; break;
        case ' ': break;
        default: throw EStyleString();
      }
      ++FPos;
    }
    if (!AtEnd()) ++FPos;  // "#"
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

std::uint32_t Colour(std::int64_t v) {
  if (v < 0 || v > 0xFFFFFFFF) throw EStyleString();
  return std::uint32_t(v);
}

}  // namespace

void ParseStyleString(std::string_view text, CStyleSet& set) {
  CStyleSet result;
  try {
    CReader r(text);
    // Each setting's initial value serves as its own default, so an empty text leaves 383, 60, 2
    // and 1. Numbers beyond the int range are clamped, not refused.
    for (int& s : result.Settings) s = int(std::clamp<std::int64_t>(r.Number(s), INT32_MIN, INT32_MAX));
    result.SelFore = Colour(r.Number(CStyleSet::DefaultSelFore));
    result.SelBack = Colour(r.Number(CStyleSet::DefaultSelBack));
    if (!r.AtEnd()) {
      const std::int64_t n = r.Number(0);
      result.FontName = r.Chars(n);
    }
    const std::int64_t size = r.Number(CStyleSet::DefaultFontSize);
    if (size < 1 || size > 1000) throw EStyleString();
    result.FontSize = int(size);
    const std::int64_t count = r.Number(0);
    if (count < 0) throw EStyleString();
    // A count larger than the records present is accepted, as the loop also ends with the text.
    for (std::int64_t i = 0; i < count && !r.AtEnd(); ++i) {
      CStyleRecord rec;
      const std::int64_t index = r.Number(0);
      if (index < 0 || index > 255) throw EStyleString();
      rec.Index = int(index);
      rec.Fore = Colour(r.Number(0));
      rec.Back = Colour(r.Number(0xFFFFFF));
      r.Flags(rec);
      result.Put(rec);
    }
  } catch (const EStyleString&) {
    // After an error the caller's settings are the defaults, while its colours, font and records
    // stay as they were.
    std::copy(std::begin(CStyleSet::DefaultSettings), std::end(CStyleSet::DefaultSettings), set.Settings);
    throw;
  }
  set = std::move(result);
}

std::string StyleStringOf(const CStyleSet& set) {
  std::string s;
  for (int v : set.Settings) s += std::to_string(v) + ",";
  s += std::to_string(set.SelFore) + "," + std::to_string(set.SelBack) + ",";
  s += std::to_string(set.FontName.size()) + "," + set.FontName + ",";
  s += std::to_string(set.FontSize) + ",";
  // The count is cut to MaxRecords before it is written, so it agrees with the number of records
  // that follow.
  const size_t count = std::min<size_t>(set.Records.size(), CStyleSet::MaxRecords);
  s += std::to_string(count);
  if (count > 0) s += ",";
  for (size_t i = 0; i < count; ++i) {
    const CStyleRecord& r = set.Records[i];
    s += std::to_string(r.Index) + "," + std::to_string(r.Fore) + "," + std::to_string(r.Back) + ",";
    if (r.Bold) s += "B";
    if (r.Italic) s += "I";
    if (r.Underline) s += "U";
    s += "#";
  }
  return s;
}
