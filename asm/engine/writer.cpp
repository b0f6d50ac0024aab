// Writing a module as one ESI object file. Records are handed to the container where they
// lie; records that the file keeps as one array (a segment's values, lines, sections and
// relocations, a memory's segments, a file's included files, a group's breaks) are gathered
// into arrays of their owner first. Everything stays alive until the file is saved.
#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/module.h"

namespace Tolm {

// Copies the value records into one contiguous array and points each slot's written at its copy.
// The second loop waits until the array is full, and the array must not be resized afterwards,
// because those pointers and info.Values refer into it.
void CSegment::PrepareValues() {
  valueArray_.clear();
  valueArray_.reserve(values_.size());
  for (CValueSlot* s : values_) valueArray_.push_back(*s->Rec());
  for (std::size_t i = 0; i < values_.size(); ++i) values_[i]->written = &valueArray_[i];
}

// Adds the segment's lines, sections and values to the file and leaves their counts and addresses
// in info, which CMemorySpace::Write copies as soon as this returns. PrepareValues has to run
// first, as valueArray_ is only read here.
void CSegment::Write(IESIFile* file) {
  info = esi::CSegmentInfo{};
  info.Name = name_.c_str();
  info.Flags = relocatable_ ? 1u : 0u;
  if (data_ && !lines_.empty()) {
    lineArray_.clear();
    lineArray_.reserve(lines_.size());
    // Filled once to its full size: the lines point into it.
    lineValues_.resize(lineSlots_.size());
    for (std::size_t k = 0; k < lineSlots_.size(); ++k) lineValues_[k] = lineSlots_[k]->Rec();
    // The lines' value arrays lie one after another: handed over as one array, the file
    // finds each line's part in it instead of storing one array per line.
    if (!lineValues_.empty())
      file->GetSection(esi::kPCValueInfoType)->Add(lineValues_.data(), static_cast<int>(lineValues_.size()));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      LineRec& l = lines_[i];
      esi::CLineInfo r{};
      r.Address = l.address;
      r.Line = l.line;
      r.Area = l.file ? &l.file->area : nullptr;
      r.ValueCount = l.valueCount;
      // firstValue is an index into the joint array: with firstValue 4 and valueCount 2 the line
      // owns entries 4 and 5.
      r.Values = l.valueCount == 0 ? nullptr : lineValues_.data() + l.firstValue;
      if (l.breaks && l.breaks->Count()) {
        r.BreakCount = static_cast<std::uint32_t>(l.breaks->Count());
        r.Breaks = l.breaks->Records();
      }
      lineArray_.push_back(r);
    }
    file->GetSection(esi::kLineInfo)->Add(lineArray_.data(), static_cast<int>(lineArray_.size()));
    info.LineCount = static_cast<std::uint32_t>(lineArray_.size());
    info.Lines = lineArray_.data();
  }
  sectionArray_.clear();
  for (auto& b : blocks_) {
    // A block with no units gets no section. One with units but no data still records its start
    // and size.
    if (b->Units() == 0) continue;
    esi::CSectionInfo& s = b->section;
    s = esi::CSectionInfo{};
    s.Start = b->Start();
    s.Size = b->Units();
    b->relocations.clear();
    if (b->HasData()) {
      // The container is given bytes while the section's Size stays in units: 3 units of 2 bytes
      // are added as 6.
      file->GetSection(esi::kData)->Add(b->Data(), static_cast<int>(b->Units() * unitBytes_));
      s.Data = const_cast<std::uint8_t*>(b->Data());
      for (auto& l : b->listed_) {
        esi::CRelocationInfo r = l.record;
        // The value pointer is set in a copy, so the listed record itself stays unchanged.
        r.Value = l.slot ? l.slot->Rec() : nullptr;
        b->relocations.push_back(r);
      }
      // Walks the block's chain of pending expressions. Each one with a field gets a new value
      // holding its written tree, and the field then receives the relocation array and that value.
      for (CExpression* e = b->FirstPending(); e; e = e->pendingNext) {
        if (!e->Field()) continue;
        CValueSlot* v = job_->NewRelocationValue();
        v->rec.Expression = e->WriteTree(file);
        file->GetSection(esi::kValueInfo)->Add(v->Rec(), 1);
        e->Field()->WriteRelocation(b->relocations, v->Rec());
      }
      // The array is handed over only after both loops, because growing it could move it and leave
      // s.Relocations pointing at released memory.
      if (!b->relocations.empty()) {
        file->GetSection(esi::kRelocationInfo)->Add(b->relocations.data(), static_cast<int>(b->relocations.size()));
        s.RelocationCount = static_cast<std::uint32_t>(b->relocations.size());
        s.Relocations = b->relocations.data();
      }
    }
    // Copied by value, so the fields of s have to be final by this point.
    sectionArray_.push_back(s);
  }
  if (!sectionArray_.empty()) {
    file->GetSection(esi::kSectionInfo)->Add(sectionArray_.data(), static_cast<int>(sectionArray_.size()));
    info.SectionCount = static_cast<std::uint32_t>(sectionArray_.size());
    info.Sections = sectionArray_.data();
  }
  if (!valueArray_.empty()) {
    file->GetSection(esi::kValueInfo)->Add(valueArray_.data(), static_cast<int>(valueArray_.size()));
    info.ValueCount = static_cast<std::uint32_t>(valueArray_.size());
    info.Values = valueArray_.data();
  }
}

