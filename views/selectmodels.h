// The headless logic of the views' selection and properties dialogs: which resources a
// selection starts with and offers, when OK may close a dialog, the captions a dialog
// proposes, and what a loaded settings file changes. The forms (viewdialogs.h) only show
// this state and pass clicks through.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/stringlist.h"

class CDevice;

namespace views {

using CNames = std::vector<std::string>;

// The name of a chosen-resource line (`name` or `name "label"`).
std::string LineName(const std::string& line);
// Keeps the shown lines whose names are in all (in their order) and gives the names of all
// that are not shown, in the order of all.
CNames CompactChoice(const CNames& all, CNames& shown);

// What a bits, pins or registers-and-flags selection offers: per page (bits; pins;
// registers then flags) every resource of the device without flag 0x10, and those the
// plug-in marks as shown by default (flag 0x20000000).
enum class CSelectKind { Bits, Pins, Regs };
struct CResourceOffer {
  CNames All[2], Defaults[2];
  int Pages = 1;
};
CResourceOffer OfferOf(CDevice* device, CSelectKind kind);

struct CSelectResourcesModel {
  CResourceOffer Offer;
  std::string Caption;
  int Columns = 1;
  CNames Shown[2], Available[2];
  // Shown lists start as given, or as the defaults when every given list is empty; lines
  // naming nothing of the device are dropped; the caption falls back to defaultCaption.
  void Start(const CResourceOffer& offer, const CNames given[2], const std::string& caption,
             const std::string& defaultCaption, int columns);
  // After a settings file was loaded into Shown: the available lists again.
  void Recompact();
  bool CanAccept() const;
};

// The memory properties dialog: a caption proposed from the chosen memory, the column
// spinner counting in steps of step words.
struct CMemoryPropsModel {
  std::string Prefix;
  int Step = 1;
  CNames Memories;
  std::string Caption;
  int Spinner = 1;  // columns × step
  int Lines = 1;
  int Index = -1;
  void Start(const std::string& prefix, int step, const std::string& caption, int columns, int lines, int index,
             const CNames& memories);
  // A click on a memory: it is chosen and the caption becomes prefix ": " name.
  void Select(int index);
  // The memory a loaded file names, or the first one when the list lacks it.
  void SelectByName(const std::string& name);
  int Columns() const { return Spinner / Step; }
  bool CanAccept() const { return !Caption.empty() && Index >= 0 && Index < int(Memories.size()); }
};

// The properties of a device plug-in's own view: a new view chooses its type, an existing
// one keeps it.
struct CCustomPropsModel {
  CNames Types;
  std::string Caption;
  int Index = -1;
  bool ListEnabled = true;
  void Start(const std::string& caption, int index, const CNames& types);
  void Select(int index);
  // A loaded file: the caption box takes its caption; true when its configuration is to be
  // applied (the selected type is the file's, possibly chosen now for a new view).
  bool Load(const std::string& caption, const std::string& type);
  bool CanAccept() const { return !Caption.empty() && Index >= 0 && Index < int(Types.size()); }
};

// The variables selection: the program's variables visible at the current line, those of
// the window, and the user variables.
struct CSelectVarsModel {
  std::string Caption;
  int Columns = 1;
  CNames Model, Window, User;
  // The model list leaves out the names already in the window list.
  void Start(const CNames& visible, const CNames& dbgs, const CNames& vars, const std::string& caption,
             const std::string& defaultCaption, int columns);
  bool CanAccept() const { return !Caption.empty() && (!Window.empty() || !User.empty()); }
};
// ">" adds the typed name itself when it is not the selected model line (or none is).
bool AddsTypedName(const std::string& filter, const std::string* selected);

// One user variable by hand: a resource line ("type name") of the processor and a range.
struct CEditVarModel {
  struct CExtent {
    unsigned Base = 0, Count = 1, Width = 8;
  };
  using CExtentOf = std::function<bool(const std::string& name, CExtent& extent)>;
  std::string Processor;
  CNames Resources;
  int Index = -1;
  std::string Caption, FirstWord = "0", FirstBit = "0", LastWord = "0", LastBit = "0";
  CExtentOf ExtentOf;
  // A new variable (empty processor name in v): the first resource is not chosen yet and the
  // range is 0; otherwise the line of v's type and resource, v's range and caption.
  void Start(const std::string& processor, const CNames& resources, const std::string& vProcessor,
             const std::string& type, const std::string& resource, const std::string& caption,
             const std::string (&range)[4]);
  // A resource chosen: its whole range, and its name as caption.
  void Select(int index);
  bool CanAccept() const { return Index >= 0 && Index < int(Resources.size()); }
  // Type and name of the chosen line.
  void Chosen(std::string& type, std::string& name) const;
};

// One variable for the value view: a program variable by name (page 0) or a user variable
// (page 1, the range of a resource as in CEditVarModel).
struct CSelectVarModel {
  int Page = 0;
  std::string Name, Caption;
  CEditVarModel User;
  bool CanAccept() const { return !Caption.empty() && (Page == 0 ? !Name.empty() : User.CanAccept()); }
};

}  // namespace views
