// Memory spaces, segments and their blocks.
#include <algorithm>
#include <cstring>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

[[noreturn]] void ThrowBounds(const CString& name) { throw CStrException(name + " : " + GetMessageText(Msg::SegmentBoundsViolation)); }

}  // namespace

// ---------------------------------------------------------------- blocks

CSegmentBlock::CSegmentBlock(std::uint32_t start, std::uint32_t unitBytes, bool data)
    : start_(start), end_(start), unitBytes_(unitBytes) {
  // Only a data block gets a buffer. Append tests the pointer, so a block without one counts units
  // and stores nothing.
  if (data) buffer_ = new std::uint8_t[kBufferSize];
}

CSegmentBlock::~CSegmentBlock() { delete[] buffer_; }

// n counts units, not bytes: fill_ moves by bytes and end_ by units. With two-byte units and n =
// 3, six bytes are copied and end_ goes up by 3.
void CSegmentBlock::Append(const std::uint8_t* bytes, std::uint32_t n) {
  const std::uint32_t size = n * unitBytes_;
  if (buffer_) {
    if (size > kBufferSize - fill_) throw CStrException("segment block overflow");
    std::memcpy(buffer_ + fill_, bytes, size);
    fill_ += size;
  }
  end_ += n;
}

// Lays the bits out low byte first and pads with zeros past the fourth byte. With one-byte units,
// bits 0x1234 and n = 2 give 0x34, 0x12; an item shorter than four bytes loses the higher bits.
void CSegmentBlock::AppendBits(std::uint32_t bits, std::uint32_t n) {
  std::uint8_t tmp[16] = {};
  const std::uint32_t size = n * unitBytes_;
  if (size > sizeof tmp) {
    // Wide items: the bits fill the first four bytes, the rest is zero.
    std::vector<std::uint8_t> wide(size, 0);
    for (int i = 0; i < 4; ++i) wide[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Append(wide.data(), n);
    return;
  }
  for (std::uint32_t i = 0; i < size && i < 4; ++i) tmp[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Append(tmp, n);
}

// Adds e at the tail of a list threaded through the expressions themselves. Its field must already
// be set, or its parts are missing from pendingParts_.
void CSegmentBlock::AttachPending(CExpression* e) {
  e->pendingBlock = this;
  e->pendingPrev = pendTail_;
  e->pendingNext = nullptr;
  if (pendTail_)
    pendTail_->pendingNext = e;
  else
    pendHead_ = e;
  pendTail_ = e;
  pendingParts_ += e->Field() ? e->Field()->PartCount() : 0;
}

// An expression this block does not hold is left alone, so a second Unlink has no effect. The
// field must still be the one e had in AttachPending, otherwise pendingParts_ no longer balances.
void CSegmentBlock::Unlink(CExpression* e) {
  if (e->pendingBlock != this) return;
  // clang-format off
  if (e->pendingPrev) e->pendingPrev->pendingNext = e->pendingNext;
  else pendHead_ = e->pendingNext;
  if (e->pendingNext) e->pendingNext->pendingPrev = e->pendingPrev;
  else pendTail_ = e->pendingPrev;
  // clang-format on
  pendingParts_ -= e->Field() ? e->Field()->PartCount() : 0;
  e->pendingBlock = nullptr;
  e->pendingPrev = e->pendingNext = nullptr;
}

// Bind comes before AppendBits, while the block still ends where the item begins. The bytes must
// be in the buffer before a folded expression places its value over them, and e may not be used
// after that.
void CSegmentBlock::AppendField(CExpression* e, COperandField* field, std::uint32_t bits, std::uint32_t n) {
  field->Bind(this);
  AppendBits(bits, n);
  e->SetField(field);
  std::int32_t v;
  if (e->IsFolded()) {
    e->GetConstant(v);  // places the value through the field and frees the expression
  } else {
    AttachPending(e);
  }
}

// Both fields bind at the same position and the shared bits go in once. The expressions are
// settled separately, so one can be placed at once while the other waits in the pending list.
void CSegmentBlock::AppendFieldPair(CExpression* e1, COperandField* f1, CExpression* e2, COperandField* f2,
                                    std::uint32_t bits, std::uint32_t n) {
  f1->Bind(this);
  f2->Bind(this);
  AppendBits(bits, n);
  std::int32_t v;
  e1->SetField(f1);
  e2->SetField(f2);
  // clang-format off
  if (e1->IsFolded()) e1->GetConstant(v);
  else AttachPending(e1);
  if (e2->IsFolded()) e2->GetConstant(v);
  else AttachPending(e2);
  // clang-format on
}

// The byte offset of the item is read before AppendBits moves fill_. Width is in bits: two units
// of two bytes give 2 * 2 * 8 = 32.
void CSegmentBlock::AppendWithRelocation(CValueSlot* slot, std::uint32_t offset, std::uint32_t n) {
  Listed l{};
  l.record.Kind = 2;
  l.record.Offset = fill_;
  l.record.Width = n * unitBytes_ * 8;
  l.slot = slot;
  listed_.push_back(l);
  AppendBits(offset, n);
}

void CSegmentBlock::AppendWholeRelocation(CValueSlot* slot, const std::uint8_t* bytes, std::uint32_t n) {
  Listed l{};
  l.record.Kind = 2;
  l.record.Offset = fill_;
  l.record.Width = n * unitBytes_ * 8;
  l.slot = slot;
  listed_.push_back(l);
  Append(bytes, n);
}

// ---------------------------------------------------------------- segments

CSegment::CSegment(const CString& name, CMemorySpace* space, CSourceJob* job, bool relocatable, bool data)
    : name_(name), space_(space), job_(job), relocatable_(relocatable), data_(data) {
  unitBits_ = space->UnitBits();
  unitBytes_ = space->UnitBytes();
  // A relocatable segment counts its addresses from zero: a space from 0x100 to 0x1FF gives the
  // range 0 to 0xFF.
  if (relocatable) {
    first_ = 0;
    last_ = space->Highest() - space->Lowest();
  } else {
    first_ = space->Lowest();
    last_ = space->Highest();
  }
  if (data_) lineFile_ = job->Files().Current();
  // NewBlock reads unitBytes_ and last_, so it has to follow the lines that set them.
  NewBlock(relocatable ? 0 : space->Origin());
  location_ = current_->Start();
  job->AllSegments().push_back(this);
}

CSegment::~CSegment() = default;

// Keeps blocks_ sorted by start, with limit_ as the last address a block may fill. With a block
// over 0 to 0xF and another at 0x40, a new one at 0x20 cuts the first one's limit to 0x1F and gets
// 0x3F itself.
void CSegment::NewBlock(std::uint32_t address) {
  // An empty current block is dropped first.
  if (current_ && current_->Start() == current_->End() && !current_->FirstPending() && current_->listed_.empty()) {
    // A block of no length is kept while pending expressions or relocation records belong to it.
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const auto& b) { return b.get() == current_; });
    if (it != blocks_.end()) blocks_.erase(it);
    current_ = nullptr;
  }
  auto at = std::upper_bound(blocks_.begin(), blocks_.end(), address,
                             [](std::uint32_t a, const auto& b) { return a < b->Start(); });
  if (at != blocks_.begin()) {
    CSegmentBlock* before = std::prev(at)->get();
    // End is one past the last unit, so starting exactly there is allowed.
    if (before->End() > address) ThrowBounds(name_);
    before->limit_ = address - 1;
  }
  auto block = std::make_unique<CSegmentBlock>(address, unitBytes_, data_);
  block->limit_ = at != blocks_.end() ? (*at)->Start() - 1 : last_;
  // The plain pointer stays valid when blocks_ grows, since the vector moves the owning pointers
  // and not the blocks.
  current_ = block.get();
  blocks_.insert(at, std::move(block));
}

