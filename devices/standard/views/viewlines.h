// The settings lines of the device views, without a display: the indicator lines of the
// panels, the button lines of the keyboard view and the merge of saved lines with the
// current resources (one line per resource, in resource order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bp {

// ---- panel lines: "+signed Counter : clRed (40, 16)"

struct CIndicatorLine {
  std::string Name;
  std::int32_t Color = 0;  // 0x00BBGGRR, black by default
  bool Signed = false;
  bool Visible = true;
  int X = 0, Y = 0;
};
std::string IndicatorToString(const CIndicatorLine& line);
// A colour text that is not a colour reads as black.
CIndicatorLine StringToIndicator(const std::string& text);

// ---- keyboard button lines: "+Enter(Ctrl+E, true) (40, 8) <32, 24>"

struct CButtonViewLine {
  std::string Name;
  bool Visible = true;
  int X = 0, Y = 0, Width = 24, Height = 24;
  std::uint16_t HotKey = 0;
  bool Trigger = false;
};
std::string ButtonViewToString(const CButtonViewLine& line);
CButtonViewLine StringToButtonView(const std::string& text);

// ---- merging saved lines with the resources

// One resource's line after a merge: its index in the new lines and whether it is shown.
struct CMergedLine {
  std::size_t Line;
  bool Visible;
};
// Keeps lines[0 .. head - 1] (missing ones are taken from defaults), then for every name
// in order the first remaining line whose name (by nameOf) equals it, or makeDefault(name)
// when there is none. Lines matching no name are dropped. Returns one entry per name.
template <class NameOf, class MakeDefault>
std::vector<CMergedLine> MergeLines(std::vector<std::string>& lines, const std::vector<std::string>& names,
                                    const std::vector<std::string>& defaults, NameOf nameOf, MakeDefault makeDefault) {
  std::vector<std::string> out;
  const std::size_t head = defaults.size();
  std::size_t next = 0;
  if (lines.size() >= head) {
    out.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
    next = head;
  } else {
    // A short head (or none) takes the defaults whole: partial heads have no meaning.
    out = defaults;
    if (!lines.empty()) out[0] = lines[0];
    next = lines.size();
  }
  std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
  std::vector<CMergedLine> merged;
  for (const std::string& name : names) {
    bool found = false;
    for (auto it = rest.begin(); it != rest.end(); ++it) {
      bool visible = true;
      if (nameOf(*it, visible) != name) continue;
      merged.push_back({out.size(), visible});
      out.push_back(*it);
      rest.erase(it);
      found = true;
      break;
    }
    if (!found) {
      merged.push_back({out.size(), true});
      out.push_back(makeDefault(name));
    }
  }
  lines = std::move(out);
  return merged;
}

}  // namespace bp
