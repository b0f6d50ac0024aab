// "Monitor" and the base it shares with "Ports": a list of indicator lines ("name" or
// "name[width]") that becomes one register per line, published as the settings text.
#pragma once

#include <string>
#include <vector>

#include "devices/standard/framework.h"

namespace bp {

class CMonitorBase : public CDeviceBase {
 public:
  explicit CMonitorBase(const char* name);

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  // Refuses (with an error message, keeping the current list) a line whose width is not
  // a decimal number from 1 to 32.
  HRESULT SetConfig(const char* text) override;
  // The list dialog of the registers; a changed list rebuilds them. S_OK either way.
  HRESULT Properties() override;
  // The indicator panel (type "Standart").
  HRESULT CreateView(const char* type, HWND parent, win::CDeviceViewData** view) override;

  virtual dev::CResourceData* AddResource(const std::string& name, std::uint32_t width, dev::CResourceData* next) = 0;
  virtual void RebuildResources();
  // Texts of the dialogs: 0 the device kind, 1 the list, 2 one item.
  virtual std::string GetItemName(int kind) const = 0;

  const std::vector<std::string>& Indicators() const { return FList; }
  // Replaces the list (as an accepted property dialog does) and rebuilds.
  void SetIndicators(std::vector<std::string> lines);

  // Reads one indicator line; false when the width is malformed or outside 1..32.
  static bool ParseIndicator(const std::string& line, std::string& name, std::uint32_t& width);

 private:
  std::vector<std::string> FList;
};

class CMonitor final : public CMonitorBase {
 public:
  explicit CMonitor(const char* name);
  dev::CResourceData* AddResource(const std::string& name, std::uint32_t width, dev::CResourceData* next) override;
  std::string GetItemName(int kind) const override;
};

// What an indicator of the panel shows for a register: its value kept to the
// register's bits, sign-extended from its width when signed, as a decimal text.
std::uint32_t IndicatorValue(const dev::CResourceData& r, const void* storage, bool sign);
std::string IndicatorText(std::uint32_t value, bool sign);

}  // namespace bp
