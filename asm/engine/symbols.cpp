// Symbols and the symbol table.
#include <algorithm>
#include <cstring>

#include "asm/engine/engine_messages.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

[[noreturn]] void ThrowDuplicate(const char* name) { throw CStrException(CString(name) + " : " + GetMessageText(Msg::Duplicate)); }

}  // namespace

CSymbol::CSymbol(const char* name, CSourceFile* file, int line, int column)
    : name_(name), file_(file), line_(line), column_(column) {
  // The record points into name_, so the symbol must stay at its address and keep its name.
  slot.rec.Name = name_.c_str();
  slot.rec.Type = 2;
}

// Width has to be set before this call. Bytes rounds up per item, ValueBytes over the whole: 3
// items of 12 bits give 3 * 2 = 6 and (36 + 7) / 8 = 5.
void CSymbol::SetCount(std::uint32_t count) {
  esi::CValueInfo& r = *Rec();
  r.Count = count;
  r.Bytes = count * ((r.Width + 7) / 8);
  r.ValueBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(count) * r.Width + 7) / 8);
}

// decl_ points into typeName_, so the pointer is taken again after each change of the text.
void CSymbol::SetTypeName(const char* text) {
  typeName_ = text;
  decl_.TypeName = typeName_.c_str();
}

// Extra points into the symbol itself; hasExtra_ is what makes Write put that record into the
// file.
void CSymbol::MarkThreadLabel() {
  Rec()->Flags |= 0x40;
  hasExtra_ = true;
  Rec()->Extra = &extra_;
}

// Removes every entry of e, since one expression can refer to the symbol from several nodes.
// Without this, ResolveTo would call an expression that is gone.
void CSymbol::RemoveReference(CExpression* e) {
  refs_.erase(std::remove_if(refs_.begin(), refs_.end(), [&](const auto& r) { return r.first == e; }), refs_.end());
}

// The value and resolved_ are set before the references are told, so an expression that looks at
// the symbol during Resolve finds it finished.
void CSymbol::ResolveTo(std::int32_t value) {
  Rec()->First = static_cast<std::uint32_t>(value);
  resolved_ = true;
  // Finishing one reference can free its expression; the list is taken over first.
  std::vector<std::pair<CExpression*, CExprNode*>> refs;
  // After the swap refs_ is empty, so a RemoveReference made during the loop does not disturb the
  // list being walked.
  refs.swap(refs_);
  for (auto& r : refs) r.first->Resolve(r.second);
}

void CSymbol::ExpressionFinished(std::int32_t value) {
  esi::CValueInfo& r = *Rec();
  r.Flags = (r.Flags & ~kKindMask) | kValueConstant;
  ResolveTo(value);
}

// If e already has a value, the symbol gets its final kind and its references are resolved at
// once. Otherwise it stays of the expression kind, and defining_ keeps e, from which Write later
// makes the tree.
void CSymbol::DefineByExpression(CMemorySpace* space, CExpression* e) {
  std::int32_t v;
  esi::CValueInfo& r = *Rec();
  if (e->GetConstant(v)) {
    if (space) {
      segment_ = space->DefaultSegment();
      space_ = space;
      r.Flags = (r.Flags & ~kKindMask) | kValueAddress;
      r.ResourceName = space->DefaultName().c_str();
      r.Width = space->UnitBits();
    } else {
      r.Flags = (r.Flags & ~kKindMask) | kValueConstant;
    }
    ResolveTo(v);
    return;
  }
  r.Flags = (r.Flags & ~kKindMask) | kValueExpression;
  space_ = space;
  defining_ = e;
  e->SetDefinedSymbol(this);
}

// In a relocatable segment, address is only an offset, so the references stay open and the segment
// lists the slot. In any other segment the address is final and is passed on through ResolveTo.
void CSymbol::Place(CSegment* segment, std::uint32_t address, std::uint32_t count) {
  esi::CValueInfo& r = *Rec();
  // A label on a reservation is placed by the label and again by the reservation (with its
  // size): the segment lists the symbol once.
  const bool listed = listedIn_ == segment;
  segment_ = segment;
  space_ = segment->Space();
  r.ResourceName = space_->DefaultName().c_str();
  // SetCount below computes the sizes from Width, so the width has to be stored first.
  r.Width = space_->UnitBits();
  r.Flags = (r.Flags & ~kKindMask) | kValueAddress;
  r.First = address;
  SetCount(count);
  if (segment->Relocatable()) {
    if (!listed) segment->AddValue(&slot);
    listedIn_ = segment;
  } else {
    ResolveTo(static_cast<std::int32_t>(address));
  }
}

