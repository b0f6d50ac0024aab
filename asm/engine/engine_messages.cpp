#include "asm/engine/engine_messages.h"

#include "analyser/omnilex.h"

#include <string_view>

namespace Tolm {

namespace {

const char* const kEnglish[kLastMessageCode + 1] = {
    "",
    "Syntax error",
    "Invalid directive",
    "Invalid instruction",
    "Label declaration error",
    "Invalid symbol",
    "Invalid .ARR file",
    "Can't open include file",
    "Program code in a",
    "Undefined argument of",
    "Undefined symbol",
    "Variable declaration in a",
    "has already defined",
    "invalid parameter",
    "Invalid range",
    "Invalid expression",
    "Improper shadow command",
    "Invalid bit",
    "file name not specified",
    "undefined",
    "Unknown Error",
    "segment expected",
    "expected",
    "unexpected",
    "not exists",
    "duplicate",
    "Invalid bit address",
    "segment bounds violation (overlapping)",
    "can't locate segment",
    "undefined external symbol",
};

const char* const kRussian[kLastMessageCode + 1] = {
    "",
    "Ошибка синтаксиса",
    "Неверная директива",
    "Неверная инструкция",
    "Неверное описание метки",
    "Неверный символ",
    "Неверный .ARR файл",
    "Ошибка открытия include - файла",
    "Код в",
    "Неопределен аргумент",
    "Неопределен символ",
    "Переменная в",
    "уже определен",
    "неверный параметр",
    "Неверный диапазон",
    "Неверное выражение",
    "Неверная теневая команда",
    "Неверный бит",
    "Не указано имя файла",
    "неопределен",
    "Неизвестная ошибка",
    "сегмент ожидается",
    "ожидается",
    "неожиданный",
    "не существует",
    "повторяется",
    "Неверный битовый адрес",
    "нарушение границ сегмента (перекрытие)",
    "не могу разместить сегмент",
    "внещний символ не определен",
};

// Code point of the first character of text and its length in bytes; a byte that starts no
// valid sequence stands for itself.
unsigned FirstChar(const char* text, std::size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  len = 0;
  if (!p[0]) return 0;
  int n = 0;
  unsigned cp = 0;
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
    if ((p[i] & 0xC0) != 0x80) {
      n = 0;
      break;
    }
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

bool IsRussianLanguage(const char* language) {
  return language && CompareNoCase(std::string_view(language), "Russian") == 0;
}

void SelectMessageLanguage(const char* language) { g_russian = IsRussianLanguage(language); }

bool RussianMessagesSelected() { return g_russian; }

const char* GetMessageText(int code, bool russian) {
  if (code < kFirstMessageCode || code > kLastMessageCode) return "";
  return russian ? kRussian[code] : kEnglish[code];
}

const char* GetMessageText(int code) { return GetMessageText(code, g_russian); }

void SetMessageProc(ToolMessageProc proc) { g_proc = proc; }

void SendError(int line, int column, const char* text) {
  if (g_proc) g_proc(kMessageError, line, column, text ? text : "");
}

void SendWarning(int line, int column, const char* text) {
  if (g_proc) g_proc(kMessageWarning, line, column, text ? text : "");
}

CString ComposeAnalyserError(int kind, int detail, const char* text, int directiveDetail, int instructionDetail,
                             int labelDetail) {
  if (!text) text = "";
  switch (kind) {
    case 1:
      if (detail == directiveDetail) return CString(GetMessageText(2));
      if (detail == instructionDetail) return CString(GetMessageText(3));
      if (detail == labelDetail) return CString(GetMessageText(4));
      return CString(GetMessageText(1));
    case 2: {
      // The offending character is the report's first one (a whole UTF-8 sequence), with its
      // code in decimal.
      std::size_t len = 0;
      const unsigned code = FirstChar(text, len);
      CString out(GetMessageText(5));
      out.Append(" '");
      out.Append(text, len);
      out.Append("'(");
      out.Append(CString::FromUnsigned(code));
      out.Append(")");
      return out;
    }
    case 3: return CString(GetMessageText(6)) + " " + text;
    case 4:
      // The file exists but was not opened: say what stopped it.
      if (detail == kOmnilexOpenLoop)
        return CString(text) + (RussianMessagesSelected() ? " : файл уже читается (include по кругу)"
                                                          : " : include loop (the file is already being read)");
      if (detail == kOmnilexOpenTooDeep)
        return CString(text) + (RussianMessagesSelected() ? " : слишком глубокая вложенность include"
                                                          : " : include files nested too deeply");
      return CString(GetMessageText(7)) + " " + text;
    default: return CString(GetMessageText(20));
  }
}

}  // namespace Tolm
