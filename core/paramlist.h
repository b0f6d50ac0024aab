// Lists of named, typed parameters with a description each, shown as lines
// "name | description dec: 12" so that they load from and save to text files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "core/stringlist.h"

namespace core {

class CParamList : public CStrings {
 public:
  struct CParamInfo {
    std::string Description;
    CValueFormat Format = CValueFormat::vfUnknown;
    std::string Text;         // the value of a "str" parameter
    int32_t Int = 0;          // "dec"
    bool Bool = false;        // "bool"
    long double Float = 0;    // "flt"
    uint16_t Attributes = 0;  // "str": the low two bits are the CBaseDir of chosen files
    std::string Name;
    CParamInfo* Next = nullptr;
  };

  CParamList() = default;
  ~CParamList() override;

  std::string Get(int index) const override;
  int GetCount() const override;
  void Put(int index, const std::string& line) override;
  int Add(const std::string& line) override;
  // Only appending is possible (index = count); single lines cannot be deleted.
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Clear() override;
  void Assign(const CStrings& source) override;

  // The parameter with exactly that name; reading the parameters by name in their stored
  // order costs one step each.
  CParamInfo* GetParam(const std::string& name) const;
  CParamInfo* GetParam(int index) const;
  CParamInfo* First() const { return FParams.empty() ? nullptr : FParams.front().get(); }

  // Runs the parameters dialog on this list; true when the person confirmed, and then the
  // list holds the edited values. Without a window layer (no editor installed) false.
  bool Edit(const std::string& caption);
  using CEditor = std::function<bool(const std::string& caption, CParamList& list)>;
  static void SetEditor(CEditor editor);

  static std::string ValueToString(const CParamInfo* param);
  static void StringToValue(const std::string& text, CParamInfo* param);
  static std::string ParamLine(const CParamInfo* param);

  CParamInfo* AddParam(const std::string& name, const std::string& description, CValueFormat format);
  CParamInfo* AddParam(const std::string& name, const std::string& description, int value);
  CParamInfo* AddParam(const std::string& name, const std::string& description, bool value);
  CParamInfo* AddParam(const std::string& name, const std::string& description, long double value);
  CParamInfo* AddParam(const std::string& name, const std::string& description, double value) {
    return AddParam(name, description, static_cast<long double>(value));
  }
  CParamInfo* AddParam(const std::string& name, const std::string& description, const std::string& value,
                       uint16_t attributes);

 private:
  CParamInfo* Append(const std::string& name, const std::string& description, CValueFormat format);
  void ReadLine(const std::string& line, CParamInfo* param);

  std::vector<std::unique_ptr<CParamInfo>> FParams;
  mutable int FCursor = -1;
};

}  // namespace core