void CSegment::StartBlock(std::uint32_t address) {
  if (address < first_ || address > last_) ThrowBounds(name_);
  NewBlock(address);
  location_ = address;
}

// Splits the output at the current location. A block that is still empty can simply be used
// further, so none is added for it.
void CSegment::Restart() {
  if (data_) lineFile_ = job_->Files().Current();
  if (location_ < first_ || location_ > last_) return;  // a full segment: nothing follows
  if (current_ && current_->End() == location_ && current_->Start() != current_->End()) NewBlock(location_);
}

void CSegment::CheckBounds(std::uint32_t n) {
  if (n == 0) return;
  // The sum is 64 bits wide so that it cannot wrap: location 0xFFFFFFFF with n = 2 gives
  // 0x100000000, where 32 bits would give 0 and pass.
  if (static_cast<std::uint64_t>(location_) + n - 1 > current_->Limit()) ThrowBounds(name_);
}

// Must run before current_ is used for an item, because it may replace current_. An item goes
// whole into one block: if the buffer lacks room, a new block starts at the same location.
void CSegment::Prepare(std::uint32_t n) {
  CheckBounds(n);
  if (current_->HasData() && current_->Room() < n * unitBytes_) {
    NewBlock(location_);
    CheckBounds(n);
  }
}

// Returns the location after the reservation, not its start: 4 units at 0x10 give 0x14. A data
// segment leaves a gap block without a buffer instead of growing the current one.
std::uint32_t CSegment::Reserve(std::uint32_t n) {
  if (data_) {
    Skip(n);
    return location_;
  }
  CheckBounds(n);
  location_ += n;
  current_->Grow(n);
  return location_;
}

