// Resource reference texts of link ends ("$cpu.P1.3", "$ram.Data[0 .. 15]", "counter")
// split into owner, name and a numeric range, with the defaults of the named resource.
#pragma once

#include <string>

class CDevicesManager;

// Returns the owner; name and the four range numbers (decimal texts) go to the outputs.
std::string StringToResource(const std::string& text, std::string& name, std::string& firstWord, std::string& firstBit,
                             std::string& lastWord, std::string& lastBit, CDevicesManager* manager);
// The shortest reference that StringToResource reads back to the same parts.
std::string ResourceToString(const std::string& owner, const std::string& name, const std::string& firstWord,
                             const std::string& firstBit, const std::string& lastWord, const std::string& lastBit,
                             CDevicesManager* manager);
