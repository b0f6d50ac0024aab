/*
 * Translates between a reference text and its parts, with the default range of the named resource
 * standing in for what the text leaves out. Both directions ask the manager for the same default,
 * so what one shortens the other can restore; without a manager they use width 8 and "0".
 */
#include "devicehost/resourcetext.h"

#include "core/tokens.h"
#include "devicehost/manager.h"

using core::RangeToString;
using core::ResourceToString;
using core::StringToRange;
using core::StringToResource;

std::string StringToResource(const std::string& text, std::string& name, std::string& firstWord, std::string& firstBit,
                             std::string& lastWord, std::string& lastBit, CDevicesManager* manager) {
  std::string range;
  name.clear();
  const std::string owner = StringToResource(std::string_view(text), name, range);
  int width = 8;
  // The lookup needs the owner and name just split off, and must precede StringToRange, which
  // takes its width and default.
  const std::string def = manager ? manager->GetDefWordSize(owner, name, width) : std::string("0");
  firstWord = StringToRange(range, firstBit, lastWord, lastBit, width, def);
  return owner;
}

std::string ResourceToString(const std::string& owner, const std::string& name, const std::string& firstWord,
                             const std::string& firstBit, const std::string& lastWord, const std::string& lastBit,
                             CDevicesManager* manager) {
  int width = 8;
  const std::string def = manager ? manager->GetDefWordSize(owner, name, width) : std::string("0");
  return ResourceToString(std::string_view(owner), std::string_view(name),
                          RangeToString(firstWord, firstBit, lastWord, lastBit, width, def));
}
