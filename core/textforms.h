// One-line text forms: two or three values kept in one line of a list or a text file
// (a name with a description, an assignment, a section header, a tree line, an index
// entry, a name with a colour, position, code or size), with their readers, and the
// small text helpers that go with them. Numbers in these forms are decimal; a part
// that must be a number and is not raises EConvertError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using CTextList = std::vector<std::string>;

std::string NameToString(std::string_view name, std::string_view description);
std::string StringToName(std::string_view text, std::string& name);

std::string AssignToString(std::string_view left, std::string_view right, bool assign);
bool StringToAssign(std::string_view text, std::string& left, std::string& right);

std::string SectionToString(std::string_view name);
std::string StringToSection(std::string_view text);

std::string FileAttrToString(std::string_view rest, int attributes, int level);
std::string StringToFileAttr(std::string_view line, int& attributes, int& level);

std::string IndexFileToString(std::string_view name, std::string_view file);
std::string StringToIndexFile(std::string_view text, std::string& file);

std::string FileTargetToString(std::string_view file, std::string_view target);
std::string StringToFileTarget(std::string_view text, std::string& target);

std::string ArrayToString(std::string_view name, int count);
std::string StringToArray(std::string_view text, int& count);
std::string ArrayToString(std::string_view name, const CTextList& items);
std::string StringToArray(std::string_view text, CTextList& items);
std::string FunctionToString(std::string_view name, const CTextList& items);
std::string StringToFunction(std::string_view text, CTextList& items);

std::string NameColorToString(std::string_view name, int32_t color, int32_t def);
std::string StringToNameColor(std::string_view text, int32_t& color, int32_t def);
std::string NamePosToString(std::string_view name, int x, int y, int defX, int defY);
std::string StringToNamePos(std::string_view text, int& x, int& y, int defX, int defY);
std::string NameCodeToString(std::string_view name, int code);
std::string StringToNameCode(std::string_view text, int& code);
std::string NameSizeToString(std::string_view name, int w, int h, int defW, int defH);
std::string StringToNameSize(std::string_view text, int& w, int& h, int defW, int defH);

std::string AddDotIfNeed(std::string_view text);
// printf-style formatting; the result holds at most 4095 characters. Only for formats the
// program itself spells: a text a language file can change goes through FormatText.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-like formatting whose format comes from a language file: each conversion ("%s",
// "%d", "%5.2f", "%n", ...) takes the next argument's text as it is, "%%" gives "%", and a
// conversion without an argument gives nothing. Never reads beyond the arguments.
std::string FormatText(const std::string& format, const CTextList& args);
std::string DoubleCharToOne(std::string_view text, char c);

// 'it''s' style quoted lines with \\ and \n escapes, and the literal form of a text.
std::string StringToLine(std::string_view text);
std::string LineToString(std::string_view text);

size_t CountEqu(std::string_view a, std::string_view b);
size_t CountEquIC(std::string_view a, std::string_view b);
// A copy in new memory that the caller releases with delete[].
char* StrDup(const char* text);

// Empty lines repeat the line before them; the list is then filled up to count lines
// with copies of its last line.
CTextList& FillEmptyItems(CTextList& lines, size_t count);

}  // namespace core
