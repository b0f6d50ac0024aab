#include "lumcc/messages.h"

namespace lumcc {
namespace {

const char* const kEnglish[kMessageCount] = {
    "Esilib.so not found",
    "ESI file is not specified",
    "No arguments",
    "No source file",
    "parser.so not found",
    "Error loading parser.so",
    "GetAnalyzerInterface returned NULL",
    "Can not load asm2c.arr",
    "Function already defined: ",
    "Variable already defined: ",
    "Variable can't has type \"void\": ",
    "Incorrect modificator __bits",
    "GenerateFunctions(): Unsupported node type",
    "Function main() is not defined",
    "LValue required",
    "Can't assign to input contact",
    "Unsupported postfix operator",
    "This variable can't be initialized by string",
    "Array can't has modificator __in",
    "Array can't has modificator __out",
    "Array can't has modificator __inout",
    "Size of array is unknown",
    "Size of array can't be 0",
    "Too many initializers",
    "Undefined function ",
    "Function declared as void can't return value",
    "Function must return value",
    "Unknown operand for sizeof",
    "Unsupported node type",
    "Can't find function GetESIFileInterface() in Esilib.so",
    "Can't save to ESI",
    "Invalid symbol '",
    "Syntax error",
    "Size can't exceed 8 bits",
    "Not enough data memory for the variable ",
    "Internal compiler error: ",
    "Nested too deeply",
    "break outside a loop or switch",
    "continue outside a loop",
    "An output would overwrite the source or another output: ",
};

const char* const kRussian[kMessageCount] = {
    "Esilib.so не найден",
    "ESI файл не указан",
    "Нет параметров",
    "Нет исходного файла",
    "parser.so не найден",
    "Ошибка загрузки parser.so",
    "GetAnalyzerInterface возвратил NULL",
    "не могу загрузить asm2c.arr",
    "Функция уже определена: ",
    "Переменная уже определена: ",
    "Переменная не может иметь тип \"void\": ",
    "Неправильный модификатор __bits",
    "Внутренняя ошибка компилятора - GenerateFunctions(): Unsupported node type",
    "Функция main() не определена",
    "Нельзя выполнить присвоение",
    "Нельзя менять значение входного контакта",
    "Внутренняя ошибка компилятора - Unsupported postfix operator",
    "Эту переменную нельзя инициализировать строкой",
    "Массив не может иметь модификатор __in",
    "Массив не может иметь модификатор __out",
    "Массив не может иметь модификатор __inout",
    "Не указан размер массива",
    "Размер массива не может быть 0",
    "Слишком много инициализаторов",
    "Функция не определена ",
    "Функция объявленная как void не может возвращать значение",
    "Функция должна возвращать значение",
    "Неизвестный операнд для sizeof",
    "Внутренняя ошибка компилятора - Unsupported node type",
    "Не могу найти функцию GetESIFileInterface() в Esilib.so",
    "Не могу сохранить ESI",
    "Недопустимый символ '",
    "Ошибка синтаксиса",
    "Размерность не может превышать 8 бит",
    "Недостаточно памяти данных для переменной ",
    "Внутренняя ошибка компилятора: ",
    "Слишком глубокая вложенность",
    "break вне цикла или switch",
    "continue вне цикла",
    "Выходной файл совпадает с исходным или с другим выходным: ",
};

const char* const* gTable = kEnglish;

}  // namespace

const char* Msg(EMessage m) { return gTable[m]; }
void UseRussian() { gTable = kRussian; }

}  // namespace lumcc