// The symbol stands for the start of the segment, hence the value 0. The count is not touched
// here, unlike in Place.
void CSymbol::PlaceSegmentSymbol(CSegment* segment) {
  esi::CValueInfo& r = *Rec();
  segment_ = segment;
  space_ = segment->Space();
  r.ResourceName = space_->DefaultName().c_str();
  r.Width = space_->UnitBits();
  r.Flags = (r.Flags & ~kKindMask) | kValueAddress | kFlagSegment;
  r.First = 0;
  if (segment->Relocatable()) {
    if (listedIn_ != segment) segment->AddValue(&slot);
    listedIn_ = segment;
  } else {
    ResolveTo(0);
  }
}

// ---------------------------------------------------------------- table

CSymbol* CSymbolList::Find(const char* name) const {
  // A null name is looked up as the empty text, because a string_view cannot be built from null.
  auto it = index_.find(std::string_view(name ? name : ""));
  return it == index_.end() ? nullptr : it->second;
}

// Does not look for an existing symbol; the callers do that first.
CSymbol* CSymbolList::Insert(const char* name, int line, int column) {
  if (index_.empty()) index_.reserve(1024);
  CSymbol* s = &storage_.Emplace(name, file_, line, column);
  // The key is a view of the symbol's own name, not of the caller's text, which may be gone later.
  // It stays valid only while storage_ leaves its symbols in place.
  index_.emplace(s->Name().View(), s);
  return s;
}

// For a name that is used, perhaps before its definition. A new symbol stays undefined, and
// CheckSymbols reports it if no definition follows.
CSymbol* CSymbolList::Declare(const char* name, int line, int column) {
  if (CSymbol* s = Find(name)) return s;
  return Insert(name, line, column);
}

// Takes over a symbol that has only been mentioned so far and moves its position to the
// definition. The kind is not set here: until the caller does so, a second Define of the name
// still passes.
CSymbol* CSymbolList::Define(const char* name, int line, int column) {
  if (CSymbol* s = Find(name)) {
    if (s->Kind() != kValueUndefined || s->defining_) ThrowDuplicate(name);
    s->file_ = file_;
    s->line_ = line;
    s->column_ = column;
    return s;
  }
  return Insert(name, line, column);
}

CSymbol* CSymbolList::DefineAt(const char* name, int line, int column, CSegment* segment, std::uint32_t address,
                               std::uint32_t count) {
  CSymbol* s = Define(name, line, column);
  s->Place(segment, address, count);
  return s;
}

CSymbol* CSymbolList::DefineSegmentSymbol(CSegment* segment, int line, int column) {
  CSymbol* s = Define(segment->GetName().c_str(), line, column);
  s->PlaceSegmentSymbol(segment);
  return s;
}

// May come before or after the definition, as it only sets a flag. A public name without a
// definition still fails in CheckSymbols.
CSymbol* CSymbolList::Public(const char* name, int line, int column) {
  CSymbol* s = Find(name);
  if (s && (s->Rec()->Flags & kFlagExternal)) ThrowDuplicate(name);
  if (!s) s = Insert(name, line, column);
  s->Rec()->Flags |= kFlagPublic;
  return s;
}

// The symbol gets a kind at once, so CheckSymbols accepts it, but no value, so its references stay
// open.
CSymbol* CSymbolList::External(const char* name, int line, int column, CMemorySpace* space) {
  CSymbol* s = Define(name, line, column);
  // Define lets a symbol through that was made public but not defined, so that clash is tested
  // here.
  if (s->Rec()->Flags & kFlagPublic) ThrowDuplicate(name);
  esi::CValueInfo& r = *s->Rec();
  r.Flags |= kFlagExternal;
  if (space) {
    s->space_ = space;
    r.Flags = (r.Flags & ~kKindMask) | kValueAddress;
    r.ResourceName = space->DefaultName().c_str();
    r.Width = space->UnitBits();
  } else {
    r.Flags = (r.Flags & ~kKindMask) | kValueConstant;
  }
  return s;
}

std::vector<CSymbol*> CSymbolList::Sorted() const {
  // Names are unique without case, so the keys are unique too. The keys lie one after
  // another in one text and the sort moves small records, not strings.
  struct Keyed {
    std::size_t at;
    std::size_t length;
    CSymbol* symbol;
  };
  std::string keys;
  std::vector<Keyed> keyed;
  keyed.reserve(storage_.Size());
  storage_.ForEach([&](const CSymbol& s) {
    const std::string key = NoCaseKey(s.Name().View());
    // Positions are stored instead of pointers because keys may reallocate while it grows; the
    // text pointer is taken after the last append.
    keyed.push_back({keys.size(), key.size(), const_cast<CSymbol*>(&s)});
    keys += key;
  });
  const char* text = keys.data();
  // The order of std::string's operator<: bytes compared as unsigned, then the shorter first.
  std::sort(keyed.begin(), keyed.end(), [text](const Keyed& a, const Keyed& b) {
    // Only the common length is compared: "ab" and "abc" are equal over two bytes, and the length
    // then puts "ab" first.
    const int c = std::memcmp(text + a.at, text + b.at, std::min(a.length, b.length));
    return c != 0 ? c < 0 : a.length < b.length;
  });
  std::vector<CSymbol*> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(k.symbol);
  return out;
}

