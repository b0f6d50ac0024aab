// Resource access and text helpers shared by the resource views: notifications around
// reads and writes of a resource's storage, fixed-width number texts, pin contact words
// and the count-prefixed string lists of a view's saved settings.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/plugin.h"

namespace core {
class CStrings;
}  // namespace core

namespace views {

// The whole value (0, 0) or count elements from an element offset (an address).
void NotifyBeforeRead(dev::CResourceData* r);
void NotifyBeforeRead(dev::CResourceData* r, unsigned offset, unsigned count);
void NotifyAfterWrite(dev::CResourceData* r);
void NotifyAfterWrite(dev::CResourceData* r, unsigned offset, unsigned count);

// The first 32-bit word of ReadValue masked to TotalBits (1..32) bits.
std::uint32_t GetResourceValue(const dev::CResourceData* r);
// The first 32-bit word of a storage (fewer bytes when Size is smaller).
std::uint32_t ReadWord32(const void* storage, unsigned size);
void WriteWord32(void* storage, unsigned size, std::uint32_t value);

inline int BitsToHexDigits(int bits) { return (bits + 3) / 4; }
// Exactly digits upper-case digits, right-aligned; no terminator.
void WriteHexDigits(char* buffer, int digits, std::uint32_t value);
void WriteDecDigits(char* buffer, int digits, std::uint64_t value);
std::string ToDec(std::uint64_t value, int digits);

// Replaces, in each byte of a contact word, the field of width bits at shift by the same
// field of newWord << shift.
std::uint32_t InsertPinBits(std::uint32_t word, unsigned shift, unsigned width, std::uint32_t newWord);

// A whole line of a view's saved settings as a decimal int (leading blanks and a sign
// allowed, nothing after the digits); anything else throws naming the text.
int SettingsLineToInt(const std::string& text);

void AppendWithSeparator(std::string& text, const std::string& item, const std::string& separator);
// A count line, then the lines.
void StringsToProps(core::CStrings& lines, const core::CStrings& list);
// Reads a count and that many lines from lines[index] on (index advanced); without lines
// the defaults (or nothing). A count that is no number or runs past the end throws.
void PropsToStrings(const core::CStrings* lines, core::CStrings& list, const core::CStrings* defaults, int& index);

// Element address helpers: storage of element i of a resource.
inline unsigned ElementBytes(const dev::CResourceData* r) { return (r->Width + 7) / 8; }

}  // namespace views
