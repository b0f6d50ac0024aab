// An ordered set of named sections, each a list of lines, shown to the outside as one flat
// list: the section count, three lines per section (name, first and last data line index)
// and then the data lines of all sections. The flat form is rebuilt lazily from the sections;
// a flat text loaded inside an update becomes the sections at the end of the update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/stringlist.h"

namespace core {

class CSectionsList : public CStringList {
 public:
  CSectionsList() = default;
  ~CSectionsList() override;

  // Sections. Data passed with own set becomes the section's data (the list deletes it);
  // otherwise the section gets a copy of its lines.
  void AddSection(const std::string& name, CStrings* data, bool own);
  void InsSection(int index, const std::string& name, CStrings* data, bool own);
  void ChgSection(int index, const std::string& name, CStrings* data, bool own);
  void DelSection(int index);
  int SectionsCount() const { return static_cast<int>(FSections.size()); }
  const std::string& GetSectionName(int index) const;
  // The section's lines, owned by the list; changes to them show in the flat form.
  CStrings* GetSectionData(int index) const;
  // First section with exactly that name; -1 when absent.
  int GetSectionIndex(const std::string& name) const;
  // The same ignoring case.
  int GetSectionIndexIC(const std::string& name) const;

  // Rebuilds the flat lines from the sections (always, or when they changed).
  void CreateList();
  void CreateListIfNeed();

  // The flat lines.
  std::string Get(int index) const override;
  int GetCount() const override;
  void Put(int index, const std::string& line) override;
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  // Releases all sections together with the flat lines; a list without sections is left as it is.
  void Clear() override;

 protected:
  // A new empty list for a section's data; descendants may return another kind of list.
  virtual CStrings* CreateData();
  void SetUpdateState(bool updating) override;

 private:
  struct CSection {
    std::string Name;
    std::unique_ptr<CStrings> Data;
  };
  std::unique_ptr<CStrings> TakeData(CStrings* data, bool own);
  void ReleaseSections();
  void ReadSections();
  void CheckSection(int index) const;
  void Watch(CStrings& data);

  std::vector<CSection> FSections;
  bool FStale = false;        // sections changed since the flat lines were built
  bool FInSync = true;        // clear only while the flat lines are being rebuilt
  bool FFlatChanged = false;  // flat lines edited directly since the sections were read
};

}  // namespace core
