// Symbols and the symbol table.
#include <algorithm>

#include "asm/engine/engine_messages.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

[[noreturn]] void ThrowDuplicate(const char* name) {
  throw CStrException(CString(name) + " : " + GetMessageText(25));
}

}  // namespace

CSymbol::CSymbol(const char* name, CSourceFile* file, int line, int column)
    : name_(name), file_(file), line_(line), column_(column) {
  slot.rec.Name = name_.c_str();
  slot.rec.Type = 2;
}

void CSymbol::SetCount(std::uint32_t count) {
  esi::CValueInfo& r = *Rec();
  r.Count = count;
  r.Bytes = count * ((r.Width + 7) / 8);
  r.ValueBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(count) * r.Width + 7) / 8);
}

void CSymbol::SetTypeName(const char* text) {
  typeName_ = text;
  decl_.TypeName = typeName_.c_str();
}

void CSymbol::MarkThreadLabel() {
  Rec()->Flags |= 0x40;
  hasExtra_ = true;
  Rec()->Extra = &extra_;
}

void CSymbol::RemoveReference(CExpression* e) {
  refs_.erase(std::remove_if(refs_.begin(), refs_.end(), [&](const auto& r) { return r.first == e; }),
              refs_.end());
}

void CSymbol::ResolveTo(std::int32_t value) {
  Rec()->First = static_cast<std::uint32_t>(value);
  resolved_ = true;
  // Finishing one reference can free its expression; the list is taken over first.
  std::vector<std::pair<CExpression*, CExprNode*>> refs;
  refs.swap(refs_);
  for (auto& r : refs) r.first->Resolve(r.second);
}

void CSymbol::ExpressionFinished(std::int32_t value) {
  esi::CValueInfo& r = *Rec();
  r.Flags = (r.Flags & ~kKindMask) | kValueConstant;
  ResolveTo(value);
}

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

void CSymbol::Place(CSegment* segment, std::uint32_t address, std::uint32_t count) {
  esi::CValueInfo& r = *Rec();
  segment_ = segment;
  space_ = segment->Space();
  r.ResourceName = space_->DefaultName().c_str();
  r.Width = space_->UnitBits();
  r.Flags = (r.Flags & ~kKindMask) | kValueAddress;
  r.First = address;
  SetCount(count);
  if (segment->Relocatable()) {
    segment->AddValue(&slot);
  } else {
    ResolveTo(static_cast<std::int32_t>(address));
  }
}

void CSymbol::PlaceSegmentSymbol(CSegment* segment) {
  esi::CValueInfo& r = *Rec();
  segment_ = segment;
  space_ = segment->Space();
  r.ResourceName = space_->DefaultName().c_str();
  r.Width = space_->UnitBits();
  r.Flags = (r.Flags & ~kKindMask) | kValueAddress | kFlagSegment;
  r.First = 0;
  if (segment->Relocatable()) segment->AddValue(&slot);
  else ResolveTo(0);
}

// ---------------------------------------------------------------- table

CSymbol* CSymbolList::Find(const char* name) const {
  auto it = index_.find(std::string_view(name ? name : ""));
  return it == index_.end() ? nullptr : it->second;
}

CSymbol* CSymbolList::Insert(const char* name, int line, int column) {
  storage_.emplace_back(name, file_, line, column);
  CSymbol* s = &storage_.back();
  index_.emplace(s->Name().View(), s);
  return s;
}

CSymbol* CSymbolList::Declare(const char* name, int line, int column) {
  if (CSymbol* s = Find(name)) return s;
  return Insert(name, line, column);
}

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

CSymbol* CSymbolList::DefineAt(const char* name, int line, int column, CSegment* segment,
                               std::uint32_t address, std::uint32_t count) {
  CSymbol* s = Define(name, line, column);
  s->Place(segment, address, count);
  return s;
}

CSymbol* CSymbolList::DefineSegmentSymbol(CSegment* segment, int line, int column) {
  CSymbol* s = Define(segment->GetName().c_str(), line, column);
  s->PlaceSegmentSymbol(segment);
  return s;
}

CSymbol* CSymbolList::Public(const char* name, int line, int column) {
  CSymbol* s = Find(name);
  if (s && (s->Rec()->Flags & kFlagExternal)) ThrowDuplicate(name);
  if (!s) s = Insert(name, line, column);
  s->Rec()->Flags |= kFlagPublic;
  return s;
}

CSymbol* CSymbolList::External(const char* name, int line, int column, CMemorySpace* space) {
  CSymbol* s = Define(name, line, column);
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
  std::vector<CSymbol*> out;
  out.reserve(storage_.size());
  for (const CSymbol& s : storage_) out.push_back(const_cast<CSymbol*>(&s));
  std::stable_sort(out.begin(), out.end(), [](CSymbol* a, CSymbol* b) {
    return CompareNoCase(a->Name(), b->Name()) < 0;
  });
  return out;
}

void CSymbolList::CheckSymbols() {
  const CSymbol* first = nullptr;
  for (const CSymbol& s : storage_) {
    if ((s.slot.rec.Flags & kKindMask) != kValueUndefined || s.defining_) continue;
    if (!first || CompareNoCase(s.Name(), first->Name()) < 0) first = &s;
  }
  if (first) {
    CString text = CString(GetMessageText(10)) + " '" + first->Name() + "'";
    throw CPosException(text, first->Line(), first->Column());
  }
}

void CSymbolList::Write(IESIFile* file, std::vector<CValueSlot*>& valueList) {
  for (CSymbol* s : Sorted()) {
    esi::CValueInfo* r = s->Rec();
    if (s->defining_) r->Expression = s->defining_->WriteTree(file);
    if (!s->segment_ || !s->segment_->Relocatable())
      file->GetSection(esi::kValueInfo)->Add(r, 1);
    if (s->hasExtra_) file->GetSection(esi::kExtraValueInfo)->Add(&s->extra_, 1);
    const std::uint32_t kind = r->Flags & kKindMask;
    if (!(r->Flags & kFlagExternal) && (kind == kValueExpression || kind == kValueAddress)) {
      s->fileLine_.Name = s->file_ ? s->file_->area.Name : nullptr;
      s->fileLine_.Line = static_cast<std::uint32_t>(s->line_ < 0 ? 0 : s->line_);
      s->decl_.Flags = r->Count == 0 ? 1 : 0;
      s->decl_.Name = s->Name().c_str();
      s->decl_.Line1 = &s->fileLine_;
      s->decl_.Line2 = r->Count ? &s->fileLine_ : nullptr;
      file->GetSection(esi::kDeclarationInfo)->Add(&s->decl_, 1);
    }
    if ((r->Flags & (kFlagPublic | kFlagExternal)) || r->Count) valueList.push_back(s->Slot());
  }
}

}  // namespace Tolm
