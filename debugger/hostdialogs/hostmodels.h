// The rules of the device host's dialogs without a window: the links list and its ".bnd"
// files, the link editor's two ends and type boxes, device state files, and the rows of
// the not-created and not-loaded lists.
#pragma once

#include <string>
#include <vector>

class CDevicesManager;
class CDeviceWindow;

// Reads a text file's lines (CR LF or LF); throws std::runtime_error naming the file when it
// cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
// Writes the lines with CR LF ends through a file beside the target, renamed over it.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);

// The links list dialog's lines.
class CLinksListModel {
 public:
  std::vector<std::string> Lines;
  int Current = -1;

  void Append(const std::string& line);
  void Replace(const std::string& line);
  // Removes the current line; the next one (or the new last) becomes current.
  void Delete();
  void DeleteAll();
  void Up();
  void Down();
  // A ".bnd" file: one link line per text line.
  void Save(const std::string& path) const { WriteLines(path, Lines); }
  // Appends the file's lines; existing lines stay.
  void Load(const std::string& path);
};

// One end of a link in the link editor.
struct CLinkEnd {
  std::vector<std::string> Devices;
  int Device = -1;
  bool Resources = true;  // the resources page, else the variables page
  std::vector<std::string> ResourceList, VariableList;
  int Resource = -1, Variable = -1;
  std::string VariableText;
  std::string FirstWord = "0", FirstBit = "0", LastWord = "0", LastBit = "0";
  std::string DeviceName() const { return Device >= 0 && Device < int(Devices.size()) ? Devices[Device] : ""; }
};

class CLinkEditModel {
 public:
  explicit CLinkEditModel(CDevicesManager* manager) : FManager(manager) {}
  CLinkEnd Left, Right;
  // The type boxes by bit: 0 left-to-right, 1 on left notify, 2 on right request, 3
  // right-to-left, 4 on right notify, 5 on left request.
  bool Bits[6] = {};
  bool Enabled[6] = {true, false, false, true, false, false};

  void Open(const std::string& line);
  void LeftDeviceChosen(int index);
  void RightDeviceChosen(int index);
  void ResourceChosen(bool left, int index);
  void VariableChosen(bool left, int index);
  void VariableTyped(bool left, const std::string& text);
  // Checking or unchecking a box; the direction boxes carry their two dependants.
  void SetBit(int bit, bool value);
  // False when OK must leave the dialog open.
  bool CanAccept() const;
  std::string Result() const;
  unsigned Type() const;

 private:
  void FillSide(CLinkEnd& side, const std::string& device, bool right);
  void Defaults(CLinkEnd& side, bool right);
  bool LeftIsProcessor() const;
  CDevicesManager* FManager;
};

// A device window's state as a file: its lines, CR LF ends.
void SaveDeviceState(CDeviceWindow& window, const std::string& path);
// Reads the device's state first, then sends the file's lines (may throw "Can't set device
// state").
void LoadDeviceState(CDeviceWindow& window, const std::string& path);

class CDevice;
// A device-settings file: a section named with the device's type holding its configuration
// lines, a "Parameters" section, then one section per view.
void SaveDeviceSettings(CDevice& device, const std::string& path);
// Applies a settings file to the device when its first section names the device's type:
// views closed, parameters, configuration, then a view made by the manager for each further
// section (a section whose view cannot be made or set up is skipped). False (nothing
// changed) for another type.
bool LoadDeviceSettings(CDevice& device, const std::string& path, CDevicesManager* manager);

// Rows of three from a flat list of groups of three; a trailing part group is left out.
std::vector<std::vector<std::string>> GroupsOfThree(const std::vector<std::string>& flat);