// Works from the inside out: the segments write themselves first, their finished info records are
// gathered into one array, and the group record that points to this array is added last.
void CMemorySpace::Write(IESIFile* file) {
  if (BackEnd().Revision != EngineRevision::kStandard) {
    codeEntry_.Memory = codeEntryName_.c_str();
    stackEntry_.Memory = stackEntryName_.c_str();
    // An entry goes into the file only when its Start is set; the memory names were filled in just
    // before, as the record holds bare pointers to them.
    if (codeEntry_.Start) file->GetSection(esi::kPointerInfo)->Add(&codeEntry_, 1);
    if (stackEntry_.Start) file->GetSection(esi::kPointerInfo)->Add(&stackEntry_, 1);
  }
  segmentArray_.clear();
  for (auto& [key, seg] : segments_) {
    seg->Write(file);
    segmentArray_.push_back(seg->info);
  }
  info = esi::CSegmentGroupInfo{};
  info.Name = name_.c_str();
  info.ResourceName = defaultName_.c_str();
  info.UnitBits = unitBits_;
  info.RelocatableFrom = relocatableFrom_;
  info.FirstAddress = lowest_;
  info.LastAddress = highest_;
  info.SegmentCount = static_cast<std::uint32_t>(segmentArray_.size());
  if (!segmentArray_.empty()) {
    file->GetSection(esi::kSegmentInfo)->Add(segmentArray_.data(), static_cast<int>(segmentArray_.size()));
    info.Segments = segmentArray_.data();
  }
  file->GetSection(esi::kSegmentGroupInfo)->Add(&info, 1);
}

namespace {

// Fills the include tree from the leaves up. A child's record is copied into its parent's array,
// so its Count and Children must be complete before the copy. A root that includes a and then b
// gets the order b, a.
void BuildDependences(CSourceFile* f) {
  f->childDeps.clear();
  // Included files, newest first.
  for (auto it = f->children.rbegin(); it != f->children.rend(); ++it) {
    BuildDependences(it->get());
    f->childDeps.push_back((*it)->dependence);
  }
  // The address is taken after the loop, since push_back may move the array.
  f->dependence.Count = static_cast<std::uint32_t>(f->childDeps.size());
  f->dependence.Children = f->childDeps.empty() ? nullptr : f->childDeps.data();
}

void AddAreas(IESIFile* file, CSourceFile* f) {
  // A file's area comes before those of the files it includes.
  file->GetSection(esi::kAreaInfo)->Add(&f->area, 1);
  for (auto it = f->children.rbegin(); it != f->children.rend(); ++it) AddAreas(file, it->get());
}

void AddDependences(IESIFile* file, CSourceFile* f) {
  // Here the included files come first, so the deepest arrays are added before those of their
  // parents.
  for (auto it = f->children.rbegin(); it != f->children.rend(); ++it) AddDependences(file, it->get());
  if (!f->childDeps.empty())
    file->GetSection(esi::kDependenceInfo)->Add(f->childDeps.data(), static_cast<int>(f->childDeps.size()));
}

}  // namespace

// Prepares shared data first, then hands over records, then saves. The container receives
// addresses, so whatever was added must stay in place until Save.
void CSourceJob::WriteModule() {
  CEsiFile out(run_->Esi());
  IESIFile* file = out.File();
  names_->PrepareValues();
  for (auto& l : itemLists_) l->ResolveIndexes();
  // Runs over the segments before the first Write call, so each slot's written pointer is already
  // set when records begin to refer to values.
  for (CSegment* s : segments_) s->PrepareValues();
  files_->ComputeNames();

  std::vector<CValueSlot*> valueList;
  symbols_->Write(file, valueList);
  names_->Write(file);
  aliases_.Write(files_->Root(), valueList);
  std::vector<esi::CValueInfo*> rootValues;
  // Symbols and aliases have both been given valueList by now. rootValues is local and root->area
  // points into it, so Save has to happen before this function returns.
  for (CValueSlot* s : valueList) rootValues.push_back(s->Rec());
  CSourceFile* root = files_->Root();
  root->area.ValueCount = static_cast<std::uint32_t>(rootValues.size());
  root->area.Values = rootValues.empty() ? nullptr : rootValues.data();

  types_.Write(file);
  for (auto& l : itemLists_) l->Write(file);

  for (auto& [key, space] : memories_->Spaces()) space->Write(file);

  BuildDependences(root);
  AddAreas(file, root);
  // The root has no parent array to hold its record, so it is added on its own; AddDependences
  // covers the arrays below it.
  file->GetSection(esi::kDependenceInfo)->Add(&root->dependence, 1);
  AddDependences(file, root);

  out.Save(outputPath_);
}

}  // namespace Tolm
