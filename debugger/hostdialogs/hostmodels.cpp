/*
 * Turns link lines into editable state and back, keeps an ordered list of such lines with one
 * current row, and moves device state and settings to and from text files. For a link, Open parses
 * the line, picks the left device and then the right one, and lays the line's own ranges over the
 * defaults; Result composes the text again from the same fields. The left choice comes first
 * because it decides what the right side may offer: a processor on the left adds its device
 * windows there. File failures surface as exceptions from the two line helpers, which the load and
 * save functions let through.
 */
#include "debugger/hostdialogs/hostmodels.h"

#include <algorithm>
#include <stdexcept>

#include "core/keywords.h"
#include "core/listsupport.h"
#include "core/logsupport.h"
#include "core/sectionslist.h"
#include "core/stringlist.h"
#include "debugger/outside/devices.h"
#include "debugger/processor.h"
#include "devicehost/device.h"
#include "devicehost/manager.h"
#include "devicehost/resourcetext.h"
#include "platform/runfiles.h"

using core::AddLogLine;
using core::CLinkType;
using core::CParamList;
using core::CSectionsList;
using core::CStringList;
using core::CStrings;
using core::LinkToString;
using core::MatchIndex;
using core::StringToLink;

// Throws when the file can't be read, so an empty result means an empty file and not a failed
// read.
std::vector<std::string> ReadLines(const std::string& path) {
  std::string text;
  if (!ReadRegularFile(path, text)) throw std::runtime_error("Can't read \"" + path + "\"");
  CStringList lines;
  lines.SetText(text);
  return lines.ToVector();
}

// Ends each line with CR LF, the last one included; an empty vector gives an empty file. Throws if
// the write fails.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& s : lines) text += s + "\r\n";
  if (!WriteReplacingFile(path, text)) throw std::runtime_error("Can't write \"" + path + "\"");
}

// ---------------------------------------------------------------- links list

void CLinksListModel::Append(const std::string& line) {
  Lines.push_back(line);
  Current = int(Lines.size()) - 1;
}

void CLinksListModel::Replace(const std::string& line) {
  if (Current >= 0 && Current < int(Lines.size())) Lines[Current] = line;
}

// Keeps the index where it was, so the following line becomes current. Deleting the last of three
// lines moves Current from 2 to 1; deleting a sole line leaves -1, which the other methods treat
// as no selection.
void CLinksListModel::Delete() {
  if (Current < 0 || Current >= int(Lines.size())) return;
  Lines.erase(Lines.begin() + Current);
  if (Current >= int(Lines.size())) Current = int(Lines.size()) - 1;
}

void CLinksListModel::DeleteAll() {
  Lines.clear();
  Current = -1;
}

void CLinksListModel::Up() {
  if (Current <= 0 || Current >= int(Lines.size())) return;
  std::swap(Lines[Current], Lines[Current - 1]);
  --Current;
}

void CLinksListModel::Down() {
  if (Current < 0 || Current + 1 >= int(Lines.size())) return;
  std::swap(Lines[Current], Lines[Current + 1]);
  ++Current;
}

// Adds to the lines already present and keeps the current row if there is one. The whole file is
// read before the first push, so a failed read leaves the list as it was.
void CLinksListModel::Load(const std::string& path) {
  for (const std::string& s : ReadLines(path)) Lines.push_back(s);
  if (Current < 0 && !Lines.empty()) Current = 0;
}

// ---------------------------------------------------------------- link editor

namespace {

int IndexIn(const std::vector<std::string>& list, const std::string& text) {
  auto i = std::find(list.begin(), list.end(), text);
  return i == list.end() ? -1 : int(i - list.begin());
}

// Works on its own copy. The order ignores case, and the stable sort leaves names that compare
// equal in the order they came.
std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return CStrings::CompareIC(a, b) < 0; });
  return list;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool CLinkEditModel::LeftIsProcessor() const {
  return FManager && FManager->GetProcessor(Left.DeviceName()) != nullptr;
}