// Records the location as it stands, so it has to run before the statement's units are counted in.
void CSegment::LineRecord(int line) {
  if (!data_) return;
  if (lines_.capacity() == 0) {
    const std::size_t hint = job_->LineRecordHint();
    lines_.reserve(std::max<std::size_t>(hint, 16));
    lineSlots_.reserve(hint);
  }
  LineRec r{};
  r.address = location_;
  r.line = static_cast<std::uint32_t>(line);
  const std::vector<CValueSlot*>& values = job_->StatementValues();
  // The values are kept as a range of indexes, which stays right when lineSlots_ reallocates. With
  // 5 slots stored and 2 values, firstValue is 5 and valueCount 2.
  r.firstValue = static_cast<std::uint32_t>(lineSlots_.size());
  r.valueCount = static_cast<std::uint32_t>(values.size());
  lineSlots_.insert(lineSlots_.end(), values.begin(), values.end());
  r.breaks = nullptr;
  r.file = lineFile_;
  lines_.push_back(r);
}

// Moves location_ but appends nothing to the block. The n units still have to go into current_, or
// its End falls behind location_.
void CSegment::ReserveLine(int line, std::uint32_t n) {
  Prepare(n);
  if (!job_->Named()) LineRecord(line);
  location_ += n;
}

void CSegment::Advance(std::uint32_t n) {
  Prepare(n);
  location_ += n;
}

void CSegment::AddLine(int line) {
  if (!job_->Named()) LineRecord(line);
}

void CSegment::ExplicitLine(int line) { LineRecord(line); }

void CSegment::AddLines(CItemList* items) {
  if (!data_ || lines_.empty() || !items) return;
  lines_.back().breaks = items;
}

std::uint32_t CSegment::Skip(std::uint32_t n) {
  if (n == 0) return 0;
  CheckBounds(n);
  // A block without data over the gap, then a new block after it.
  const std::uint32_t at = location_;
  // NewBlock finds the sorted place and sets the neighbours' limits; its block is then swapped for
  // the gap.
  NewBlock(at);
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const auto& b) { return b.get() == current_; });
  auto gap = std::make_unique<CSegmentBlock>(at, unitBytes_, false);
  // The limit is copied now because the swap below destroys the block current_ points to.
  gap->limit_ = current_->Limit();
  gap->Grow(n);
  *it = std::move(gap);
  current_ = it->get();
  location_ = at + n;
  // A gap that reaches last_ gets no block after it. Comparing location_ - 1 also holds when
  // location_ has wrapped to 0 at the top of the address range.
  if (location_ - 1 < last_) NewBlock(location_);
  return n;
}

