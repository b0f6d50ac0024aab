// Tokenizers that respect bracketed parts, quoting, and the dotted references and
// ranges that name memory cells, bits and device resources ("P1.3", "0 .. 15",
// "4.0 : 7", "cpu.RAM[16]"). Positions in texts count from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Position of the last occurrence of s that begins at or after start; 0 when none.
size_t LastStrPos(std::string_view text, std::string_view s, size_t start = 1);

// Next token from pos (1-based, in/out; length + 1 means at the end). A token that
// starts with open runs on to a separator that directly follows close.
std::string GetChrToken(std::string_view text, char sep, char open, size_t& pos, char close);
std::string GetStrToken(std::string_view text, std::string_view sep, char open, size_t& pos, char close);

std::string AddQuotesIfNeed(std::string_view text, char sep, char open, char close);
std::string AddQuotesIfNeed(std::string_view text);  // double quotes when it holds a blank or a quote
std::string RemoveQuotesIfNeed(std::string_view text, char open, char close);
std::string RemoveQuotesIfNeed(std::string_view text);

std::string StringToNameField(std::string_view text, std::string& rest, bool strip);
std::string NameFieldToString(std::string_view name, std::string_view field);
std::string StringToNameObject(std::string_view text, std::string& name, bool strip);
std::string NameObjectToString(std::string_view object, std::string_view name);
std::string StringToNameIndex(std::string_view text, std::string& index);
std::string NameIndexToString(std::string_view name, std::string_view index);
std::string PairToString(std::string_view first, std::string_view second, std::string_view sep);

// Ranges: " .. " joins whole words, " : " bit positions.
std::string RangeToString(std::string_view w1, std::string_view b1, std::string_view w2, std::string_view b2,
                          std::string_view def);
std::string RangeToString(std::string_view w1, std::string_view b1, std::string_view w2, std::string_view b2, int width,
                          std::string_view def);
std::string StringToRange(std::string_view text, std::string& second, std::string_view sep);
std::string StringToRange(std::string_view text, std::string& b1, std::string& w2, std::string& b2,
                          std::string_view def);
std::string StringToRange(std::string_view text, std::string& b1, std::string& w2, std::string& b2, int width,
                          std::string_view def);
int StringToRange(std::string_view text, int& b1, int& w2, int& b2, int width, std::string_view def);

// Resource references: owner.device.resource[index] or ...resource.bit.
std::string ResourceToString(std::string_view owner, std::string_view device, std::string_view resource,
                             std::string_view index);
std::string StringToResource(std::string_view text, std::string& device, std::string& resource, std::string& index);
std::string ResourceToString(std::string_view device, std::string_view resource, std::string_view index);
std::string StringToResource(std::string_view text, std::string& resource, std::string& index);

}  // namespace core