// An empty line opens the editor on the first device of each side with default ranges. A named
// device that is not in the list gives index -1, not a fallback to the first.
void CLinkEditModel::Open(const std::string& line) {
  std::string lname, rname, lowner, rowner;
  std::string l[4] = {"0", "0", "0", "0"}, r[4] = {"0", "0", "0", "0"};
  unsigned type = 0;
  Left = CLinkEnd{};
  Right = CLinkEnd{};
  if (!line.empty()) {
    std::string ltext, rtext;
    type = StringToLink(line, ltext, rtext);
    lowner = StringToResource(ltext, lname, l[0], l[1], l[2], l[3], FManager);
    rowner = StringToResource(rtext, rname, r[0], r[1], r[2], r[3], FManager);
    // A leading '$' on the owner marks a resource end; without it the end is a variable. The flags
    // have to be set before the devices are chosen, because Defaults reads them to decide which
    // range to fill in.
    Left.Resources = !lowner.empty() && lowner[0] == '$';
    Right.Resources = !rowner.empty() && rowner[0] == '$';
    if (Left.Resources) lowner.erase(0, 1);
    if (Right.Resources) rowner.erase(0, 1);
  }
  CStringList all;
  if (FManager) FManager->GetDevicesList(all);
  Left.Devices = Sorted(all.ToVector());
  LeftDeviceChosen(lowner.empty() ? (Left.Devices.empty() ? -1 : 0) : IndexIn(Left.Devices, lowner));
  RightDeviceChosen(rowner.empty() ? (Right.Devices.empty() ? -1 : 0) : IndexIn(Right.Devices, rowner));
  auto range = [](CLinkEnd& side, const std::string& name, std::string* v) {
    if (name.empty()) return;
    if (side.Resources) {
      side.Resource = IndexIn(side.ResourceList, name);
      // A processor lists its resources with their kind ("Register.A"); a line may name
      // just the resource.
      for (int i = 0; side.Resource < 0 && i < int(side.ResourceList.size()); ++i) {
        const std::string& s = side.ResourceList[i];
        // For "A" against "Register.A" the tail matches and the character before it, at index 8,
        // is the dot. Requiring the dot keeps "A" from matching a name that merely ends in that
        // letter.
        if (s.size() > name.size() && s.compare(s.size() - name.size(), name.size(), name) == 0 &&
            s[s.size() - name.size() - 1] == '.')
          side.Resource = i;
      }
    } else {
      side.Variable = IndexIn(side.VariableList, name);
      side.VariableText = name;
    }
    side.FirstWord = v[0];
    side.FirstBit = v[1];
    side.LastWord = v[2];
    side.LastBit = v[3];
  };
  // Runs after both devices are chosen, since choosing one resets its selection and range to
  // defaults that would overwrite the values from the line.
  range(Left, lname, l);
  range(Right, rname, r);
  // Type 9 is binary 1001, so bits 0 and 3 come up set and all four dependent boxes are enabled.
  for (int b = 0; b < 6; ++b) Bits[b] = (type >> b) & 1;
  Enabled[1] = Enabled[2] = Bits[0];
  Enabled[4] = Enabled[5] = Bits[3];
}

// Looks the name up among the manager's devices first. On the right side, a name not found there
// is tried as a device window of the left processor, which supplies resources but no variables.
void CLinkEditModel::FillSide(CLinkEnd& side, const std::string& device, bool right) {
  side.ResourceList.clear();
  side.VariableList.clear();
  side.Resource = side.Variable = -1;
  CDevice* d = FManager ? FManager->GetDevice(device) : nullptr;
  if (d) {
    CStringList list;
    d->GetResourcesList(0xFFFFFFFFu, 16, list);
    side.ResourceList = list.ToVector();
    CStringList vars;
    d->GetVariablesList(vars);
    side.VariableList = vars.ToVector();
  } else if (right && LeftIsProcessor()) {
    int index = -1;
    auto* p = FManager->GetProcessor(Left.DeviceName());
    if (auto* lib = dynamic_cast<CDevices*>(p->GetDeviceWindow(device, index)); lib && index >= 0)
      for (const CResourceDescribe& r : lib->Resources(index)) side.ResourceList.push_back(r.Name);
  } else {
    return;
  }
  if (!side.ResourceList.empty()) side.Resource = 0;
  if (!side.VariableList.empty()) side.Variable = 0;
  Defaults(side, right);
}

