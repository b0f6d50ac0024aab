// What the packet-testing dialog holds, without a window: the settings with the ranges of
// its up-down fields, the folders and files chosen for them shown relative to the start
// folder, and the settings file it saves and loads.
#pragma once

#include <string>
#include <vector>

#include "project/tester/packet.h"

class CPacketTestingModel {
 public:
  // The up-down fields hold 16-bit positions: the delays from 0, the passes from 1.
  static constexpr int MaxValue = 32767, MinDelay = 0, MinPasses = 1;

  CPacketSettings Settings;
  // Chosen folders and files are shown, and the settings file is named, relative to it.
  std::string StartDir;

  // The settings with the numbers brought into the fields' ranges.
  static CPacketSettings InRange(CPacketSettings settings);
  // The folder part of the mask as an absolute folder (the start folder when it has none).
  std::string MaskFolder() const;
  // The mask's folder replaced by the chosen one; its name part stays.
  void SetMaskFolder(const std::string& folder);
  // A chosen folder or file as the field shows it; a folder that is the start folder
  // itself is ".", so that a field never turns empty by the choice.
  std::string Shown(const std::string& path, bool folder) const;

  // The settings file, named relative to the start folder; the folders and files it names
  // are relative to its own folder. Save raises on a write failure.
  void Save(const std::string& file) const;
  // Raises when the file cannot be read. A damaged file gives its messages and changes
  // nothing; otherwise the settings it names are taken, brought into range.
  std::vector<std::string> Load(const std::string& file);
  // The settings with every folder and file they name made absolute (an empty folder part
  // stays empty).
  CPacketSettings AbsoluteSettings() const;

 private:
  template <class F>
  static CPacketSettings Rebased(CPacketSettings settings, F to);
  // A path the settings hold, named relative to the folder (".": the folder itself).
  std::string FileRelative(const std::string& folder, const std::string& path) const;
};
