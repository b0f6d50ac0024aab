// Source files, predefined names, debug declarations and the object-file library.
#include <cstring>
#include <string>

#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"

namespace Tolm {

// ---------------------------------------------------------------- source files

CSourceFile::CSourceFile(CSourceFile* p, const CString& filePath)
    : parent(p), path(filePath), folder(GetPathDir(filePath)) {}

// current_ has to be null while the root is made: ResolvePath then counts the source's name from
// base_, as there is no current folder yet.
CSourceFileList::CSourceFileList(const CString& baseFolder, const CString& namesBase, const CString& source)
    : current_(nullptr), base_(baseFolder), namesBase_(namesBase) {
  root_ = std::make_unique<CSourceFile>(nullptr, ResolvePath(source));
  current_ = root_.get();
}

CString CSourceFileList::ResolvePath(const CString& name) const {
  return MakePathBeside(current_ ? current_->folder : base_, name);
}

// Remembers the name under its resolved path, the key by which SetCurrent finds it once the
// analyser reports that file. A later include of the same path replaces the entry.
CString CSourceFileList::ResolveInclude(const CString& name) {
  CString path = ResolvePath(name);
  written_[std::string(path.View())] = name;
  return path;
}

bool CSourceFileList::SetCurrent(const char* fileName) {
  // Compares the pointers, not the characters: a cheap way out while the same name string is
  // reported again and again. A new pointer with the same text is caught by the path comparisons
  // below.
  if (!fileName || fileName == last_) return false;
  last_ = fileName;
  if (current_->path == fileName) return false;
  const CString path = ResolvePath(CString(fileName));
  if (path == current_->path) return false;
  // Only the files that include the current one are searched, so a file included a second time
  // after it was left gets a new node in the tree.
  for (CSourceFile* f = current_->parent; f; f = f->parent) {
    if (f->path == path) {
      current_ = f;  // back in a file that included the one being left
      return true;
    }
  }
  CSourceFile* includer = current_;
  current_->children.push_back(std::make_unique<CSourceFile>(current_, path));
  current_ = current_->children.back().get();
  if (const auto it = written_.find(path.View()); it != written_.end()) {
    // A relative name counts from the including file's folder: prefixed with that folder as
    // its own name shows it, so a file included by an included file is named from the source.
    const std::string_view name = it->second.View();
    // With the includer written as "inc/a.h", the name "b.h" becomes "inc/b.h". Absolute names,
    // and names included from a file whose own written name has no slash, stay as they are.
    const std::string_view outer = includer->written.View();
    const std::size_t slash = outer.rfind('/');
    current_->written = !name.empty() && name.front() != '/' && slash != std::string_view::npos
                            ? CString(std::string(outer.substr(0, slash + 1)).append(name).c_str())
                            : it->second;
  }
  return true;
}

namespace {

// Gives a file and, recursively, its children their final names relative to namesBase; a module
// name replaces the file's own name first. The area and dependence records point into the text of
// path, so path must not change after they are set.
void NameFile(CSourceFile* f, const CString& namesBase) {
  if (!f->moduleName.IsEmpty()) {
    f->path = MakePathBeside(f->folder, f->moduleName);
    f->folder = GetPathDir(f->path);
  }
  const CString folder = MakeRelativePath(namesBase, f->folder);
  f->path = folder + GetPathName(f->path);
  f->area.Name = f->path.c_str();
  f->dependence.Name = f->path.c_str();
  for (auto& c : f->children) NameFile(c.get(), namesBase);
}

}  // namespace

// Overwrites the resolved paths that SetCurrent compares, so it belongs after the last change of
// file.
void CSourceFileList::ComputeNames() { NameFile(root_.get(), namesBase_); }

// ---------------------------------------------------------------- predefined names

CProcessorName::CProcessorName(const char* n, std::uint8_t cls, std::uint32_t count, std::uint32_t bits) : name(n) {
  esi::CValueInfo& r = slot.rec;
  r.Name = name.c_str();
  r.ResourceName = name.c_str();
  r.Type = cls;
  r.Count = count;
  r.Width = bits;
  r.Bytes = count * ((bits + 7) / 8);
  // ValueBytes counts the bits packed together, Bytes rounds each element up to whole bytes: 3
  // elements of 12 bits give Bytes 6 and ValueBytes 5. The 64-bit product keeps large counts from
  // overflowing.
  r.ValueBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(count) * bits + 7) / 8);
}

CProcessorName* CProcessorNames::Get(const List& l, const char* name) {
  auto it = l.find(std::string_view(name ? name : ""));
  return it == l.end() ? nullptr : it->second.get();
}

