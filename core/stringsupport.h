// Joining lists into one line and splitting lines back, replacements inside texts and
// lists, and the expansion of command texts ("$Translator $AddQuotesIfNeed($Source)").
// Lists are plain vectors of texts; string-list classes wrap these calls in their own
// begin/end update.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using CTextList = std::vector<std::string>;

// Items joined by sep; with open or close given, an item holding sep is enclosed.
std::string ListToString(const CTextList& list, std::string_view sep, std::string_view open = {},
                         std::string_view close = {});

// Appends the tokens of text to list (it is not cleared). Empty items between
// separators and at the start are kept; a separator at the very end adds nothing.
// The last flag is accepted for the callers and changes nothing.
CTextList& StringToList(std::string_view text, CTextList& list, std::string_view sep, char open = 0, char close = 0,
                        bool unquote = false, bool flag = false);
CTextList& StringToList(std::string_view text, CTextList& list, char sep, char open = 0, char close = 0,
                        bool unquote = false, bool flag = false);
// Splits the span from the 0-based start to tail characters before the end at every
// sep, without quotes (the "{...}" and "(...)" lists).
CTextList& StringToList(std::string_view text, CTextList& list, size_t start, size_t tail, std::string_view sep,
                        bool always);

std::string ReplaceString(std::string_view text, std::string_view oldText, std::string_view newText);
std::string ReplaceString(std::string_view text, const CTextList& olds, const CTextList& news);
CTextList& ReplaceStrings(CTextList& lines, std::string_view oldText, std::string_view newText);
CTextList& ReplaceStrings(CTextList& lines, const CTextList& olds, const CTextList& news);
CTextList& ReplaceLines(CTextList& lines, const CTextList& olds, const CTextList& news);

// Asked for the value of "$Name" (args null) or "$Name(a, b)" (args the items).
using CCommandMethod = std::function<std::string(const std::string& name, const CTextList* args)>;
std::string ParseCommands(std::string_view text, const CCommandMethod& method);

}  // namespace core
