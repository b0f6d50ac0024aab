#include "asm/engine/tolm_exception.h"

#include <cstring>

#include "asm/engine/tolm_string.h"

namespace Tolm {

CException::CException(const CString& text) noexcept { SetText(text.c_str()); }

void CException::SetText(const char* text) noexcept {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n > kTextSize - 1) {
    n = kTextSize - 1;
    // Step back over continuation bytes so a multi-byte character is not split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(text_, text, n);
  text_[n] = '\0';
}

}  // namespace Tolm