CProcessorName* CProcessorNames::Add(List& l, const char* what, const char* name, std::uint8_t cls, std::uint32_t count,
                                     std::uint32_t bits) {
  // Only the list at hand is checked, so a register and a pin, for instance, may share a name;
  // Find then decides which one is seen.
  if (Get(l, name)) throw CStrException(CString(what) + name);
  auto item = std::make_unique<CProcessorName>(name, cls, count, bits);
  CProcessorName* p = item.get();
  l.emplace(std::string(name), std::move(item));
  return p;
}

CProcessorName* CProcessorNames::AddRegister(const char* name, std::uint32_t count, std::uint32_t bits) {
  return Add(registers_, "Duplicate register ", name, 3, count, bits);
}
CProcessorName* CProcessorNames::AddPin(const char* name, std::uint32_t count) {
  return Add(pins_, "Duplicate pin ", name, 1, count, 1);
}
CProcessorName* CProcessorNames::AddFlag(const char* name) { return Add(flags_, "Duplicate flag ", name, 4, 1, 1); }
CProcessorName* CProcessorNames::AddBit(const char* name) { return Add(bits_, "Duplicate bit ", name, 4, 1, 1); }

CProcessorName* CProcessorNames::Find(const char* name) const {
  if (CProcessorName* p = FindPin(name)) return p;
  if (CProcessorName* p = FindRegister(name)) return p;
  if (CProcessorName* p = FindFlag(name)) return p;
  return FindSecond(name);
}

void CProcessorNames::PrepareValues() {
  std::size_t n = 0;
  for (const List* l : {&registers_, &bits_, &flags_, &pins_})
    for (auto& [key, item] : *l) {
      // Forgetting earlier copies first makes Rec() answer with the original record again, so a
      // repeated call does not keep pointers into the array cleared below.
      item->slot.written = nullptr;
      n += item->used ? 1 : 0;
    }
  usedArray_.clear();
  // The exact count is reserved because a reallocation during the push_back calls would leave the
  // slots already set pointing at freed memory.
  usedArray_.reserve(n);  // the slots point into it
  for (const List* l : {&registers_, &bits_, &flags_, &pins_})
    for (auto& [key, item] : *l)
      if (item->used && !item->slot.written) {  // a name in two lists is one record
        usedArray_.push_back(item->slot.rec);
        item->slot.written = &usedArray_.back();
      }
}

void CProcessorNames::Write(IESIFile* file) {
  // One array: the file keeps one block for them, where a record per name took one each.
  if (!usedArray_.empty())
    file->GetSection(esi::kValueInfo)->Add(usedArray_.data(), static_cast<int>(usedArray_.size()));
}

bool CAliasList::Define(const char* name, int tokenType, const char* tokenText, CProcessorNames* names) {
  if (aliases_.count(std::string_view(name))) return false;
  auto a = std::make_unique<Alias>();
  a->name = name;
  // A predefined name goes before a number token. Without names, or when none matches, only a
  // number token can make an alias.
  if (CProcessorName* p = names ? names->Find(tokenText) : nullptr) {
    a->target = p;
  } else {
    bool number = false;
    // Entries of -1 in the back end's list stand for no token and are passed over, even if
    // tokenType is -1 itself.
    for (int t : BackEnd().NumberTokens) number = number || (t != -1 && t == tokenType);
    if (!number) return false;
    esi::CValueInfo& r = a->slot.rec;
    r.Flags = kFlagConstantAlias;
    r.First = static_cast<std::uint32_t>(StringToNumber(tokenText));
    r.Count = 1;
    r.Width = 32;
    r.Bytes = 4;
    r.TotalBits = 32;
    r.ValueBytes = 4;
  }
  aliases_.emplace(std::string(name), std::move(a));
  return true;
}

void CAliasList::PublishConstants(CSymbolList& symbols) {
  for (auto& [key, a] : aliases_) {
    if (a->target) continue;
    CSymbol* s = symbols.Find(a->name.c_str());
    // A symbol that is not public, or that already has a definition of some kind, keeps what it
    // has, and the alias is then written by Write as usual.
    if (!s || !(s->Rec()->Flags & kFlagPublic) || s->Kind() != kValueUndefined) continue;
    s->ExpressionFinished(static_cast<std::int32_t>(a->slot.rec.First));
    a->published = true;
  }
}

void CAliasList::Write(CSourceFile* root, std::vector<CValueSlot*>& valueList) {
  for (auto& [key, a] : aliases_) {
    if (a->published) continue;
    // The copy replaces the whole record, so name and area are set after it. As the alias carries
    // its own copy, the predefined name need not be marked used. The list receives pointers to the
    // slots, so the aliases must outlive it.
    if (a->target) a->slot.rec = *a->target->Rec();
    a->slot.rec.Name = a->name.c_str();
    a->slot.rec.Area = &root->area;
    valueList.push_back(&a->slot);
  }
}

