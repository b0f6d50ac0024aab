/*
 * Keeps the text of each message in English and Russian and hands out the one for the language in
 * use. Msg indexes the table with the message's number, so the order of the rows matters: a row
 * out of place would print another message's text. TableComplete checks that order while the
 * program is being built. One flag shared by the whole program picks the language; it starts as
 * English, and UseRussian has to run before the first text that should appear in Russian.
 */
#include "lumcc/messages.h"

#include <iterator>

namespace lumcc {
namespace {

// The lookup goes by position and ignores code; TableComplete compares that field with the row's
// index. Both texts point to string literals, so nothing here is allocated or freed.
struct MessageRow {
  EMessage code;
  const char* english;
  const char* russian;
};

// One row per message, in the order of the names.
constexpr MessageRow kMessages[] = {
    {kEsilibNotFound, "Esilib.so not found", "Esilib.so не найден"},
    {kEsiNotSpecified, "ESI file is not specified", "ESI файл не указан"},
    {kNoArguments, "No arguments", "Нет параметров"},
    {kNoSourceFile, "No source file", "Нет исходного файла"},
    {kParserNotFound, "parser.so not found", "parser.so не найден"},
    {kParserLoadError, "Error loading parser.so", "Ошибка загрузки parser.so"},
    {kAnalyzerNull, "GetAnalyzerInterface returned NULL", "GetAnalyzerInterface возвратил NULL"},
    {kGrammarNotLoaded, "Can not load asm2c.arr", "не могу загрузить asm2c.arr"},
    {kFunctionDefined, "Function already defined: ", "Функция уже определена: "},
    {kVariableDefined, "Variable already defined: ", "Переменная уже определена: "},
    {kVoidVariable, "Variable can't has type \"void\": ", "Переменная не может иметь тип \"void\": "},
    {kBadBits, "Incorrect modificator __bits", "Неправильный модификатор __bits"},
    {kTopLevelNode, "GenerateFunctions(): Unsupported node type",
     "Внутренняя ошибка компилятора - GenerateFunctions(): Unsupported node type"},
    {kNoMain, "Function main() is not defined", "Функция main() не определена"},
    {kLValueRequired, "LValue required", "Нельзя выполнить присвоение"},
    {kAssignToInput, "Can't assign to input contact", "Нельзя менять значение входного контакта"},
    {kBadPostfix, "Unsupported postfix operator", "Внутренняя ошибка компилятора - Unsupported postfix operator"},
    {kStringInit, "This variable can't be initialized by string", "Эту переменную нельзя инициализировать строкой"},
    {kArrayIn, "Array can't has modificator __in", "Массив не может иметь модификатор __in"},
    {kArrayOut, "Array can't has modificator __out", "Массив не может иметь модификатор __out"},
    {kArrayInout, "Array can't has modificator __inout", "Массив не может иметь модификатор __inout"},
    {kArraySizeUnknown, "Size of array is unknown", "Не указан размер массива"},
    {kArraySizeZero, "Size of array can't be 0", "Размер массива не может быть 0"},
    {kTooManyInitializers, "Too many initializers", "Слишком много инициализаторов"},
    {kUndefinedFunction, "Undefined function ", "Функция не определена "},
    {kVoidReturnsValue, "Function declared as void can't return value",
     "Функция объявленная как void не может возвращать значение"},
    {kMustReturnValue, "Function must return value", "Функция должна возвращать значение"},
    {kBadSizeof, "Unknown operand for sizeof", "Неизвестный операнд для sizeof"},
    {kBadNode, "Unsupported node type", "Внутренняя ошибка компилятора - Unsupported node type"},
    {kNoEsiEntry, "Can't find function GetESIFileInterface() in Esilib.so",
     "Не могу найти функцию GetESIFileInterface() в Esilib.so"},
    {kCannotSaveEsi, "Can't save to ESI", "Не могу сохранить ESI"},
    {kInvalidSymbol, "Invalid symbol '", "Недопустимый символ '"},
    {kSyntaxError, "Syntax error", "Ошибка синтаксиса"},
    {kSizeOver8, "Size can't exceed 8 bits", "Размерность не может превышать 8 бит"},
    {kDataMemoryFull, "Not enough data memory for the variable ", "Недостаточно памяти данных для переменной "},
    {kInternalError, "Internal compiler error: ", "Внутренняя ошибка компилятора: "},
    {kTooDeep, "Nested too deeply", "Слишком глубокая вложенность"},
    {kBreakOutside, "break outside a loop or switch", "break вне цикла или switch"},
    {kContinueOutside, "continue outside a loop", "continue вне цикла"},
    {kOutputIsInput, "An output would overwrite the source or another output: ",
     "Выходной файл совпадает с исходным или с другим выходным: "},
    {kExpectedBrace, "Expected '}'", "Expected '}'"},
    {kInvalidGrammar, "Invalid .arr file", "Invalid .arr file"},
    {kCannotOpenSource, "Can't open sorce file", "Can't open sorce file"},
    {kSetChildrenError, "SetChildren error (internal)", "SetChildren error (internal)"},
    {kAddChildrenError, "AddChildren error (internal)", "AddChildren error (internal)"},
    {kUndefinedVariable, "Undefined variable ", "Undefined variable "},
    {kNotArray, "This variable is not array: ", "This variable is not array: "},
    {kNoDivision, "Lumcpu не поддерживает операцию деления", "Lumcpu не поддерживает операцию деления"},
    {kCodeMemoryFull, "Недостаточно памяти для размещения программы", "Недостаточно памяти для размещения программы"},
};

consteval bool TableComplete() {
  // kMessageCount stands last in the enum and so equals the number of messages. The count is
  // compared first, since with a row too few the loop below would read past the end of the table.
  if (std::size(kMessages) != kMessageCount) return false;
  for (int i = 0; i < kMessageCount; ++i) {
    const MessageRow& row = kMessages[i];
    // Row i must carry code i: kNoArguments is 2 and has to be the third row. A null or empty text
    // in either language fails too, so a message with a single wording repeats it in both columns.
    if (row.code != i || !row.english || !row.english[0] || !row.russian || !row.russian[0]) return false;
  }
  return true;
}
static_assert(TableComplete(),
              "every message needs one row with its English and Russian text, in the order of the names");

// Read at each call of Msg, so a text fetched earlier keeps the language it was fetched in.
bool gRussian = false;

}  // namespace

// The message number must be below kMessageCount, as there is no range check here. The pointer
// leads to static text that stays valid until the program ends and must not be freed.
const char* Msg(EMessage m) { return gRussian ? kMessages[m].russian : kMessages[m].english; }
// There is no way back to English, and a second call changes nothing.
void UseRussian() { gRussian = true; }

}  // namespace lumcc
