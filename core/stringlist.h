// Lists of text lines: the abstract base every line container of the program derives from,
// and the stored list. Headless; texts are UTF-8 byte strings.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Raised by list operations: an index out of range, a file that cannot be read or written,
// a malformed line met while loading (the message names the file and the line number).
class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The abstract list of lines. Descendants that compute their lines from other data
// (sections, trees, parameters) override the line operations; everything else here
// (text, files, searching, update brackets, notification) works through them.
class CStrings {
 public:
  using CNotifyEvent = std::function<void(CStrings&)>;

  CStrings() = default;
  CStrings(const CStrings&) = delete;
  CStrings& operator=(const CStrings&) = delete;
  virtual ~CStrings() = default;

  // Line access.
  virtual std::string Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual void Put(int index, const std::string& line);
  virtual void* GetObject(int index) const;
  virtual void PutObject(int index, void* object);
  // Appends a line; the result is its index.
  virtual int Add(const std::string& line);
  int AddObject(const std::string& line, void* object);
  virtual void Insert(int index, const std::string& line) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int from, int to);
  // Replaces the content by the lines (and objects) of the source.
  virtual void Assign(const CStrings& source);
  void AddStrings(const CStrings& source);
  void AddStrings(const std::vector<std::string>& lines);

  int Count() const { return GetCount(); }
  std::string operator[](int index) const { return Get(index); }
  std::vector<std::string> ToVector() const;
  bool Equals(const CStrings& other) const;

  // Searching: case-insensitive unless CaseSensitive is set.
  virtual int IndexOf(const std::string& line) const;
  int IndexOfObject(const void* object) const;
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  // Compares two lines the way this list's searches and sorting do.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

  // Text: each line followed by the line end. Setting the text accepts LF and CR LF
  // line ends; a final line without an end is kept, a final line end adds no empty line.
  std::string GetText(std::string_view lineEnd = "\r\n") const;
  void SetText(std::string_view text);
  // Files are written with CR LF line ends, through a temporary file renamed over the target;
  // relative names are taken against the current folder of relative operations.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // Update brackets: changes between the outermost begin and end raise one notification.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  CNotifyEvent OnChange;
  CNotifyEvent OnChanging;

  // Case-insensitive comparison of texts (ASCII letters fold; other bytes compare as they are).
  static int CompareIC(std::string_view a, std::string_view b);
  static bool SameIC(std::string_view a, std::string_view b);

 protected:
  // Called when the outermost update begins (true) or ends (false).
  virtual void SetUpdateState(bool updating);
  // Raise the notifications unless an update is in progress.
  void Changing();
  void Changed();
  // Adds the lines of a text, one by one through Add; where names the text in error messages.
  void LoadLines(std::string_view text, const std::string& where);
  void AddText(std::string_view text, const std::string& where);
  void CheckIndex(int index, int limit) const;

 private:
  int FUpdateCount = 0;
  bool FCaseSensitive = false;
};

// A malformed line found while lines are turned into a list's own data; Line counts from 1.
class EStringListLineError : public EStringListError {
 public:
  EStringListLineError(int line, const std::string& message) : EStringListError(message), Line(line) {}
  int Line;
};

// Keeps an update of a list open for the lifetime of the guard. The end of an update may
// raise (a list that parses its lines then); while another error unwinds, that one is dropped.
class CUpdateGuard {
 public:
  explicit CUpdateGuard(CStrings& list) : FList(list), FUncaught(std::uncaught_exceptions()) { FList.BeginUpdate(); }
  ~CUpdateGuard() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FList.EndUpdate();
      } catch (...) {}
    } else
      FList.EndUpdate();
  }
  CUpdateGuard(const CUpdateGuard&) = delete;
  CUpdateGuard& operator=(const CUpdateGuard&) = delete;

 private:
  CStrings& FList;
  int FUncaught;
};

// The stored list: lines with an object pointer each (not owned).
class CStringList : public CStrings {
 public:
  CStringList() = default;
  explicit CStringList(std::initializer_list<std::string> lines);

  std::string Get(int index) const override;
  int GetCount() const override;
  void Put(int index, const std::string& line) override;
  void* GetObject(int index) const override;
  void PutObject(int index, void* object) override;
  int Add(const std::string& line) override;
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const std::string& line) const override;

  // Sorting by CompareStrings; a sorted list keeps new lines in order and searches by halving.
  virtual void Sort();
  void CustomSort(const std::function<int(const CStringList&, int, int)>& compare);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  // Sorted lists: true when found; index receives the line's place or where it would go.
  bool Find(const std::string& line, int& index) const;

  // Direct access for descendants and hot callers.
  const std::string& At(int index) const { return FItems[index].Text; }

 protected:
  struct CItem {
    std::string Text;
    void* Object = nullptr;
  };
  std::vector<CItem> FItems;
  // Plain operations on the stored lines without notification, for descendants.
  void ClearItems() { FItems.clear(); }

 private:
  bool FSorted = false;
};

}  // namespace core