// ---------------------------------------------------------------- debug declarations

CVariable::CVariable(std::uint32_t kind) : slot_(&own_) { condition.Flags = kind; }

CVariable::CVariable(std::uint32_t kind, CProcessorName* item) : CVariable(kind) { own_.rec = *item->Rec(); }

CVariable::CVariable(std::uint32_t kind, CSymbol* symbol) : CVariable(kind) {
  own_.rec = *symbol->Rec();
  // The copy must not appear as a second public definition of the symbol.
  own_.rec.Flags &= ~kFlagPublic;
  if (symbol->Segment() && symbol->Segment()->Relocatable()) {
    // An address in a relocatable segment has to lie in that segment's value array, so the segment
    // takes the slot and owned is cleared.
    symbol->Segment()->AddValue(&own_);
    owned = 0;
  }
}

CVariable::CVariable(std::uint32_t kind, CMemorySpace* space) : CVariable(kind) {
  esi::CValueInfo& r = own_.rec;
  r.Flags = kValueAddress;
  r.ResourceName = space->DefaultName().c_str();
  r.Type = 2;
  r.Count = 1;
  r.Width = space->UnitBits();
  r.Bytes = space->UnitBytes();
  r.ValueBytes = space->UnitBytes();
}

CVariable::CVariable(std::uint32_t kind, CMemorySpace* space, CProcessorName* item) : CVariable(kind, space) {
  // Index points at the register's own record instead of copying it, so the register is marked
  // used to get that record written. ResolveIndex renews the pointer after PrepareValues has moved
  // the record.
  own_.rec.Index = item->Rec();
  indexItem_ = item;
  item->used = true;
}

void CVariable::SetName(const char* name) {
  name_ = name;
  // Goes to own_.rec, not through Rec(), so a name set after the record was copied into a
  // segment's array would not reach the copy.
  own_.rec.Name = name_.c_str();
}

void CVariable::SetCount(std::uint32_t n) {
  // Uses Rec() so that the count reaches the copy if there is one. For Width 1 and n = 16, Bytes
  // becomes 16 and ValueBytes 2.
  esi::CValueInfo& r = *Rec();
  r.Count = n;
  r.Bytes = n * ((r.Width + 7) / 8);
  r.ValueBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * r.Width + 7) / 8);
}

void CVariable::SetData(std::vector<std::uint8_t> bytes) {
  // Bits 2 to 4 of the flags choose the side the bytes belong to. 0x24 gives k = 4 with 0x20 set,
  // so they go to the condition; 0x0C gives 12, so they go to the action. With 0x04 alone they are
  // dropped.
  const std::uint32_t k = condition.Flags & 0x1C;
  if (k == 4 && (condition.Flags & 0xE0)) {
    first = slot_;
    data1_ = std::move(bytes);
  } else if (k == 12 || k == 16) {
    second = slot_;
    data2_ = std::move(bytes);
  }
}

void CItemList::OrIntoLast(std::uint32_t bits) {
  // For a list kind with 16 set, bits = 4 becomes 0x20, one of the bits SetData tests, so it
  // affects only a SetData call made afterwards. An empty list is left alone.
  if (CVariable* v = Last()) v->condition.Flags |= (kind_ & 16) ? bits << 3 : bits;
}

void CItemList::Write(IESIFile* file) {
  // Rebuilt on each call. The records point into the variables' data buffers, so the items must
  // stay unchanged while the records are in use.
  records_.clear();
  for (auto& v : items_) {
    esi::CBreakInfo r = v->condition;
    if (v->first) {
      r.Condition = v->first->Rec();
      r.ConditionSize = r.Condition->ValueBytes;
      // The size comes from the value record at this moment, since SetCount may have changed it
      // after SetData. Short data is padded with zero bytes and longer data is cut.
      v->data1_.resize(r.ConditionSize);
      r.ConditionData = r.ConditionSize ? v->data1_.data() : nullptr;
    }
    if (v->second) {
      r.Action = v->second->Rec();
      r.ActionSize = r.Action->ValueBytes;
      v->data2_.resize(r.ActionSize);
      r.ActionData = r.ActionSize ? v->data2_.data() : nullptr;
    }
    records_.push_back(r);
  }
  if (!records_.empty()) file->GetSection(esi::kBreakInfo)->Add(records_.data(), static_cast<int>(records_.size()));
}

// Each string has its own heap object, so the pointer returned stays valid as the table grows, and
// equal names share one pointer.
const char* CTypeTable::Intern(const char* name) {
  auto it = names_.find(name);
  if (it == names_.end()) it = names_.emplace(name, std::make_unique<std::string>(name)).first;
  return it->second->c_str();
}

