/*
 * Turns message codes into English or Russian text, passes errors and warnings to the host's
 * callback and words the analyser's reports. One table holds both languages in code order, and a
 * compile-time check keeps it that way, so a lookup is a plain index. The chosen language and the
 * callback are shared by the whole plug-in: until they are set, texts are English and reports are
 * dropped. ComposeAnalyserError only builds a text in the chosen language; sending it is a
 * separate step.
 */
#include "asm/engine/engine_messages.h"

#include "analyser/omnilex.h"

#include <iterator>
#include <string_view>

namespace Tolm {

namespace {

// One row per message, in code order: its code, English text, Russian text.
struct MessageRow {
  // Equals the row's index plus one, because codes start at 1.
  Msg code;
  const char* english;
  const char* russian;
};

// A new message needs its code and its row at the same place in both orders, and Msg::Last must
// still name the last code. Otherwise the build stops at the assertion below.
constexpr MessageRow kMessages[] = {
    {Msg::SyntaxError, "Syntax error", "Ошибка синтаксиса"},
    {Msg::InvalidDirective, "Invalid directive", "Неверная директива"},
    {Msg::InvalidInstruction, "Invalid instruction", "Неверная инструкция"},
    {Msg::LabelDeclarationError, "Label declaration error", "Неверное описание метки"},
    {Msg::InvalidSymbol, "Invalid symbol", "Неверный символ"},
    {Msg::InvalidArrFile, "Invalid .ARR file", "Неверный .ARR файл"},
    {Msg::CantOpenInclude, "Can't open include file", "Ошибка открытия include - файла"},
    {Msg::ProgramCodeIn, "Program code in a", "Код в"},
    {Msg::UndefinedArgumentOf, "Undefined argument of", "Неопределен аргумент"},
    {Msg::UndefinedSymbol, "Undefined symbol", "Неопределен символ"},
    {Msg::VariableDeclarationIn, "Variable declaration in a", "Переменная в"},
    {Msg::AlreadyDefined, "has already defined", "уже определен"},
    {Msg::InvalidParameter, "invalid parameter", "неверный параметр"},
    {Msg::InvalidRange, "Invalid range", "Неверный диапазон"},
    {Msg::InvalidExpression, "Invalid expression", "Неверное выражение"},
    {Msg::ImproperShadowCommand, "Improper shadow command", "Неверная теневая команда"},
    {Msg::InvalidBit, "Invalid bit", "Неверный бит"},
    {Msg::FileNameNotSpecified, "file name not specified", "Не указано имя файла"},
    {Msg::Undefined, "undefined", "неопределен"},
    {Msg::UnknownError, "Unknown Error", "Неизвестная ошибка"},
    {Msg::SegmentExpected, "segment expected", "сегмент ожидается"},
    {Msg::Expected, "expected", "ожидается"},
    {Msg::Unexpected, "unexpected", "неожиданный"},
    {Msg::NotExists, "not exists", "не существует"},
    {Msg::Duplicate, "duplicate", "повторяется"},
    {Msg::InvalidBitAddress, "Invalid bit address", "Неверный битовый адрес"},
    {Msg::SegmentBoundsViolation, "segment bounds violation (overlapping)", "нарушение границ сегмента (перекрытие)"},
    {Msg::CantLocateSegment, "can't locate segment", "не могу разместить сегмент"},
    {Msg::UndefinedExternal, "undefined external symbol", "внещний символ не определен"},
    {Msg::IncludeLoop, "include loop (the file is already being read)", "файл уже читается (include по кругу)"},
    {Msg::IncludeTooDeep, "include files nested too deeply", "слишком глубокая вложенность include"},
    {Msg::UnknownInstructionOrDirective, "Unknown instruction or directive", "Неизвестная инструкция или директива"},
    {Msg::InvalidInstructionOrLabel, "Invalid instruction or label declaration error",
     "Неверная инструкция или неверное описание метки"},
    {Msg::RussianLetter, "russian letter", "russian letter"},
};

// Every code from the first to the last has its row in its place and both its texts.
consteval bool TableComplete() {
  constexpr int rows = static_cast<int>(std::size(kMessages));
  // Catches a row missing at the end or one too many, which the loop over existing rows could not
  // show.
  if (rows != static_cast<int>(Msg::Last)) return false;
  for (int i = 0; i < rows; ++i) {
    const MessageRow& row = kMessages[i];
    if (static_cast<int>(row.code) != i + 1) return false;
    if (!row.english || !row.english[0] || !row.russian || !row.russian[0]) return false;
  }
  return true;
}
static_assert(TableComplete(), "every message needs one row with its English and Russian text, in code order");

// Code point of the first character of text and its length in bytes; a byte that starts no
// valid sequence stands for itself.
unsigned FirstChar(const char* text, std::size_t& len) {
  // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then fail every
  // range test below.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  len = 0;
  // Empty text gives code 0 and length 0, so nothing is copied from it.
  if (!p[0]) return 0;
  int n = 0;
  unsigned cp = 0;
  // The lead byte decides the length. 0xC0, 0xC1 and bytes above 0xF4 cannot start valid UTF-8, so
  // they match no branch and stand for themselves.
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    n = 2;
    cp = p[0] & 0x1F;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    n = 3;
    cp = p[0] & 0x0F;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    n = 4;
    cp = p[0] & 0x07;
  }
  for (int i = 1; i < n; ++i) {
    // The terminating zero is not a continuation byte either, so a sequence cut off by the end of
    // the text stops here and nothing past the end is read.
    if ((p[i] & 0xC0) != 0x80) {
      n = 0;
      break;
    }
    // Each continuation byte adds six bits: D0 AF gives 0x10, then 0x10 << 6 | 0x2F = 0x42F, which
    // is 1071.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (n == 0) {
    len = 1;
    return p[0];
  }
  len = static_cast<std::size_t>(n);
  return cp;
}

bool g_russian = false;
ToolMessageProc g_proc = nullptr;

}  // namespace

