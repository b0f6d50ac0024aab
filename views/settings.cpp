/*
 * Ties each kind of view dialog to a file extension, a list of fields and keys, and the number
 * ranges its file may hold, and saves or loads a CViewSettings through core::CPropertyIO with that
 * list. Loading works on a local object that starts from the defaults and hands it over only after
 * both the read and the range check pass. The caller's settings therefore end as the loaded values
 * or as the defaults, not as a mix of half-read fields.
 */
#include "views/settings.h"

#include "core/components/safeactions.h"
#include "views/viewtexts.h"

using core::CPropertyIO;

namespace views {

// A QObject cannot be copied, so the fields are copied one by one. A new field must be added here
// and in Equals, or a load would drop it on the way to the caller.
void CViewSettings::Assign(const CViewSettings& o) {
  WindowCaption = o.WindowCaption;
  Columns = o.Columns;
  Lines = o.Lines;
  Width = o.Width;
  Separator = o.Separator;
  MemoryName = o.MemoryName;
  ViewType = o.ViewType;
  FirstList.Assign(o.FirstList);
  SecondList.Assign(o.SecondList);
}

bool CViewSettings::Equals(const CViewSettings& o) const {
  return WindowCaption == o.WindowCaption && Columns == o.Columns && Lines == o.Lines && Width == o.Width &&
         Separator == o.Separator && MemoryName == o.MemoryName && ViewType == o.ViewType &&
         FirstList.Equals(o.FirstList) && SecondList.Equals(o.SecondList);
}

const char* SettingsExtension(CSettingsKind kind) {
  switch (kind) {
    case CSettingsKind::Bits: return "bits";
    case CSettingsKind::Pins: return "pins";
    case CSettingsKind::Regs: return "regs";
    case CSettingsKind::Vars: return "vars";
    case CSettingsKind::Mem: return "mem";
    case CSettingsKind::Win: return "win";
    case CSettingsKind::Exps: return "exps";
  }
  return "";
}

// Each entry pairs a property path of CViewSettings with the quoted key in the file. First and
// Second are shared storage: First.Strings is BitsList for one kind and DbgsList for another.
std::string SettingsPropertyList(CSettingsKind kind) {
  switch (kind) {
    case CSettingsKind::Bits: return "WindowCaption 'WindowCaption', Columns 'Columns', First.Strings 'BitsList'";
    case CSettingsKind::Pins: return "WindowCaption 'WindowCaption', Columns 'Columns', First.Strings 'PinsList'";
    case CSettingsKind::Regs:
      return "WindowCaption 'WindowCaption', Columns 'Columns', First.Strings 'RegsList', Second.Strings 'FlgsList'";
    case CSettingsKind::Vars:
      return "WindowCaption 'WindowCaption', Columns 'Columns', First.Strings 'DbgsList', Second.Strings 'VarsList'";
    case CSettingsKind::Mem:
      return "WindowCaption 'WindowCaption', Columns 'Columns', Lines 'Lines', MemoryName 'MemoryName'";
    case CSettingsKind::Win: return "WindowCaption 'WindowCaption', ViewType 'ViewType', First.Strings 'Config'";
    case CSettingsKind::Exps:
      return "WindowCaption 'WindowCaption', Width 'Width', Lines 'Lines', Separator 'Separator'";
  }
  return "";
}

bool SaveViewSettings(CSettingsKind kind, CViewSettings& settings, const std::string& file) {
  CPropertyIO io(&settings, SettingsPropertyList(kind), true);
  return io.Save(file);
}

namespace {

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// The numbers a kind's dialog accepts.
bool Plausible(CSettingsKind kind, const CViewSettings& s) {
  switch (kind) {
    case CSettingsKind::Bits:
    case CSettingsKind::Regs:
    case CSettingsKind::Vars: return InRange(s.Columns, 1, 32767);
    // Columns 2 in a pins file fails here, and the whole load then falls back to the defaults.
    case CSettingsKind::Pins: return s.Columns == 1;
    case CSettingsKind::Mem: return InRange(s.Columns, 1, 32767) && InRange(s.Lines, 1, 32767);
    case CSettingsKind::Win: return true;
    case CSettingsKind::Exps:
      return InRange(s.Width, 1, 32767) && InRange(s.Lines, 1, 32767) && InRange(s.Separator, 1, 32767);
  }
  return false;
}

}  // namespace

bool LoadViewSettings(CSettingsKind kind, CViewSettings& settings, const CViewSettings& defaults,
                      const std::string& file, std::string& message) {
  CViewSettings loaded;
  loaded.Assign(defaults);
  CPropertyIO io(&loaded, SettingsPropertyList(kind), true);
  if (io.Load(file) && Plausible(kind, loaded)) {
    settings.Assign(loaded);
    message.clear();
    return true;
  }
  settings.Assign(defaults);
  message = CViewTexts::Get().SettingsError.toStdString();
  // The text may place the file name with %s; a text without the mark gets the name appended, so
  // the message names the file either way.
  const std::size_t at = message.find("%s");
  if (at != std::string::npos)
    message.replace(at, 2, file);
  else
    message += " " + file;
  return false;
}

}  // namespace views
