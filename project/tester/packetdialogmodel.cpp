#include "project/tester/packetdialogmodel.h"

#include <algorithm>

#include "core/paths.h"
#include "core/stringlist.h"

using core::CStringList;
using core::GetAbsolutePath;
using core::GetFileName;
using core::GetFilePath;
using core::GetRelativePath;

namespace {
// A stored mask may use "\" as the folder separator.
std::string Slashed(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}
}  // namespace

CPacketSettings CPacketTestingModel::InRange(CPacketSettings s) {
  s.CompileDelay = std::clamp(s.CompileDelay, MinDelay, MaxValue);
  s.ExecuteDelay = std::clamp(s.ExecuteDelay, MinDelay, MaxValue);
  s.PassCount = std::clamp(s.PassCount, MinPasses, MaxValue);
  return s;
}

std::string CPacketTestingModel::MaskFolder() const {
  return GetAbsolutePath(StartDir, GetFilePath(Slashed(Settings.FilesMask)));
}

void CPacketTestingModel::SetMaskFolder(const std::string& folder) {
  const std::string name = GetFileName(Slashed(Settings.FilesMask));
  Settings.FilesMask = Shown(folder, true) + "/" + name;
}

std::string CPacketTestingModel::Shown(const std::string& path, bool folder) const {
  std::string shown = GetRelativePath(StartDir, path);
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown.empty() && folder ? std::string(".") : shown;
}

void CPacketTestingModel::Save(const std::string& file) const {
  CStringList lines;
  lines.AddStrings(WritePacketSettings(Settings));
  lines.SaveToFile(GetAbsolutePath(StartDir, file));
}

std::vector<std::string> CPacketTestingModel::Load(const std::string& file) {
  CStringList lines;
  lines.LoadFromFile(GetAbsolutePath(StartDir, file));
  CPacketSettings read = Settings;
  std::vector<std::string> messages;
  if (ReadPacketSettings(lines.ToVector(), read, messages)) Settings = InRange(read);
  return messages;
}