// Reports one symbol, the first by name without case and not by position: with zeta and Alpha both
// undefined, the message names Alpha. A symbol whose defining expression is still open counts as
// defined.
void CSymbolList::CheckSymbols() {
  const CSymbol* first = nullptr;
  storage_.ForEach([&](const CSymbol& s) {
    if ((s.slot.rec.Flags & kKindMask) != kValueUndefined || s.defining_) return;
    if (!first || CompareNoCase(s.Name(), first->Name()) < 0) first = &s;
  });
  if (first) {
    CString text = CString(GetMessageText(Msg::UndefinedSymbol)) + " '" + first->Name() + "'";
    throw CPosException(text, first->Line(), first->Column());
  }
}

// Works in two passes over the sorted symbols. The first gives the slots their final records; the
// second writes trees and declarations, which may point at symbols later in the order and so need
// those records in place.
void CSymbolList::Write(IESIFile* file, std::vector<CValueSlot*>& valueList) {
  const std::vector<CSymbol*> sorted = Sorted();
  decls_.clear();
  fileLines_.clear();
  fileLines_.reserve(sorted.size());  // the declarations point into it
  decls_.reserve(sorted.size());
  // The value records the file takes from here (those of relocatable segments went with
  // their segment), copied into one array in name order: the slots answer with the copy,
  // so whatever points at a symbol from now on leads into the array.
  values_.clear();
  // The slots keep addresses inside values_, so it must not reallocate during the loop.
  values_.reserve(sorted.size());
  for (CSymbol* s : sorted) {
    if (s->segment_ && s->segment_->Relocatable()) continue;
    values_.push_back(*s->Rec());
    s->Slot()->written = &values_.back();
  }
  if (!values_.empty()) file->GetSection(esi::kValueInfo)->Add(values_.data(), static_cast<int>(values_.size()));
  for (CSymbol* s : sorted) {
    esi::CValueInfo* r = s->Rec();
    if (s->defining_) r->Expression = s->defining_->WriteTree(file);
    if (s->hasExtra_) file->GetSection(esi::kExtraValueInfo)->Add(&s->extra_, 1);
    const std::uint32_t kind = r->Flags & kKindMask;
    // Constants and external symbols get no declaration.
    if (!(r->Flags & kFlagExternal) && (kind == kValueExpression || kind == kValueAddress)) {
      s->fileLine_.Name = s->file_ ? s->file_->area.Name : nullptr;
      s->fileLine_.Line = static_cast<std::uint32_t>(s->line_ < 0 ? 0 : s->line_);
      // A symbol without a size is declared with flag 1 and no second line; one with a count uses
      // the same line for both.
      s->decl_.Flags = r->Count == 0 ? 1 : 0;
      s->decl_.Name = s->Name().c_str();
      s->decl_.Line1 = &s->fileLine_;
      s->decl_.Line2 = r->Count ? &s->fileLine_ : nullptr;
      fileLines_.push_back(s->fileLine_);
      decls_.push_back(s->decl_);
      // The copied declaration still points at the symbol's own fileLine_, so it is turned to the
      // copy in fileLines_.
      decls_.back().Line1 = &fileLines_.back();
      if (r->Count) decls_.back().Line2 = &fileLines_.back();
    }
    if ((r->Flags & (kFlagPublic | kFlagExternal)) || r->Count) valueList.push_back(s->Slot());
  }
  // Handed over in the order the symbols' own records would have been: the file comes out
  // the same.
  if (!decls_.empty()) file->GetSection(esi::kDeclarationInfo)->Add(decls_.data(), static_cast<int>(decls_.size()));
}

}  // namespace Tolm

namespace Tolm {

// Builds a key whose byte order is the order without case. A character outside ASCII becomes 0xFF
// and three bytes of its folded code point, so it sorts after ASCII: Ж, bytes D0 96, decodes to
// 0x416, folds to 0x436 and gives FF 00 04 36.
std::string NoCaseKey(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    // The folded code point of one character, as CompareNoCase sees it.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
    // A stray byte with no continuation keeps its own value as the code point, so malformed text
    // still yields a key.
    std::uint32_t cp = p[0];
    // clang-format off
    if (n == 2) cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (n == 3) cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else if (n >= 4) cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    // The lower-case folding of CompareNoCase.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;
    else if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;
    else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;
    // clang-format on
    key += static_cast<char>(0xFF);
    key += static_cast<char>((cp >> 16) & 0xFF);
    key += static_cast<char>((cp >> 8) & 0xFF);
    key += static_cast<char>(cp & 0xFF);
    i += n;
  }
  return key;
}

}  // namespace Tolm