esi::CTypeInfo* CTypeTable::AddType(std::uint32_t kind, const char* name, std::uint32_t size) {
  // The null last member keeps plain types apart from array types with the same name, size and
  // kind. Equal requests return the same record, which lets AddComplexType compare elements by
  // address.
  TypeKey key{name, size, kind, nullptr};
  auto it = types_.find(key);
  if (it != types_.end()) return it->second.get();
  auto t = std::make_unique<esi::CTypeInfo>();
  *t = esi::CTypeInfo{0, Intern(name), size, kind, nullptr};
  esi::CTypeInfo* p = t.get();
  types_.emplace(key, std::move(t));
  return p;
}

esi::CTypeInfo* CTypeTable::AddArrayType(esi::CComplexTypeInfo* complex, const char* name) {
  // An element of Size 2 with Count 10 gives 20; without an element the size is 0.
  const std::uint32_t size = complex->Element ? complex->Element->Size * complex->Count : 0;
  TypeKey key{name, size, 14, complex};
  auto it = types_.find(key);
  if (it != types_.end()) return it->second.get();
  auto t = std::make_unique<esi::CTypeInfo>();
  *t = esi::CTypeInfo{0, Intern(name), size, 14, complex};
  esi::CTypeInfo* p = t.get();
  types_.emplace(key, std::move(t));
  return p;
}

esi::CComplexTypeInfo* CTypeTable::AddComplexType(std::uint32_t count, esi::CTypeInfo* element) {
  // Keyed by the element's address, which works because AddType and AddArrayType hand out one
  // record per distinct type.
  auto key = std::make_pair(count, static_cast<const void*>(element));
  auto it = complex_.find(key);
  if (it != complex_.end()) return it->second.get();
  auto c = std::make_unique<esi::CComplexTypeInfo>();
  *c = esi::CComplexTypeInfo{};
  c->Count = count;
  c->Element = element;
  esi::CComplexTypeInfo* p = c.get();
  complex_.emplace(key, std::move(c));
  return p;
}

void CTypeTable::Write(IESIFile* file) {
  for (auto& [k, t] : types_) file->GetSection(esi::kTypeInfo)->Add(t.get(), 1);
  for (auto& [k, c] : complex_) file->GetSection(esi::kComplexTypeInfo)->Add(c.get(), 1);
}

// ---------------------------------------------------------------- object-file library

void CEsiLibrary::Load(const CString& path) {
  dll_.Load(path, true);
  entry_ = reinterpret_cast<::GetESIFileInterfaceProc>(dll_.GetProc(esi::kGetESIFileInterfaceName));
  // CEsiFile and CEsiFileHolder test the entry again before calling it, because it is also null
  // when Load was never called.
  if (!entry_) throw CStrException(CString("Can't find 'GetESIFileInterface' in") + path);
}

CEsiFile::CEsiFile(const CEsiLibrary& library) {
  if (!library.Entry()) throw CStrException("Esilib library not loaded");
  library.Entry()(&file_);
  if (!file_) throw CStrException("Esilib library not loaded");
  file_->Init(0);
  file_->GetSection(esi::kFormatInfo)->Add(&format_, 1);
}

CEsiFile::~CEsiFile() {
  if (file_) file_->Release();
}

void CEsiFile::Save(const CString& path) {
  if (!file_->SaveToFile(path.c_str(), false, false)) throw CStrException(CString("Error saving ") + path);
}

void CEsiFileHolder::Release() {
  if (file_) file_->Release();
  // Cleared so that a second Release, from Load or the destructor, does nothing.
  file_ = nullptr;
}

void CEsiFileHolder::Load(const CString& name) {
  Release();
  if (!library_.Entry()) throw CStrException("Esilib library not loaded");
  library_.Entry()(&file_);
  if (!file_ || !file_->LoadFromFile(name.c_str())) throw CStrException(CString("Error loading : ") + name);
  IESISection* s = file_->GetSection(esi::kFormatInfo);
  // Stays 0 when the format section is absent, empty or has elements under 4 bytes, and is then
  // compared like a version read from the file.
  std::uint32_t version = 0;
  if (s && s->GetCount() > 0 && s->GetElementSize() >= 4) std::memcpy(&version, s->GetData(), 4);
  if (version != esi::kFormatVersion) {
    const std::string text = std::string(name.c_str()) + " : invalid ESI version " + std::to_string(version) + " (" +
                             std::to_string(esi::kFormatVersion) + " expected)";
    // The file stays held after this throw; the next Load or the destructor releases it.
    throw CStrException(text.c_str());
  }
}

}  // namespace Tolm
