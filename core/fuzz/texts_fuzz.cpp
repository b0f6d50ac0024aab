// Feeds one text to the readers of stored and typed values and forms. A reader may
// refuse a text with EConvertError; anything else (a crash, a write outside a target,
// undefined behaviour) is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/keywords.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "core/tests/text_readers.h"
#include "core/textforms.h"
#include "core/tokens.h"

using core::BitsToSyms;
using core::CValueFormat;
using core::GetDecNumbersAttr;
using core::ReadBin;
using core::ReadHex;
using core::ReadPin;
using core::ReadSgn;
using core::ReadSym;
using core::ReadValue;
using core::WriteSym;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int size1 = data[0] % 12, radix = data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* z = text.c_str();  // stops at an embedded zero, as the readers do

  std::vector<uint8_t> target(static_cast<size_t>(size1), 0);
  uint8_t* t = target.data();
  const char* cur = z;
  ReadHex(t, size1, &cur);
  cur = z;
  ReadBin(t, size1, &cur);
  cur = z;
  ReadSgn(t, size1, &cur);
  cur = z;
  ReadSym(t, size1, &cur, radix, false);
  cur = z;
  ReadSym(t, size1, &cur, 10, true);
  uint16_t pin;
  cur = z;
  ReadPin(&pin, radix % 10, &cur);
  std::vector<uint8_t> bytes;
  cur = z;
  ReadHex(bytes, &cur);
  ReadValue(z, size1, CValueFormat(radix % 9), bytes, size1);
  std::vector<int> numbers;
  std::vector<uint32_t> attributes;
  GetDecNumbersAttr(z, numbers, attributes);

  // Writers over the same bytes as a value.
  if (!text.empty()) {
    const int bits = int(std::min<size_t>(text.size() * 8, 80));
    const int width = BitsToSyms(bits, radix ? radix : 10, radix & 1, false);
    if (width > 0 && width < 200) {
      std::string field(size_t(width), ' ');
      std::vector<uint8_t> value(text.begin(), text.end());
      value.resize(16, 0);
      WriteSym(field.data(), width, value.data(), bits, radix ? radix : 10, radix & 1, false);
    }
  }

  ExerciseFormReaders(text);
  return 0;
}
