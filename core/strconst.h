// The shared separator and marker texts that every text form of the program uses.
// Constant arrays, so they exist before any static initialisation runs.
#pragma once

namespace core {

namespace strConst {
// Supplies fixed separators, brackets, quotes and words as character arrays for building or
// matching text. Being inline, each array is a single object shared by the sources that include
// it. Blanks belong to the values, so exchanging two similar constants changes the resulting text.
inline constexpr char SCS[] = " : ";
inline constexpr char SDDS[] = " .. ";
inline constexpr char D[] = ".";
inline constexpr char OB[] = "[";
inline constexpr char CB[] = "]";
inline constexpr char E[] = "";
inline constexpr char Z[] = "0";
// Differs from Dz ("#") only in the case of its second letter.
inline constexpr char DZ[] = ".0";
inline constexpr char CR[] = "\r";
inline constexpr char NL[] = "\n";
inline constexpr char CRNL[] = "\r\n";
inline constexpr char Dl[] = "$";
inline constexpr char Sc[] = ";";
inline constexpr char SQ[] = " \"";
inline constexpr char Q[] = "\"";
inline constexpr char SORB[] = " (";
inline constexpr char CS[] = ", ";
inline constexpr char CRB[] = ")";
// Differs from Sl (one backslash) only in the case of its second letter.
inline constexpr char SL[] = " <";
inline constexpr char G[] = ">";
inline constexpr char QS[] = "\" ";
inline constexpr char S[] = " ";
inline constexpr char O[] = "1";
inline constexpr char CBCS[] = "]: ";
inline constexpr char SES[] = " = ";
inline constexpr char SMS[] = " - ";
inline constexpr char T1[] = "true";
inline constexpr char F0[] = "false";
inline constexpr char ScS[] = "; ";
// Ends a quoted piece and starts a "#" item; SPSA opens the next quoted piece. Around 13, 'ab and
// cd' become 'ab' + #13 + 'cd'.
inline constexpr char ASPSDz[] = "' + #";
inline constexpr char SPSA[] = " + '";
inline constexpr char A[] = "'";
inline constexpr char SVS[] = " | ";
inline constexpr char Dz[] = "#";
inline constexpr char SOFB[] = " {";
inline constexpr char CFB[] = "}";
inline constexpr char L[] = "<";
inline constexpr char ORB[] = "(";
inline constexpr char DD[] = "..";
inline constexpr char Sl[] = "\\";
inline constexpr char M[] = "-";
inline constexpr char DDD[] = "...";
inline constexpr char As[] = "*";
inline constexpr char ACSA[] = "', '";
inline constexpr char Strings[] = "Strings";
inline constexpr char SLEGS[] = " <=> ";
inline constexpr char SOB[] = " [";
inline constexpr char U[] = "_";
inline constexpr char P[] = "+";
inline constexpr char V[] = "|";
inline constexpr char CRBV[] = ")|";
inline constexpr char OBDl[] = "[$";
inline constexpr char AQIF[] = "AddQuotesIfNeed";
inline constexpr char RQIF[] = "RemoveQuotesIfNeed";
}  // namespace strConst

}  // namespace core