void CLinkEditModel::Defaults(CLinkEnd& side, bool right) {
  CDevice* d = FManager ? FManager->GetDevice(side.DeviceName()) : nullptr;
  if (side.Resources) {
    if (side.Resource < 0) return;
    const std::string name = side.ResourceList[side.Resource];
    if (d) {
      if (const dev::CResourceData* r = d->GetResource(name)) {
        side.FirstWord = std::to_string(r->BaseIndex);
        // The last word is inclusive: base 4 with count 8 gives words 4 to 11, and width 16 gives
        // bits 0 to 15.
        side.LastWord = std::to_string(r->BaseIndex + r->Count - 1);
        side.FirstBit = "0";
        side.LastBit = std::to_string(r->Width - 1);
      }
    } else if (right && LeftIsProcessor()) {
      int index = -1;
      auto* p = FManager->GetProcessor(Left.DeviceName());
      auto* lib = dynamic_cast<CDevices*>(p->GetDeviceWindow(side.DeviceName(), index));
      const int ri = lib ? lib->GetResourceIDX(index, name) : -1;
      if (ri >= 0) {
        const CResourceDescribe& r = lib->Resources(index)[ri];
        // A window's resource is numbered from 0 here, with no base index added: count 8 gives
        // words 0 to 7.
        side.FirstWord = "0";
        side.LastWord = std::to_string(r.Count - 1);
        side.FirstBit = "0";
        side.LastBit = std::to_string(r.Width - 1);
      }
    }
  } else {
    if (side.Variable < 0 || !d) {
      side.VariableText.clear();
      return;
    }
    side.VariableText = side.VariableList[side.Variable];
    const CVariableInfo* v = d->GetVariable(side.VariableText);
    side.FirstWord = side.LastWord = side.FirstBit = "0";
    // A variable is addressed as bits within word 0, so 16 bits in total give 0 to 15. A name the
    // device can't resolve gets the single bit 0.
    side.LastBit = std::to_string(v ? int(v->TotalBits) - 1 : 0);
  }
}

// Rebuilds the right side's device list and selects its first entry, so an earlier right choice is
// lost. Callers that want a particular right device must choose it after this.
void CLinkEditModel::LeftDeviceChosen(int index) {
  Left.Device = index;
  if (!FManager || !FManager->GetDevice(Left.DeviceName())) {
    Left.ResourceList.clear();
    Left.Resource = -1;
    return;
  }
  FillSide(Left, Left.DeviceName(), false);
  CStringList all;
  FManager->GetDevicesList(all);
  std::vector<std::string> right = all.ToVector();
  if (auto* p = dynamic_cast<CProcessor*>(FManager->GetProcessor(Left.DeviceName()))) {
    CStringList windows;
    p->GetDeviceWindowsList(windows);
    for (const std::string& w : windows.ToVector()) right.push_back(w);
  }
  Right.Devices = Sorted(right);
  RightDeviceChosen(Right.Devices.empty() ? -1 : 0);
}

void CLinkEditModel::RightDeviceChosen(int index) {
  Right.Device = index;
  FillSide(Right, Right.DeviceName(), true);
}

void CLinkEditModel::ResourceChosen(bool left, int index) {
  CLinkEnd& side = left ? Left : Right;
  side.Resource = index;
  Defaults(side, !left);
}

void CLinkEditModel::VariableChosen(bool left, int index) {
  CLinkEnd& side = left ? Left : Right;
  side.Variable = index;
  Defaults(side, !left);
}

void CLinkEditModel::VariableTyped(bool left, const std::string& text) {
  CLinkEnd& side = left ? Left : Right;
  side.VariableText = text;
  CStringList list;
  for (const std::string& s : side.VariableList) list.Add(s);
  const int i = MatchIndex(list, text);
  if (i >= 0 && i != side.Variable) side.Variable = i;
  // Defaults are applied only when the typed text equals the listed name exactly; otherwise a
  // partly typed name would overwrite range fields the user has already edited.
  if (i >= 0 && side.VariableList[i] == text) Defaults(side, !left);
  side.VariableText = text;
}

// Bits 1 and 2 depend on bit 0, and bits 4 and 5 on bit 3. Clearing the leading bit also clears
// its two dependents; setting it only enables them, leaving their values alone.
void CLinkEditModel::SetBit(int bit, bool value) {
  Bits[bit] = value;
  if (bit == 0 || bit == 3) {
    const int a = bit == 0 ? 1 : 4, b = bit == 0 ? 2 : 5;
    Enabled[a] = Enabled[b] = value;
    if (!value) Bits[a] = Bits[b] = false;
  }
}

