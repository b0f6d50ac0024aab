#include "project/tester/packetdialogmodel.h"

#include <algorithm>
#include <filesystem>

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

// The folders and files a settings file names are relative to the file's own folder, so
// that a file kept beside its programs names the same folders wherever the desktop is. An
// empty folder part (a mask without a folder, no work folder) stays empty: it means "none".
// to(from, path) turns one path between the two ways of naming it.
template <class F>
CPacketSettings CPacketTestingModel::Rebased(CPacketSettings s, F to) {
  std::string mask = Slashed(s.FilesMask);
  const size_t slash = mask.rfind('/');
  if (slash != std::string::npos && slash > 0) s.FilesMask = to(mask.substr(0, slash)) + mask.substr(slash);
  for (std::string* path : {&s.TempDir, &s.ResultDir, &s.ReportName})
    if (!path->empty()) *path = to(Slashed(*path));
  return s;
}

CPacketSettings CPacketTestingModel::AbsoluteSettings() const {
  return Rebased(Settings, [&](const std::string& path) {
    std::string absolute = std::filesystem::path(GetAbsolutePath(StartDir, path)).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
  });
}

std::string CPacketTestingModel::FileRelative(const std::string& folder, const std::string& path) const {
  const std::string relative = GetRelativePath(folder, GetAbsolutePath(StartDir, path));
  return relative.empty() ? std::string(".") : relative;
}

void CPacketTestingModel::Save(const std::string& file) const {
  const std::string folder = GetFilePath(GetAbsolutePath(StartDir, file));
  const CPacketSettings stored =
      Rebased(Settings, [&](const std::string& path) { return FileRelative(folder, path); });
  CStringList lines;
  lines.AddStrings(WritePacketSettings(stored));
  lines.SaveToFile(GetAbsolutePath(StartDir, file));
}

std::vector<std::string> CPacketTestingModel::Load(const std::string& file) {
  CStringList lines;
  lines.LoadFromFile(GetAbsolutePath(StartDir, file));
  const std::string folder = GetFilePath(GetAbsolutePath(StartDir, file));
  // The settings the file does not name keep what they held: they are named as the file
  // would name them before it is read, and every path is named as the start folder sees
  // it afterwards.
  CPacketSettings read = Rebased(Settings, [&](const std::string& path) { return FileRelative(folder, path); });
  std::vector<std::string> messages;
  if (ReadPacketSettings(lines.ToVector(), read, messages))
    Settings = InRange(Rebased(read, [&](const std::string& path) {
      // An absolute name in the file stays one.
      return !path.empty() && path[0] == '/' ? path : Shown(GetAbsolutePath(folder, path), true);
    }));
  return messages;
}
