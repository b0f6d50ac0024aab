/*
 * Keeps an ordered list of typed parameter records and presents them to the base class as text
 * lines, converting in both directions. New records come from one append routine, which owns them
 * and links each to its successor, while the public calls around it bracket their edits with
 * Changing and Changed. Lookups by name and by index share a mutable cursor, which makes reading
 * in stored order cheap but means that even const calls change state.
 */
#include "core/paramlist.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/textforms.h"

#include <locale.h>

namespace core {

namespace {

// Stored texts always use "." as the decimal point, whatever locale the program runs in.
locale_t CLocale() {
  // Created on first use and kept until the program ends.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

CParamList::~CParamList() = default;

std::string CParamList::ValueToString(const CParamInfo* param) {
  switch (param->Format) {
    case CValueFormat::vfDec: return std::to_string(param->Int);
    case CValueFormat::vfStr: return param->Text;
    case CValueFormat::vfBool: return param->Bool ? "true" : "false";
    case CValueFormat::vfFlt: {
      char buffer[64];
      // The switch affects only the calling thread and has to be undone, or later output of that
      // thread would lose its own locale. Fifteen significant digits are written, so a third
      // becomes 0.333333333333333 and finer digits do not survive the way through text.
      locale_t previous = uselocale(CLocale());
      std::snprintf(buffer, sizeof buffer, "%0.15Lg", param->Float);
      uselocale(previous);
      return buffer;
    }
    default: return std::string();
  }
}

void CParamList::StringToValue(const std::string& text, CParamInfo* param) {
  switch (param->Format) {
    case CValueFormat::vfDec: {
      // C syntax with the base from the prefix; the rest is ignored, out-of-range saturates.
      errno = 0;
      // "0x10" gives 16, "010" gives 8 and "12 pieces" gives 12; a text without a leading number
      // gives 0. Parsing in 64 bits leaves room to clamp: "3000000000" becomes 2147483647.
      long long v = std::strtoll(text.c_str(), nullptr, 0);
      param->Int = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
      break;
    }
    case CValueFormat::vfStr: param->Text = text; break;
    // Only the exact lower-case word counts; "True" or "1" gives false.
    case CValueFormat::vfBool: param->Bool = text == "true"; break;
    case CValueFormat::vfFlt: param->Float = strtold_l(text.c_str(), nullptr, CLocale()); break;
    default: break;
  }
}

std::string CParamList::ParamLine(const CParamInfo* param) {
  return core::ValueToString(IndexFileToString(param->Name, param->Description), ValueToString(param), param->Format);
}

void CParamList::ReadLine(const std::string& line, CParamInfo* param) {
  std::string namePart;
  // A format no marker has: still there afterwards, the line had no marker.
  const auto none = static_cast<CValueFormat>(0xFF);
  CValueFormat format = none;
  std::string value = core::StringToValue(line, namePart, format);
  std::string description;
  // Name and description are replaced even when the line carries no marker. The record then keeps
  // its former format and value.
  param->Name = StringToIndexFile(namePart, description);
  param->Description = description;
  if (format == none) return;  // no value either
  param->Format = format;
  StringToValue(value, param);
}

std::string CParamList::Get(int index) const {
  const CParamInfo* p = GetParam(index);
  return p ? ParamLine(p) : std::string();
}

int CParamList::GetCount() const { return static_cast<int>(FParams.size()); }

void CParamList::Put(int index, const std::string& line) {
  CParamInfo* p = GetParam(index);
  // An index out of range changes nothing and leaves Changing and Changed uncalled.
  if (!p) return;
  Changing();
  ReadLine(line, p);
  Changed();
}

CParamList::CParamInfo* CParamList::Append(const std::string& name, const std::string& description,
                                           CValueFormat format) {
  auto param = std::make_unique<CParamInfo>();
  param->Name = name;
  param->Description = description;
  param->Format = format;
  CParamInfo* raw = param.get();
  // Must come before the push, while back() is still the old last record. The raw pointers stay
  // good when the vector grows, because it moves only the owning pointers and not the records.
  if (!FParams.empty()) FParams.back()->Next = raw;
  FParams.push_back(std::move(param));
  return raw;
}

int CParamList::Add(const std::string& line) {
  Changing();
  // The record joins the list empty and is filled from the line afterwards; without a marker in
  // the line it stays vfUnknown.
  CParamInfo* p = Append(std::string(), std::string(), CValueFormat::vfUnknown);
  ReadLine(line, p);
  Changed();
  return GetCount() - 1;
}

void CParamList::Insert(int index, const std::string& line) {
  if (index != GetCount()) throw EStringListError("A parameter list inserts lines only at its end");
  Add(line);
}

void CParamList::Delete(int) { throw EStringListError("A parameter list does not delete single lines"); }

void CParamList::Clear() {
  FCursor = -1;
  // Clearing an empty list is no change, so Changing and Changed are skipped.
  if (FParams.empty()) return;
  Changing();
  FParams.clear();
  Changed();
}

void CParamList::Assign(const CStrings& source) {
  // Without this test the Clear below would destroy the records about to be copied.
  if (&source == this) return;
  auto* params = dynamic_cast<const CParamList*>(&source);
  if (!params) {
    CStrings::Assign(source);
    return;
  }
  CUpdateGuard guard(*this);
  Clear();
  Changing();
  for (const auto& s : params->FParams) {
    // Values are copied field by field, not through text, so floats keep their full precision.
    // Next is left out on purpose: Append links the new records among themselves, and a copied
    // pointer would lead into the source list.
    CParamInfo* p = Append(s->Name, s->Description, s->Format);
    p->Text = s->Text;
    p->Int = s->Int;
    p->Bool = s->Bool;
    p->Float = s->Float;
    p->Attributes = s->Attributes;
  }
  Changed();
}

CParamList::CParamInfo* CParamList::GetParam(const std::string& name) const {
  const int n = GetCount();
  if (FCursor >= 0 && FCursor < n) {
    // The record after the cursor is tried first. With the cursor at 2 of 5 records, asking for
    // the name at 3 takes one comparison and moves the cursor to 3. For a name stored twice in a
    // row, a second call therefore returns the second record. At the last record that record
    // itself is tried again, and otherwise the search starts from the front.
    if (FCursor + 1 < n && FParams[FCursor + 1]->Name == name) return FParams[++FCursor].get();
    if (FCursor + 1 == n && FParams[FCursor]->Name == name) return FParams[FCursor].get();
  }
  for (int i = 0; i < n; ++i)
    if (FParams[i]->Name == name) {
      FCursor = i;
      return FParams[i].get();
    }
  // After a miss the next lookup by name searches from the front.
  FCursor = -1;
  return nullptr;
}

CParamList::CParamInfo* CParamList::GetParam(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // Access by index moves the cursor too, so a following lookup by name tries the record after
  // this one first.
  FCursor = index;
  return FParams[index].get();
}

CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& description,
                                             CValueFormat format) {
  Changing();
  CParamInfo* p = Append(name, description, format);
  Changed();
  return p;
}

CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& description, int value) {
  Changing();
  CParamInfo* p = Append(name, description, CValueFormat::vfDec);
  // Set before Changed is called, so the record is complete by then; the overloads below keep the
  // same order.
  p->Int = value;
  Changed();
  return p;
}

CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& description, bool value) {
  Changing();
  CParamInfo* p = Append(name, description, CValueFormat::vfBool);
  p->Bool = value;
  Changed();
  return p;
}

CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& description,
                                             long double value) {
  Changing();
  CParamInfo* p = Append(name, description, CValueFormat::vfFlt);
  p->Float = value;
  Changed();
  return p;
}

CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& description,
                                             const std::string& value, uint16_t attributes) {
  Changing();
  CParamInfo* p = Append(name, description, CValueFormat::vfStr);
  p->Text = value;
  p->Attributes = attributes;
  Changed();
  return p;
}

namespace {
CParamList::CEditor& Editor() {
  // One editor serves all lists. As a local static it is built on first use, so it can be
  // installed even while other global objects are still being initialised.
  static CParamList::CEditor editor;
  return editor;
}
}  // namespace

bool CParamList::Edit(const std::string& caption) { return Editor() ? Editor()(caption, *this) : false; }

void CParamList::SetEditor(CEditor editor) { Editor() = std::move(editor); }

}  // namespace core
