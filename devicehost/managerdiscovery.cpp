// The devices manager's discovery: the device libraries and their types (cached in
// "Devices.lst"), the platforms of each type (cached in "Platforms.lst") and the
// captions of the groups in the current language.
#include "devicehost/manager.h"

#include <algorithm>

#include "core/filescan.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "plugin/exports.h"

using core::AddFileStamp;
using core::AddLogLine;
using core::CFindData;
using core::CIniList;
using core::CStdStream;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::CTreeList;
using core::faDirectory;
using core::GetAbsolutePath;
using core::GetFileName;
using core::GetRelativePath;
using core::IsFileChanged;
using core::IsPathExists;
using core::ScanFolder;
using core::StringToList;
using core::Trim;
using core::TryStrToInt;

namespace {

// Library files of the plug-ins on this platform.
const char* const PluginMask = "*.so";

// The first line of a small text file (at most 255 characters); false when it cannot be opened.
bool ReadFirstLine(const std::string& file, std::string& line) {
  CStdStream s;
  if (!s.Open(file, "rb")) return false;
  line = s.GetSmallLine();
  return true;
}

// Turns a scanned folder path such as "a/b/" into "a/b", so that GetFileName on the result yields
// the folder's own name. A path made of slashes alone ends up empty.
std::string StripTrailingSlash(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// The type name's own part, behind its last group separator.
std::string TypeNamePart(const std::string& type) {
  // Both separators count: "Group\Sub\Led" gives "Led", and a type without a group is returned
  // whole.
  const std::size_t p = type.find_last_of("\\/");
  return p == std::string::npos ? type : type.substr(p + 1);
}

}  // namespace

// The order matters: the cache is loaded before the scan because DoAddFile looks each library up
// in it, and saved afterwards with the sections the scan added or replaced. Platforms come last,
// since they are attached to the entries of FTypes that the scan creates.
void CDevicesManager::BuildDevicesList() {
  FTypes.clear();
  FAbsRoot = GetAbsolutePath(FApp.ExePath, FRoot);
  const std::string cache = GetAbsolutePath(FAbsRoot, "Devices.lst");
  // An unreadable cache only costs time: with no sections left, DoAddFile loads each library again
  // and asks it for its types.
  try {
    FDevicesCache.LoadFromFile(cache);
  } catch (const std::exception&) {
    FDevicesCache.Clear();
  }
  Tree.OnAddFile = [this](const std::string& path, const CFindData& entry, int level) {
    return DoAddFile(path, entry, level);
  };
  Tree.LoadTree(FAbsRoot, PluginMask);
  Tree.Sort();
  try {
    FDevicesCache.SaveToFile(cache);
  } catch (const std::exception&) {}
  if (OnTreeChanged) OnTreeChanged();
  BuildPlatformsList();
}

// Handles both kinds of entry the scan delivers. A folder becomes a group node only if it has
// Priority.dsc and a caption file for the current language; a library adds one node and one FTypes
// entry per type, taken from the cache when its stamp still matches.
bool CDevicesManager::DoAddFile(const std::string& path, const CFindData& entry, int level) {
  const std::string full = path + entry.Name;
  if (entry.Attributes & faDirectory) {
    const std::string folder = full + "/";
    std::string priorityLine, caption;
    if (!ReadFirstLine(folder + "Priority.dsc", priorityLine)) return false;
    if (!ReadFirstLine(folder + FLanguage + ".dsc", caption)) return false;
    // A priority that is not a number counts as 0: the folder and the rest of the scan stay.
    std::int32_t priority = 0;
    if (!TryStrToInt(Trim(priorityLine), priority)) {
      priority = 0;
      AddLogLine("Priority of %s is not a number: %s", folder.c_str(), priorityLine.c_str());
    }
    // The priority goes into the top byte of the attributes, shifted by one: priority 0 gives 1
    // and attributes 0x01000801. Just eight bits are kept, so 255 wraps to 0.
    const std::uint32_t top = static_cast<std::uint32_t>(priority + 1) & 0xFF;
    std::string file = GetRelativePath(FApp.ExePath, folder);
    // DoChangeName appends the language file name directly to this path, so it has to end with a
    // slash.
    if (file.empty() || file.back() != '/') file += '/';
    Tree.AddNode(caption, file, level, (top << 24) | 2049);
    return true;
  }
  const std::string key = GetRelativePath(FAbsRoot, full);
  int section = FDevicesCache.GetSectionIndexIC(key);
  if (section < 0 || IsFileChanged(*FDevicesCache.GetSectionData(section), 0, entry)) {
    auto lines = std::make_unique<CStringList>();
    AddFileStamp(*lines, entry);
    {
      // The inner block keeps the library object alive just for the query: the names are added to
      // the list and the devices object is released before the library's destructor runs.
      CPluginLibrary library(full);
      if (!library.IsLoaded()) AddLogLine("%s", library.GetError().c_str());
      // A library that fails to load or lacks this export still gets a section holding nothing but
      // the stamp, so it is not tried again until its file changes.
      if (auto create = reinterpret_cast<CreateDevicesProc>(library.GetProc(CreateDevicesName))) {
        dev::CDevicesData* data = nullptr;
        create(&data);
        if (data) {
          for (int i = 0; i < data->Count && data->Types; ++i)
            if (data->Types[i]) lines->Add(data->Types[i]);
          if (data->Devices) data->Devices->Release();
        }
      }
    }
    if (section < 0) {
      // release() hands the list over to the cache. The new section is expected at the end, hence
      // the index taken from the count.
      FDevicesCache.AddSection(key, lines.release(), true);
      section = FDevicesCache.SectionsCount() - 1;
    } else {
      FDevicesCache.ChgSection(section, key, lines.release(), true);
    }
  }
  const CStrings& types = *FDevicesCache.GetSectionData(section);
  const std::string library = GetRelativePath(FApp.ExePath, full);
  for (int i = 4; i < types.Count(); ++i) {
    const std::string type = types.Get(i);
    FTypes.insert(FTypes.begin(), CTypeInfo{library, {}, type});
    Tree.AddNode(TypeNamePart(type), type, level, Tree.DefFileAttrs);
  }
  return true;
}

// The language folder of the platforms: a language without platform folders of its own
// uses the English ones, which every start folder has.
std::string CDevicesManager::PlatformsLanguage() const {
  if (FLanguage == "English" || IsPathExists(GetAbsolutePath(FApp.ExePath, GetAbsolutePath(FPlatformsDir, FLanguage))))
    return FLanguage;
  return "English";
}

// Clearing the platforms of each type first keeps a rebuild from adding them twice, and leaves the
// types without platforms when no folder is set. The cache lies inside the language folder, so
// each language has its own.
void CDevicesManager::BuildPlatformsList() {
  for (CTypeInfo& t : FTypes) t.Platforms.clear();
  if (FPlatformsDir.empty()) return;
  FAbsPlatformsRoot = GetAbsolutePath(FApp.ExePath, GetAbsolutePath(FPlatformsDir, PlatformsLanguage()));
  const std::string cache = GetAbsolutePath(FAbsPlatformsRoot, "Platforms.lst");
  try {
    FPlatformsCache.LoadFromFile(cache);
  } catch (const std::exception&) {
    FPlatformsCache.Clear();
  }
  ScanFolder(FAbsPlatformsRoot, "platform.ini", [this](const std::string& path, const CFindData& entry, int level) {
    return DoAddPlatform(path, entry, level);
  });
  try {
    FPlatformsCache.SaveToFile(cache);
  } catch (const std::exception&) {}
  if (OnPlatformsChanged) OnPlatformsChanged();
}

bool CDevicesManager::DoAddPlatform(const std::string& path, const CFindData& entry, int) {
  if (entry.Attributes & faDirectory) return true;
  const std::string key = StripTrailingSlash(GetRelativePath(FAbsPlatformsRoot, path));
  int section = FPlatformsCache.GetSectionIndexIC(key);
  if (section < 0 || IsFileChanged(*FPlatformsCache.GetSectionData(section), 0, entry)) {
    auto lines = std::make_unique<CStringList>();
    AddFileStamp(*lines, entry);
    lines->Add(GetFileName(key));
    CIniList ini;
    try {
      ini.LoadFromFile(path + entry.Name);
    } catch (const std::exception&) {
      ini.Clear();
    }
    const int describe = ini.GetSectionIndex("Describe");
    if (describe >= 0) {
      CStringList body;
      ini.CopySectionData(describe, body);
      for (int i = 0; i < body.Count(); ++i) {
        std::string left, right;
        const std::string line = body.Get(i);
        const std::size_t at = line.find(" = ");
        if (at == std::string::npos) continue;
        left = line.substr(0, at);
        right = line.substr(at + 3);
        if (left == "Name") {
          lines->Put(4, right);
        } else if (left == "Types") {
          CTextList types;
          StringToList(right, types, ", ");
          for (const std::string& t : types) lines->Add(t);
          break;
        }
      }
    }
    if (section < 0) {
      FPlatformsCache.AddSection(key, lines.release(), true);
      section = FPlatformsCache.SectionsCount() - 1;
    } else {
      FPlatformsCache.ChgSection(section, key, lines.release(), true);
    }
  }
  const CStrings& data = *FPlatformsCache.GetSectionData(section);
  const std::string name = data.Count() > 4 ? data.Get(4) : GetFileName(key);
  // Types that no scanned library offers are skipped. The pointer is used at once, because the
  // next FindType may move another type into that place.
  for (int i = 5; i < data.Count(); ++i)
    if (CTypeInfo* t = FindType(data.Get(i)))
      t->Platforms.insert(t->Platforms.begin(), CTypeInfo::CPlatformInfo{key, name});
  return true;
}

// If the new language has no caption file for this group, the node keeps its previous caption.
bool CDevicesManager::DoChangeName(CTreeList::CNodeInfo* node) {
  std::string caption;
  if (ReadFirstLine(GetAbsolutePath(FApp.ExePath, node->File + FLanguage + ".dsc"), caption)) node->Name = caption;
  return true;
}

// While Loading is set just the value is stored. Otherwise the group captions, the devices of the
// loaded libraries and finally the platforms follow, the last because their folder depends on the
// language.
void CDevicesManager::SetLanguage(const std::string& value) {
  if (value == FLanguage) return;
  FLanguage = value;
  if (Loading) return;
  // 2049 is the value DoAddFile puts into the attributes of group nodes; type nodes get the tree's
  // default file attributes instead.
  Tree.ForEach(2049, 0, [this](CTreeList::CNodeInfo* node) { return DoChangeName(node); });
  if (OnTreeChanged) OnTreeChanged();
  for (auto& l : FLibraries)
    if (l->Data && l->Data->Devices) l->Data->Devices->SetLanguage(FLanguage.c_str());
  BuildPlatformsList();
}

void CDevicesManager::SetPlatformsDir(const std::string& value) {
  if (value == FPlatformsDir) return;
  FPlatformsDir = value;
  if (!Loading) BuildPlatformsList();
}

// Moves the type it finds to the front, so that repeated queries for it end at the first
// comparison: looking up C in A, B, C leaves C, A, B. The result points at the front slot, whose
// content changes with the next lookup of another type, so don't keep it.
CDevicesManager::CTypeInfo* CDevicesManager::FindType(const std::string& type) {
  auto i = std::find_if(FTypes.begin(), FTypes.end(), [&](const CTypeInfo& t) { return t.Type == type; });
  if (i == FTypes.end()) return nullptr;
  std::rotate(FTypes.begin(), i, i + 1);
  return &FTypes.front();
}

// The pointer leads into the front entry of FTypes and is subject to the same limit as that of
// FindType; null means an unknown type.
const std::string* CDevicesManager::GetTypeLibrary(const std::string& type) {
  CTypeInfo* t = FindType(type);
  return t ? &t->Library : nullptr;
}

void CDevicesManager::GetPlatforms(CStrings& list, const std::string& type) {
  list.Clear();
  if (CTypeInfo* t = FindType(type))
    for (const auto& p : t->Platforms) list.Add(p.Name);
}

// Besides returning the path, this moves the chosen platform to the front of its type's list, so
// GetPlatforms names it first from then on. An unknown type or platform gives an empty string.
// ExePath is not applied here, unlike in BuildPlatformsList.
std::string CDevicesManager::GetPlatformPath(const std::string& type, const std::string& platform) {
  CTypeInfo* t = FindType(type);
  if (!t) return {};
  auto p = std::find_if(t->Platforms.begin(), t->Platforms.end(), [&](const auto& i) { return i.Name == platform; });
  if (p == t->Platforms.end()) return {};
  std::rotate(t->Platforms.begin(), p, p + 1);
  return GetAbsolutePath(GetAbsolutePath(FPlatformsDir, PlatformsLanguage()), t->Platforms.front().Folder);
}