std::uint32_t CSegment::EmitConstant(COperandField* field, std::int32_t value, std::uint32_t n) {
  std::unique_ptr<COperandField> owned(field);
  Prepare(n);
  current_->AppendBits(field->Encode(static_cast<std::uint32_t>(value)), n);
  location_ += n;
  return n;
}

// Takes over both e and field. If Prepare throws, e is freed here and the field by its unique_ptr;
// otherwise both go on to AppendField, which may free e at once.
std::uint32_t CSegment::EmitField(CExpression* e, COperandField* field, std::uint32_t bits, std::uint32_t n) {
  std::unique_ptr<COperandField> owned(field);
  try {
    Prepare(n);
  } catch (...) {
    job_->FreeExpression(e);
    throw;
  }
  location_ += n;
  current_->AppendField(e, owned.release(), bits, n);
  return n;
}

std::uint32_t CSegment::EmitFieldPair(CExpression* e1, COperandField* f1, CExpression* e2, COperandField* f2,
                                      std::uint32_t bits, std::uint32_t n) {
  std::unique_ptr<COperandField> o1(f1), o2(f2);
  try {
    Prepare(n);
  } catch (...) {
    job_->FreeExpression(e1);
    job_->FreeExpression(e2);
    throw;
  }
  location_ += n;
  current_->AppendFieldPair(e1, o1.release(), e2, o2.release(), bits, n);
  return n;
}

// Gives null for a segment that is not relocatable. values_ keeps the slot's address, so ownSlots_
// must not move its elements when it grows.
CValueSlot* CSegment::NewValueRecord(std::uint32_t offset) {
  if (!relocatable_) return nullptr;
  ownSlots_.emplace_back();
  CValueSlot* s = &ownSlots_.back();
  s->rec.Flags = kValueAddress;
  s->rec.First = offset;
  values_.push_back(s);
  return s;
}

// ---------------------------------------------------------------- memory spaces

// clang-format off
CMemorySpace::CMemorySpace(const char* name, const char* defaultName, std::uint32_t lowest,
                           std::uint32_t highest, std::uint32_t start, std::uint32_t unitBits,
                           bool codeLike)
    : name_(name), defaultName_(defaultName), lowest_(lowest), highest_(highest), start_(start),
      unitBits_(unitBits), codeLike_(codeLike) {}
// clang-format on

CMemorySpace::~CMemorySpace() = default;

// Has to come before CreateSegment, which passes job_ on to the new segment.
void CMemorySpace::Attach(CSourceJob* job) {
  job_ = job;
  auto seg = std::make_unique<CSegment>(name_, this, job, false, codeLike_);
  default_ = seg.get();
  segments_[std::string(name_.View())] = default_;
  owned_.push_back(std::move(seg));
}

CSegment* CMemorySpace::CreateSegment(const CString& name, bool data) {
  auto seg = std::make_unique<CSegment>(name, this, job_, true, data);
  CSegment* s = seg.get();
  segments_[std::string(name.View())] = s;
  owned_.push_back(std::move(seg));
  return s;
}

// Owns the space from the first line, so a refused one is deleted. The name must be free among the
// segments too, because the default segment takes the name of its space.
void CMemoryTable::Add(CMemorySpace* space) {
  std::unique_ptr<CMemorySpace> owned(space);
  const std::string key(space->Name().View());
  if (spaces_.count(key)) throw CStrException(space->Name() + " : " + GetMessageText(Msg::AlreadyDefined));
  if (segmentIndex_.count(key)) throw CStrException(space->Name() + " : " + GetMessageText(Msg::AlreadyDefined));
  // Attach follows the checks because it enters the segment in the job's list, where a refused
  // space would leave a dangling pointer.
  space->Attach(job_);
  segmentIndex_[key] = space->DefaultSegment();
  spaces_[key] = std::move(owned);
}

CMemorySpace* CMemoryTable::Find(const char* name) const {
  auto it = spaces_.find(std::string_view(name));
  return it == spaces_.end() ? nullptr : it->second.get();
}

CSegment* CMemoryTable::FindSegment(const char* name) const {
  auto it = segmentIndex_.find(std::string(name));
  return it == segmentIndex_.end() ? nullptr : it->second;
}

}  // namespace Tolm