// Case is ignored. A null or any other language name means English.
bool IsRussianLanguage(const char* language) {
  return language && CompareNoCase(std::string_view(language), "Russian") == 0;
}

void SelectMessageLanguage(const char* language) { g_russian = IsRussianLanguage(language); }

bool RussianMessagesSelected() { return g_russian; }

const char* GetMessageText(Msg code, bool russian) {
  const int n = static_cast<int>(code);
  // A code outside the table gives an empty string, never null, so callers can join the result
  // without a test.
  if (n < 1 || n > static_cast<int>(Msg::Last)) return "";
  const MessageRow& row = kMessages[n - 1];
  return russian ? row.russian : row.english;
}

const char* GetMessageText(Msg code) { return GetMessageText(code, g_russian); }

void SetMessageProc(ToolMessageProc proc) { g_proc = proc; }

// Without a callback the report is dropped. A null text is passed on as an empty one, so the host
// always gets a string.
void SendError(int line, int column, const char* text) {
  if (g_proc) g_proc(kMessageError, line, column, text ? text : "");
}

void SendWarning(int line, int column, const char* text) {
  if (g_proc) g_proc(kMessageWarning, line, column, text ? text : "");
}

// Chooses the wording by the kind of report. The three detail codes are parameters because each
// grammar numbers its own; a syntax report that matches none of them gets the general text.
CString ComposeAnalyserError(int kind, int detail, const char* text, int directiveDetail, int instructionDetail,
                             int labelDetail) {
  if (!text) text = "";
  switch (kind) {
    case 1:
      if (detail == directiveDetail) return CString(GetMessageText(Msg::InvalidDirective));
      if (detail == instructionDetail) return CString(GetMessageText(Msg::InvalidInstruction));
      if (detail == labelDetail) return CString(GetMessageText(Msg::LabelDeclarationError));
      return CString(GetMessageText(Msg::SyntaxError));
    case 2: {
      // The offending character is the report's first one (a whole UTF-8 sequence), with its
      // code in decimal.
      std::size_t len = 0;
      // len is in bytes and code is the code point, so a letter of several bytes is quoted whole:
      // the bytes D0 AF are shown as one letter followed by (1071).
      const unsigned code = FirstChar(text, len);
      CString out(GetMessageText(Msg::InvalidSymbol));
      out.Append(" '");
      out.Append(text, len);
      out.Append("'(");
      out.Append(CString::FromUnsigned(code));
      out.Append(")");
      return out;
    }
    case 3: return CString(GetMessageText(Msg::InvalidArrFile)) + " " + text;
    case 4:
      // The file exists but was not opened: say what stopped it.
      if (detail == kOmnilexOpenLoop) return CString(text) + " : " + GetMessageText(Msg::IncludeLoop);
      if (detail == kOmnilexOpenTooDeep) return CString(text) + " : " + GetMessageText(Msg::IncludeTooDeep);
      // Any other detail means a plain failure to open, and here the message comes before the file
      // name.
      return CString(GetMessageText(Msg::CantOpenInclude)) + " " + text;
    default: return CString(GetMessageText(Msg::UnknownError));
  }
}

}  // namespace Tolm
