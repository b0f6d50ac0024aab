// The tool chain's text: a handle to a shared, reference-counted record with copy on
// write. Copying a handle shares the text; the first change through a shared handle moves
// it to its own record. Texts are UTF-8. Positions are 1-based; a count that runs past the
// end is cut at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tolm {

// The shared record. The characters follow the header in the same allocation.
struct CStringData {
  std::uint32_t refs;      // handles sharing the record
  std::uint32_t capacity;  // bytes allocated for the text (including its zero)
  std::uint32_t length;    // characters in use, without the terminating zero
  std::uint32_t growBy;    // always 32
  char* Text() { return reinterpret_cast<char*>(this + 1); }
};

class CString {
 public:
  static constexpr std::uint32_t kGrowBy = 32;

  CString() noexcept = default;
  CString(const char* text);                      // capacity length + 33; null reads as ""
  CString(const char* chars, std::size_t count);  // at most count characters, stops at a zero
  explicit CString(std::string_view text) : CString(text.data(), text.size()) {}
  CString(const CString& other) noexcept;
  CString(CString&& other) noexcept : d_(other.d_) { other.d_ = nullptr; }
  ~CString();

  // An empty text with room for capacity bytes.
  static CString WithCapacity(std::uint32_t capacity);
  // Decimal text of n.
  static CString FromUnsigned(unsigned n);

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text) {
    Assign(text);
    return *this;
  }

  // Nothing happens when text is this handle's own text.
  void Assign(const char* text);

  void Append(const char* text);
  void Append(const CString& text);
  void Append(const char* chars, std::size_t count);
  void AppendChar(char c);
  CString& operator+=(const char* text) {
    Append(text);
    return *this;
  }
  CString& operator+=(const CString& text) {
    Append(text);
    return *this;
  }
  CString& operator+=(char c) {
    AppendChar(c);
    return *this;
  }

  // Removes count characters at position.
  void Delete(int position, int count);
  // Position of the first occurrence of text, 0 when absent.
  int Find(const char* text) const;
  // Position of the last character that is in set, 0 when none.
  int LastIndexOfAny(const char* set) const;
  // count characters from start.
  CString Mid(int start, int count) const;
  // Without first and last when the text is at least 2 long and begins with first and
  // ends with last; otherwise the same text.
  CString Unquote(char first = '"', char last = '"') const;
  // Copy in upper case (ASCII, Latin-1 and Cyrillic letters).
  CString Upper() const;

  std::uint32_t Length() const { return d_ ? d_->length : 0; }
  bool IsEmpty() const { return Length() == 0; }
  // Pointer to character i (1-based).
  const char* CharPtr(int i) const;
  const char* c_str() const { return d_ ? d_->Text() : ""; }
  std::string_view View() const { return std::string_view(c_str(), Length()); }
  char operator[](std::size_t index) const { return c_str()[index]; }  // 0-based

  // For tests and diagnostics of the sharing rules.
  std::uint32_t Capacity() const { return d_ ? d_->capacity : 0; }
  std::uint32_t RefCount() const { return d_ ? d_->refs : 0; }
  const CStringData* Data() const { return d_; }

 private:
  static CStringData* NewRecord(std::uint32_t capacity);
  static void Drop(CStringData* d);
  // Makes room for a text of newLength characters in a record owned by this handle alone.
  void PrepareAppend(std::uint32_t added);

  CStringData* d_ = nullptr;
};

CString Concat(const CString& a, const CString& b);
CString Concat(const CString& a, const char* b);
CString Concat(const char* a, const CString& b);
CString Concat(const CString& a, char b);
inline CString operator+(const CString& a, const CString& b) { return Concat(a, b); }
inline CString operator+(const CString& a, const char* b) { return Concat(a, b); }
inline CString operator+(const char* a, const CString& b) { return Concat(a, b); }
inline CString operator+(const CString& a, char b) { return Concat(a, b); }

// -1, 0 or 1. Compare orders by bytes; CompareNoCase first folds ASCII, Latin-1 and
// Cyrillic letters to one case, so the order does not depend on the machine's locale.
int Compare(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
inline int Compare(const CString& a, const CString& b) { return Compare(a.View(), b.View()); }
inline int CompareNoCase(const CString& a, const CString& b) { return CompareNoCase(a.View(), b.View()); }
inline bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
inline bool operator==(const CString& a, const char* b) { return a.View() == std::string_view(b ? b : ""); }

}  // namespace Tolm
