/*
 * Turns memory into pages of fixed-width text for a dump, a disassembly and a stack view, and
 * applies edits typed into them. Init derives the column widths from the memory, SetGrid sizes the
 * buffers, and Draw fills the lines and records the address of each row. Edits and hints work from
 * those recorded addresses, so they refer to the page last drawn. The dump reaches memory through
 * reader and writer callbacks; the other two use the resource's storage directly and announce
 * their reads and writes with the Notify calls.
 */
#include "views/memmodels.h"

#include <algorithm>
#include <cstring>

#include "core/formats.h"
#include "views/viewsupport.h"

using controls::GetHintValue;
using controls::GetHintWidthInfo;
using core::BitsToSyms;
using core::GetHexNumber;
using core::MaxToBits;
using core::ReadHex;
using core::ToDec;
using core::WriteHex;

namespace views {

namespace {

// Overwrites the digits in place, so the line keeps its length and the columns after them do not
// shift. The buffer limits digits to 16.
void PutDigits(std::string& text, std::size_t at, int digits, unsigned value) {
  char buffer[16];
  WriteHexDigits(buffer, digits, value);
  text.replace(at, std::size_t(digits), buffer, std::size_t(digits));
}

// The result has two characters whatever the number, which the fixed positions in the templates
// rely on: 7 gives 07, and 120 is held at 99.
std::string TwoDigits(int n) {
  n = std::clamp(n, 0, 99);
  return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
}

std::string ThreeDigits(int n) {
  n = std::clamp(n, 0, 999);
  return std::string(1, char('0' + n / 100)) + char('0' + n / 10 % 10) + char('0' + n % 10);
}

// A typed line address: the top offset that makes this row show it.
bool AddressEdit(const std::vector<std::uint32_t>& rows, int row, int digits, std::uint32_t minOffset,
                 std::uint32_t maxTop, std::string& text, std::uint32_t& top) {
  if (row < 0 || row >= int(rows.size())) return false;
  const char* cursor = text.c_str();
  const std::uint32_t n = GetHexNumber(&cursor, nullptr);
  // Moves the page by the distance between the typed address and the row's present one. With rows
  // 0x100, 0x110 and 0x120, typing 0x200 in the last gives a top of 0x1E0. Signed 64-bit
  // arithmetic lets a small address come out negative and be refused instead of wrapping to a
  // large one.
  const std::int64_t pending = std::int64_t(n) + std::int64_t(rows[0]) - std::int64_t(rows[std::size_t(row)]);
  const bool ok = pending >= std::int64_t(minOffset) && pending <= std::int64_t(maxTop);
  text.assign(std::size_t(digits), '0');
  // A refused address is replaced by the one the row already shows, and top is left untouched.
  PutDigits(text, 0, digits, ok ? n : rows[std::size_t(row)]);
  if (ok) top = std::uint32_t(pending);
  return ok;
}

}  // namespace

int AddressDigits(std::uint32_t largest) { return BitsToHexDigits(std::max(1, MaxToBits(largest))); }

// ---- dump

void CDumpModel::Init(int widthBits, std::uint32_t minOffset, std::uint32_t maxOffset) {
  MinOffset = minOffset;
  MaxOffset = std::max(minOffset, maxOffset);
  const int bits = std::max(1, MaxToBits(MaxOffset));
  A = BitsToHexDigits(bits);
  DecDigits = BitsToSyms(bits, 10, false, false);
  // Bytes per word, rounded up: a 12-bit word takes (12 + 7) / 8 = 2 bytes.
  B = (widthBits + 7) / 8;
  GetHintWidthInfo(unsigned(widthBits), &FInfo);
  W = std::max(1, BitsToHexDigits(widthBits));
  FWord.assign(std::size_t(B), 0);
  // A grid that was already set is rebuilt, because its buffers depend on the new B and W.
  if (LineSize > 0) SetGrid(LineSize, CountLines);
}

void CDumpModel::SetGrid(int lineSize, int countLines) {
  LineSize = std::max(1, lineSize);
  CountLines = std::max(1, countLines);
  Lines.assign(std::size_t(CountLines), std::string(std::size_t(Columns()), ' '));
  RowOffsets.assign(std::size_t(CountLines), 0);
  Marks.assign(std::size_t(LineSize * CountLines), CMark::Normal);
  FCurrent.assign(std::size_t(LineSize * CountLines * B), 0);
  FPrevious.assign(FCurrent.size(), 0);
  // The cleared reference page holds no real words, so the next draw must not mark differences
  // from it.
  FPreviousValid = false;
}

std::string CDumpModel::Template() const {
  std::string t = "{{0c:1}1{0r:1}00{1r:0}00n}00";
  // The replacements go to fixed positions in the pattern, so A and W must fit one character. With
  // A = 4, W = 2, 16 words a line and 8 lines the result is {{4c:1}1{2r:1}16{1r:0}16n}08.
  t[2] = char('0' + std::min(A, 9));
  t[9] = char('0' + std::min(W, 9));
  t.replace(14, 2, TwoDigits(LineSize));
  t.replace(22, 2, TwoDigits(LineSize));
  t.replace(26, 2, TwoDigits(CountLines));
  return t;
}

// The separators stand in the column right after the address and in the one just before the
// characters, which fill the last LineSize columns.
std::string CDumpModel::SeparatorsText() const { return TwoDigits(A) + ";" + TwoDigits(Columns() - LineSize - 1); }

void CDumpModel::Draw(std::uint32_t offset, const CReader& read) {
  const unsigned words = unsigned(LineSize * CountLines);
  // Only the words that exist are read; the rest of the page stays blank.
  const std::uint64_t left = offset <= MaxOffset ? std::uint64_t(MaxOffset) - offset + 1 : 0;
  // With MaxOffset 99, a 16-word page drawn from offset 90 has 10 words available. The count is
  // made in 64 bits because a full 32-bit range holds 2^32 words, which would wrap to 0.
  const unsigned available = unsigned(std::min<std::uint64_t>(words, left));
  std::fill(FCurrent.begin() + std::ptrdiff_t(available) * B, FCurrent.end(), 0);
  if (read && available) read(offset, FCurrent.data(), available);
  std::uint32_t o = offset;
  for (int r = 0; r < CountLines; ++r, o += std::uint32_t(LineSize)) {
    std::string& line = Lines[std::size_t(r)];
    std::fill(line.begin(), line.end(), ' ');
    RowOffsets[std::size_t(r)] = o;
    const unsigned first = unsigned(r * LineSize);
    // A row past the end stays blank but has its offset recorded above.
    if (first >= available) continue;
    PutDigits(line, 0, A, o);
    for (int k = 0; k < LineSize; ++k) {
      const unsigned index = first + unsigned(k);
      if (index >= available) break;
      const std::uint8_t* word = FCurrent.data() + std::size_t(index) * std::size_t(B);
      // Words are compared by their place in the page, not by address.
      const bool changed =
          FPreviousValid && std::memcmp(word, FPrevious.data() + std::size_t(index) * B, std::size_t(B)) != 0;
      Marks[index] = changed ? CMark::Changed : CMark::Normal;
      WriteHex(line.data() + WordColumn(k), W, word);
      // A word shows as a character when its bytes after the first are all zero: 41 00 gives A,
      // while 41 01 gives a dot.
      bool zeros = true;
      for (int b = 1; b < B; ++b) zeros = zeros && word[b] == 0;
      // Only printable single-byte characters: the lines are UTF-8 text.
      line[std::size_t(CharColumn(k))] = zeros && word[0] >= 32 && word[0] < 127 ? char(word[0]) : '.';
    }
  }
  // The page just drawn becomes the reference for the next draw without being copied.
  FCurrent.swap(FPrevious);
  FPreviousValid = true;
}

bool CDumpModel::EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const {
  return AddressEdit(RowOffsets, row, A, MinOffset, maxTop, text, top);
}

void CDumpModel::EditWord(int row, int k, std::string& text, const CWriter& write) {
  if (row < 0 || row >= CountLines || k < 0 || k >= LineSize) return;
  // FWord is shared by the word and character edits, so what an earlier edit left is cleared
  // first.
  std::fill(FWord.begin(), FWord.end(), 0);
  const char* cursor = text.c_str();
  ReadHex(FWord.data(), B, &cursor);
  text.assign(std::size_t(W), '0');
  WriteHex(text.data(), W, FWord.data());
  // The word goes to the writer alone; the page buffers and Lines stay as they are until the next
  // Draw.
  if (write) write(RowOffsets[std::size_t(row)] + std::uint32_t(k), FWord.data());
}

void CDumpModel::EditChar(int row, int k, const std::string& text, const CWriter& write) {
  if (row < 0 || row >= CountLines || k < 0 || k >= LineSize || text.empty()) return;
  std::fill(FWord.begin(), FWord.end(), 0);
  // The first byte of the text becomes the whole word, with the other bytes zero: A typed into a
  // two-byte word stores 41 00.
  FWord[0] = std::uint8_t(text[0]);
  if (write) write(RowOffsets[std::size_t(row)] + std::uint32_t(k), FWord.data());
}

bool CDumpModel::FilterKey(int kind, char& c) { return kind == 2 || FilterHexKey(c); }

std::string CDumpModel::Hint(int kind, int row, int k, const std::string& addressName) const {
  if (row < 0 || row >= CountLines) return {};
  const std::uint32_t o = RowOffsets[std::size_t(row)];
  if (kind == 0) return ToDec(o, DecDigits);
  if (k < 0 || k >= LineSize) return {};
  std::string address(std::size_t(A), '0');
  PutDigits(address, 0, A, o + std::uint32_t(k));
  // FPrevious holds the words of the last draw (the buffers were swapped).
  const std::uint8_t* word = FPrevious.data() + std::size_t(row * LineSize + k) * std::size_t(B);
  return addressName + ": " + address + "\n" + GetHintValue(word, FInfo, 1 | 2 | 8 | 32, false);
}

// ---- disassembly

void CDisAsmModel::Init(dev::CResourceData* memory, const CDisAsmSource& source) {
  Memory = memory;
  FSource = source;
  B = int(ElementBytes(memory));
  W = std::max(1, BitsToHexDigits(int(memory->Width)));
  // N is how many words the longest instruction takes, and K the width of their digits with a
  // blank between words. With 3 one-byte words of 2 digits, K = 3 * 3 - 1 = 8; a 4-digit address
  // then puts the text at column T = 4 + 8 + 2 = 14.
  N = std::max(1, source.InstrMaxBytes / B);
  K = (W + 1) * N - 1;
  First = memory->BaseIndex;
  // Last is inclusive. An empty memory is treated as one word, which keeps Last from falling below
  // First.
  Last = memory->BaseIndex + std::max(1u, memory->Count) - 1;
  const int bits = std::max(1, MaxToBits(Last));
  A = BitsToHexDigits(bits);
  DecDigits = BitsToSyms(bits, 10, false, false);
  T = A + K + 2;
  FCode.assign(std::size_t(N * B), 0);
  SetGrid(Columns, Rows);
}

void CDisAsmModel::SetGrid(int columns, int rows) {
  // Columns cannot be less than T, so the room for the text computed in Draw is not negative.
  Columns = std::max(columns, T);
  Rows = std::max(rows, 1);
  Lines.assign(std::size_t(Rows), std::string(std::size_t(Columns), ' '));
  RowAddress.assign(std::size_t(Rows), First);
  Marks.assign(std::size_t(Rows), CLineMark::Normal);
}

std::string CDisAsmModel::Template() const {
  std::string mask;
  for (int i = 0; i < N; ++i) {
    if (i) mask += ' ';
    mask.append(std::size_t(W), 'X');
  }
  // With A = 4, N = 3, W = 2, 40 columns and 10 rows this gives {{4c:1}1{08c[XX XX
  // XX]:1}1{026c:0}1n}010.
  return "{{" + std::string(1, char('0' + std::min(A, 9))) + "c:1}1{" + TwoDigits(K) + "c[" + mask + "]:1}1{" +
         ThreeDigits(Columns - A - K - 2) + "c:0}1n}" + ThreeDigits(Rows);
}

std::string CDisAsmModel::SeparatorsText() const { return TwoDigits(A) + ";" + TwoDigits(A + K + 1); }

// Returns the shared FCode buffer, so the pointer's contents last until the next call. The address
// must lie between First and Last.
const std::uint8_t* CDisAsmModel::Code(std::uint32_t address) {
  // The words of one instruction, read with the wrap of the listing: a disassembler never
  // reads past the memory's storage.
  const std::uint32_t count = Last - First + 1;
  const auto* storage = static_cast<const std::uint8_t*>(Memory->ReadValue);
  // The read is announced in two parts when it wraps. With Last at 0xFFFF and N = 3, address
  // 0xFFFE has 2 words inside and 1 more from First.
  const unsigned inside = unsigned(std::min<std::uint64_t>(std::uint64_t(N), std::uint64_t(Last) - address + 1));
  NotifyBeforeRead(Memory, address, inside);
  if (unsigned(N) > inside) NotifyBeforeRead(Memory, First, unsigned(N) - inside);
  std::uint32_t a = address;
  for (int j = 0; j < N; ++j) {
    std::memcpy(FCode.data() + std::size_t(j * B), storage + std::size_t(a - First) * std::size_t(B), std::size_t(B));
    a = a >= Last ? First : a + 1;
    if (count == 1) a = First;
  }
  return FCode.data();
}

// Each row starts where the instruction of the row before ended, so the row addresses come out of
// the disassembly itself and cannot be computed from the row number.
void CDisAsmModel::Draw(std::uint32_t top, std::uint32_t ip, const std::function<bool(std::uint32_t)>& isBreak) {
  Top = top;
  std::uint32_t address = std::clamp(top, First, Last);
  const std::uint32_t count = Last - First + 1;
  for (int r = 0; r < Rows; ++r) {
    std::string& line = Lines[std::size_t(r)];
    std::fill(line.begin(), line.end(), ' ');
    PutDigits(line, 0, A, address);
    RowAddress[std::size_t(r)] = address;
    // The instruction pointer takes precedence over a breakpoint on the same address.
    Marks[std::size_t(r)] = address == ip                 ? CLineMark::IP
                            : isBreak && isBreak(address) ? CLineMark::Break
                                                          : CLineMark::Normal;
    const std::uint8_t* code = Code(address);
    unsigned next = address;
    const char* text = nullptr;
    if (FSource.Disassemble)
      text = FSource.Disassemble(&next, code);
    else
      next = address + 1;
    // A disassembler that does not move forward still counts as one word, so the listing advances.
    // The cap at N keeps the digits inside the code column and the reads inside FCode.
    std::uint64_t length = next > address ? std::uint64_t(next) - address : 1;
    if (length > std::uint64_t(N)) length = std::uint64_t(N);
    if (text) {
      const std::size_t room = std::size_t(Columns - T);
      const std::size_t n = std::min(std::strlen(text), room);
      for (std::size_t i = 0; i < n; ++i) line[std::size_t(T) + i] = text[i] == '\t' ? ' ' : text[i];
    }
    for (int j = 0; j < int(length); ++j) WriteHex(line.data() + A + 1 + j * (W + 1), W, code + std::size_t(j * B));
    // The sum is made in 64 bits so that it can pass Last before being wrapped. With addresses 0
    // to 0xFFFF, 3 words from 0xFFFE lead to 0x10001, which becomes 1.
    std::uint64_t after = std::uint64_t(address) + length;
    while (after > Last) after -= count;
    address = std::uint32_t(after);
  }
}

bool CDisAsmModel::IPShown(std::uint32_t ip) const {
  if (RowAddress.empty()) return false;
  const std::uint32_t first = RowAddress.front(), last = RowAddress.back();
  // A page that wraps ends at a lower address than it starts. For rows from 0xFFF0 to 0x0010, the
  // pointer is in range at or above 0xFFF0, or at or below 0x0010.
  const bool visible = last >= first ? ip >= first && ip <= last : ip >= first || ip <= last;
  if (!visible) return false;
  // The pointer must be the start of a row, since an address inside an instruction matches none.
  // The last row is left out, so a pointer there is reported as not shown.
  for (std::size_t r = 0; r + 1 < RowAddress.size(); ++r)
    if (RowAddress[r] == ip) return true;
  return false;
}

int CDisAsmModel::RowOf(std::uint32_t address) const {
  for (std::size_t r = 0; r < RowAddress.size(); ++r)
    if (RowAddress[r] == address) return int(r);
  return -1;
}

bool CDisAsmModel::FilterKey(int kind, char& c) { return kind == 2 || FilterHexKey(c); }

// Stores the typed words one after another from the row's address, wrapping after Last, and
// returns how many were stored. It may store more words than the row displays, up to the size of
// the memory.
int CDisAsmModel::EditCode(int row, std::string& text) {
  if (row < 0 || row >= Rows || !Memory->WriteValue) return 0;
  const std::uint32_t start = RowAddress[std::size_t(row)];
  auto* storage = static_cast<std::uint8_t*>(Memory->WriteValue);
  std::uint32_t a = start;
  int count = 0;
  const char* cursor = text.c_str();
  std::vector<std::uint8_t> number;
  const std::uint32_t words = Last - First + 1;
  while (std::uint32_t(count) < words) {
    while (*cursor == ' ') ++cursor;
    const char* before = cursor;
    ReadHex(number, &cursor);
    // Parsing ends at the first text that is not a number; the words before it have already been
    // stored.
    if (cursor == before) break;
    // A shorter number is filled up with zero bytes, and of a longer one the first B bytes are
    // stored.
    number.resize(std::max(number.size(), std::size_t(B)), 0);
    std::memcpy(storage + std::size_t(a - First) * std::size_t(B), number.data(), std::size_t(B));
    a = a >= Last ? First : a + 1;
    ++count;
  }
  if (count) {
    NotifyAfterWrite(Memory, start, unsigned(count));
    NotifyBeforeRead(Memory, start, unsigned(count));
  }
  text.assign(std::size_t(K), ' ');
  // The text is rebuilt from the read side after the notifications, so it shows what the memory
  // now holds instead of what was typed.
  const auto* read = static_cast<const std::uint8_t*>(Memory->ReadValue);
  a = start;
  for (int j = 0; j < count && j < N; ++j) {
    WriteHex(text.data() + j * (W + 1), W, read + std::size_t(a - First) * std::size_t(B));
    a = a >= Last ? First : a + 1;
  }
  return count;
}

bool CDisAsmModel::EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const {
  return AddressEdit(RowAddress, row, A, First, maxTop, text, top);
}

std::string CDisAsmModel::Hint(int kind, int row) const {
  if (row < 0 || row >= Rows) return {};
  if (kind == 0) return ToDec(RowAddress[std::size_t(row)], DecDigits);
  if (kind != 2) return {};
  std::string text = Lines[std::size_t(row)].substr(std::size_t(T));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// ---- stack

void CStackModel::Init(dev::CResourceData* memory) {
  Memory = memory;
  B = int(ElementBytes(memory));
  First = memory->BaseIndex;
  Last = memory->BaseIndex + std::max(1u, memory->Count) - 1;
  A = AddressDigits(Last);
  SetGrid(LineSize, std::max(CountLines, 1));
}

void CStackModel::SetGrid(int lineSize, int countLines) {
  LineSize = std::max(1, lineSize);
  CountLines = std::max(1, countLines);
  // A line is shown as one number, so its digits come from the bits of all its words together: 3
  // words of 7 bits are 21 bits, which need 6 digits.
  D = std::max(1, int((std::uint64_t(LineSize) * (Memory ? Memory->Width : 8) + 3) / 4));
  Lines.assign(std::size_t(CountLines), std::string(std::size_t(Columns()), ' '));
  RowOffsets.assign(std::size_t(CountLines), First);
  Marks.assign(std::size_t(CountLines), CMark::Normal);
  FPrevious.assign(std::size_t(CountLines * LineSize * B), 0);
  FLine.assign(std::size_t(LineSize * B), 0);
  FPreviousValid = false;
  SPRow = -1;
}

std::string CStackModel::Template() const {
  std::string t = "{{0c:1}1{00r:0}1n}00";
  t[2] = char('0' + std::min(A, 9));
  // With A = 4, D = 2 and 10 lines the result is {{4c:1}1{02r:0}1n}10.
  t.replace(9, 2, TwoDigits(D));
  t.replace(t.size() - 2, 2, TwoDigits(CountLines));
  return t;
}

const std::uint8_t* CStackModel::LineBytes(std::uint32_t o) const {
  // A line must lie wholly inside the memory; one that is cut off by the end gives null, so it is
  // drawn blank and cannot be edited. The 64-bit sum keeps the test right near the top of the
  // 32-bit range.
  if (!Memory || !Memory->ReadValue || o < First || std::uint64_t(o) + std::uint64_t(LineSize) - 1 > Last)
    return nullptr;
  return static_cast<const std::uint8_t*>(Memory->ReadValue) + std::size_t(o - First) * std::size_t(B);
}

void CStackModel::Draw(std::uint32_t top, std::uint32_t sp, bool checkChanges) {
  SPRow = -1;
  const std::uint64_t page = std::uint64_t(LineSize) * std::uint64_t(CountLines);
  const std::uint64_t inside = top <= Last ? std::min<std::uint64_t>(page, std::uint64_t(Last) - top + 1) : 0;
  // The whole page is announced once, before the loop reads the storage directly.
  if (inside) NotifyBeforeRead(Memory, top, unsigned(inside));
  std::uint32_t o = top;
  for (int i = 0; i < CountLines; ++i, o += std::uint32_t(LineSize)) {
    std::string& line = Lines[std::size_t(i)];
    std::fill(line.begin(), line.end(), ' ');
    RowOffsets[std::size_t(i)] = o;
    // The stack pointer is matched against the first address of a row, so one that points into the
    // middle of a line leaves SPRow at -1.
    if (o == sp) SPRow = i;
    const std::uint8_t* bytes = LineBytes(o);
    Marks[std::size_t(i)] = CMark::Normal;
    if (!bytes) continue;
    PutDigits(line, 0, A, o);
    std::uint8_t* previous = FPrevious.data() + std::size_t(i * LineSize * B);
    const std::size_t n = std::size_t(LineSize * B);
    if (checkChanges && FPreviousValid && std::memcmp(bytes, previous, n) != 0) Marks[std::size_t(i)] = CMark::Changed;
    WriteHex(line.data() + A + 1, D, bytes);
    // The bytes are saved after the comparison, and also when checkChanges is off, so that a later
    // check starts from the latest page.
    std::memcpy(previous, bytes, n);
  }
  FPreviousValid = true;
}

bool CStackModel::SPShown(std::uint32_t sp, std::uint32_t& top) const {
  for (std::uint32_t o : RowOffsets)
    if (o == sp) return true;
  const std::uint32_t half = std::uint32_t(CountLines / 2) * std::uint32_t(LineSize);
  // Puts the pointer on the middle row: with 9 lines of 2 words, half is 8 and sp 100 gives top
  // 92. Near zero the remainder keeps the rows aligned to the pointer: sp 5 gives top 1, and the
  // rows 1, 3, 5 include it.
  top = sp < half ? sp % std::uint32_t(LineSize) : sp - half;
  return false;
}

void CStackModel::EditLine(int row, std::string& text) {
  if (row < 0 || row >= CountLines || !Memory->WriteValue) return;
  const std::uint32_t o = RowOffsets[std::size_t(row)];
  // Checked before anything is written, because the copy below covers a full line.
  if (!LineBytes(o)) return;
  std::fill(FLine.begin(), FLine.end(), 0);
  const char* cursor = text.c_str();
  ReadHex(FLine.data(), int(FLine.size()), &cursor);
  std::memcpy(static_cast<std::uint8_t*>(Memory->WriteValue) + std::size_t(o - First) * std::size_t(B), FLine.data(),
              FLine.size());
  NotifyAfterWrite(Memory, o, unsigned(LineSize));
  // The write is announced before the read, and the text is then taken from the read side, as in
  // the disassembly's EditCode.
  NotifyBeforeRead(Memory, o, unsigned(LineSize));
  text.assign(std::size_t(D), '0');
  WriteHex(text.data(), D, LineBytes(o));
}

bool CStackModel::EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const {
  return AddressEdit(RowOffsets, row, A, First, maxTop, text, top);
}

}  // namespace views