// A variable end needs only some text, which may be a name outside the list, while a resource end
// needs a selected entry. The range fields are not checked.
bool CLinkEditModel::CanAccept() const {
  for (const CLinkEnd* s : {&Left, &Right}) {
    if (s->Device < 0) return false;
    if (s->Resources ? s->Resource < 0 : s->VariableText.empty()) return false;
  }
  return true;
}

// Packs the boxes the way Open unpacks them: bits 0 and 3 alone give 1 + 8 = 9.
unsigned CLinkEditModel::Type() const {
  unsigned t = 0;
  for (int b = 0; b < 6; ++b)
    if (Bits[b]) t |= 1u << b;
  return t;
}

// Returns an empty string when the choice is incomplete. The '$' put before a resource owner is
// the mark that Open strips off again.
std::string CLinkEditModel::Result() const {
  if (!CanAccept()) return std::string();
  auto end = [&](const CLinkEnd& s) {
    const std::string owner = s.Resources ? "$" + s.DeviceName() : s.DeviceName();
    const std::string name = s.Resources ? s.ResourceList[s.Resource] : s.VariableText;
    return ResourceToString(owner, name, Trim(s.FirstWord), Trim(s.FirstBit), Trim(s.LastWord), Trim(s.LastBit),
                            FManager);
  };
  return LinkToString(static_cast<CLinkType>(Type()), end(Left), end(Right));
}

// ---------------------------------------------------------------- state files and lists

void SaveDeviceState(CDeviceWindow& window, const std::string& path) { WriteLines(path, window.GetDeviceState()); }

void LoadDeviceState(CDeviceWindow& window, const std::string& path) {
  // Read first, so that an unreadable file throws before the window is touched.
  const std::vector<std::string> lines = ReadLines(path);
  window.GetDeviceState();
  window.SetDeviceState(lines);
}

// Section order is the file format: properties under the device's type, then the parameters, then
// the views. The parameters section is written even when the device has none, because loading
// finds the first two by position.
void SaveDeviceSettings(CDevice& device, const std::string& path) {
  CSectionsList list;
  CStringList props;
  device.GetProps(props);
  list.AddSection(device.GetType(), &props, false);
  CStringList params;
  if (CParamList* p = device.GetParams()) params.Assign(*p);
  list.AddSection("Parameters", &params, false);
  device.GetViewsProps(list);
  list.CreateList();
  WriteLines(path, list.ToVector());
}

bool LoadDeviceSettings(CDevice& device, const std::string& path, CDevicesManager* manager) {
  CSectionsList list;
  CStringList lines;
  lines.AddStrings(ReadLines(path));
  list.Assign(lines);
  // Checked before anything is changed: a file with too few sections or for another device type
  // returns false and leaves the device and its views alone.
  if (list.SectionsCount() < 2 || list.GetSectionName(0) != device.GetType()) return false;
  device.CloseViews();
  device.SetParams(*list.GetSectionData(1));
  int index = 0;
  device.SetProps(list.GetSectionData(0), index);
  // Views start at section 2. Without a manager none are created, though the existing ones have
  // been closed already.
  for (int i = 2; manager && i < list.SectionsCount(); ++i) {
    // Declared outside the try so that the handler can still reach a view that failed halfway.
    IHostedView* view = nullptr;
    try {
      view = manager->CreateView(list.GetSectionName(i));
      if (!view) continue;
      const CStringList none;
      const CStrings* data = list.GetSectionData(i);
      view->SetSettings(device.GetNickname(), data ? *data : none);
      view->Init();
      if (!view->IsBadView()) view->ShowWindow();
    } catch (const std::exception& e) {
      // One bad section costs only its own view; a half-made one goes with its window.
      AddLogLine("%s: view %s skipped: %s", path.c_str(), list.GetSectionName(i).c_str(), e.what());
      if (view) view->Done();
    }
  }
  return true;
}

// An incomplete trailing group is dropped: seven strings give two rows. Writing the test as i + 2
// < size avoids the unsigned wrap that size - 2 would have on a short list.
std::vector<std::vector<std::string>> GroupsOfThree(const std::vector<std::string>& flat) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i + 2 < flat.size(); i += 3) rows.push_back({flat[i], flat[i + 1], flat[i + 2]});
  return rows;
}
