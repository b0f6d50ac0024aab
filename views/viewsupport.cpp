/*
 * Moves values between resource storage, fixed-width digits and saved settings lines. The storage
 * helpers copy at most four bytes and call no hooks, so BeforeRead and AfterWrite run only through
 * the separate notify functions. StringsToProps and PropsToStrings mirror each other, and the
 * reader advances the caller's index so that several lists can follow one another in the same
 * lines.
 */
#include "views/viewsupport.h"

#include <cstring>
#include <stdexcept>

#include "core/stringlist.h"

using core::CStrings;

namespace views {

void NotifyBeforeRead(dev::CResourceData* r) {
  if (r && r->BeforeRead) r->BeforeRead->BeforeRead(0, 0);
}

void NotifyBeforeRead(dev::CResourceData* r, unsigned offset, unsigned count) {
  if (r && r->BeforeRead) r->BeforeRead->BeforeRead(offset, count);
}

void NotifyAfterWrite(dev::CResourceData* r) {
  if (r && r->AfterWrite) r->AfterWrite->AfterWrite(0, 0);
}

void NotifyAfterWrite(dev::CResourceData* r, unsigned offset, unsigned count) {
  if (r && r->AfterWrite) r->AfterWrite->AfterWrite(offset, count);
}

std::uint32_t ReadWord32(const void* storage, unsigned size) {
  std::uint32_t v = 0;
  if (storage) std::memcpy(&v, storage, size < 4 ? size : 4);
  return v;
}

void WriteWord32(void* storage, unsigned size, std::uint32_t value) {
  if (storage) std::memcpy(storage, &value, size < 4 ? size : 4);
}

std::uint32_t GetResourceValue(const dev::CResourceData* r) {
  if (!r || !r->ReadValue) return 0;
  const std::uint32_t v = ReadWord32(r->ReadValue, r->Size ? r->Size : 4);
  // Shifting a 32-bit value by 32 is undefined, so full-width resources skip the mask; 12 bits
  // give the mask 0xFFF.
  return r->TotalBits >= 32 ? v : v & ((1u << r->TotalBits) - 1);
}

void WriteHexDigits(char* buffer, int digits, std::uint32_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  // Filled from the right, so high digits that do not fit are dropped: 0x1234 in two digits gives
  // "34".
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = kHex[value & 15];
    value >>= 4;
  }
}

void WriteDecDigits(char* buffer, int digits, std::uint64_t value) {
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = char('0' + value % 10);
    value /= 10;
  }
}

std::string ToDec(std::uint64_t value, int digits) {
  std::string s(std::size_t(digits > 0 ? digits : 0), '0');
  WriteDecDigits(s.data(), digits, value);
  return s;
}

std::uint32_t InsertPinBits(std::uint32_t word, unsigned shift, unsigned width, std::uint32_t newWord) {
  if (width == 0) return word;
  // Width 2 at shift 3 gives the field 0x18 and the mask 0x18181818. Bits of newWord pushed into
  // the next byte land below its field, where the mask drops them.
  const std::uint32_t field = (width >= 8 ? 0xFFu : ((1u << width) - 1)) << (shift & 7);
  std::uint32_t mask = 0;
  for (int b = 0; b < 4; ++b) mask |= (field & 0xFF) << (8 * b);
  return (word & ~mask) | ((newWord << (shift & 7)) & mask);
}

void AppendWithSeparator(std::string& text, const std::string& item, const std::string& separator) {
  text = text.empty() ? item : text + separator + item;
}

void StringsToProps(CStrings& lines, const CStrings& list) {
  lines.Add(std::to_string(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.Add(list.Get(i));
}

int SettingsLineToInt(const std::string& text) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoi stops at the first non-digit, so "12x" leaves used at 2 and is refused by the length
  // check; overflow arrives here as used 0.
  if (used == 0 || used != text.size()) throw std::runtime_error("'" + text + "' is not a valid integer value");
  return value;
}

void PropsToStrings(const CStrings* lines, CStrings& list, const CStrings* defaults, int& index) {
  if (!lines) {
    if (defaults)
      list.Assign(*defaults);
    else
      list.Clear();
    return;
  }
  if (index < 0 || index >= lines->Count()) throw std::runtime_error("settings end early");
  const std::string countText = lines->Get(index);
  const int count = SettingsLineToInt(countText);
  // Checked before list or index changes, so a bad count leaves both as they were. With 5 lines
  // and index 1, at most 3 can follow.
  if (count < 0 || count > lines->Count() - index - 1)
    throw std::runtime_error("'" + countText + "' is not a valid integer value");
  ++index;
  list.Clear();
  for (int i = 0; i < count; ++i) list.Add(lines->Get(index++));
}

}  // namespace views
