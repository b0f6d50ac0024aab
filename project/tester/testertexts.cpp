/*
 * Keeps the batch tester's messages in one compile-time table with an English and a Russian text
 * per code, and hands them out either as a whole column or one text at a time. A single lookup
 * tries the caller's table first and then the English column, so a partly translated table still
 * gives a text where the built-in one has it. The English column is turned into strings once and
 * shared by later lookups. The static_assert ties the table to testmsg::Count, so a code added to
 * the enumeration needs its row here before the program builds.
 */
#include "project/tester/testertexts.h"

#include "core/texttable.h"

namespace {

// One row per code: its name, English text, Russian text; codes 0 to 2, 4, 6, 9, 11 and 12
// show nothing.
// clang-format off
constexpr core::CTextRow kTestMessages[] = {
    core::NoTextRow(0),
    core::NoTextRow(1),
    core::NoTextRow(2),
    {testmsg::CycleLimit, "The cycle limit was reached", "Превышен предел тактов"},
    core::NoTextRow(4),
    {testmsg::Passed, "Test passed", "Тест пройден"},
    core::NoTextRow(6),
    {testmsg::EmptyDescription, "The test description is empty", "Описание тестов пусто"},
    {testmsg::Statistics, "Real time: %.3f s, simulated time: %.6f s, real/simulated: %.3f, simulated/real: %.3f, cycles: %.0f, instructions: %.0f, cycles per second: %.0f, instructions per second: %.0f", "Реальное время: %.3f с, модельное время: %.6f с, реальное/модельное: %.3f, модельное/реальное: %.3f, тактов: %.0f, команд: %.0f, тактов в секунду: %.0f, команд в секунду: %.0f"},
    core::NoTextRow(9),
    {testmsg::NoWayToStop, "The test can only end by failing: no stop point, no offset and no cycle limit to end it", "Тест может завершиться только ошибкой: нет точки останова, адреса останова и предела тактов"},
    core::NoTextRow(11),
    core::NoTextRow(12),
    {testmsg::NoResults, "The test has no results to check", "В тесте нет проверяемых результатов"},
    {testmsg::LabelNotSet, "Could not set a label", "Не удалось установить метку"},
    {testmsg::BuildError, "Build error: ", "Ошибка компиляции: "},
    {testmsg::SourceLine, " (line %s): ", " (строка %s): "},
    {testmsg::NotLoaded, "Could not load the debugger", "Не удадось загрузить отладчик"},
    {testmsg::LabelMismatch, "Label mismatch", "Несовпадение метки"},
    {testmsg::RunError, "Program run error: ", "Ошибка исполнения программы: "},
    {testmsg::TestFailed, "Test failed", "Тест не прошел"},
    {testmsg::Exception, "Tarlin: program exception", "Tarlin: программное исключение"},
    {testmsg::NotDeclared, "Variable %s is not declared", "Не объявлена переменная %s"},
    {testmsg::ArraySize, "The array %s must have at least %d bytes", "Размерность массива %s должна быть не менее %d байтов"},
    {testmsg::VariableSize, "The variable %s must have %d byte", "Размерность переменной %s должна быть %d байт"},
    {testmsg::PluralEnding, "s", "а"},
    {testmsg::ValueTooLong, "The value of %s is too long", "Слишком длинное значение %s"},
    {testmsg::NoSeparator, "Line %d: an option line needs \" = \" or \" - \"", "Строка %d: строке параметра нужен \" = \" или \" - \""},
    {testmsg::FewOptions, "Line %d: a test needs four option lines", "Строка %d: тесту нужны четыре строки параметров"},
    {testmsg::UnknownOption, "Line %d: unknown option %s", "Строка %d: неизвестный параметр %s"},
    {testmsg::NotANumber, "Line %d: %s is not a number", "Строка %d: %s не число"},
    {testmsg::NoFormat, "Line %d: a value line needs its format", "Строка %d: строке значения нужен формат"},
    {testmsg::Unfinished, "The description ends inside the test %s", "Описание заканчивается внутри теста %s"},
    {testmsg::NoHeaderEnd, "The header of the description has no empty line after it", "После заголовка описания нет пустой строки"},
    {testmsg::Found, ", found hex: %s", ", найдено hex: %s"},
};
// clang-format on
static_assert(core::TextRowsComplete(kTestMessages, testmsg::Count),
              "every test message needs one row with its English and Russian text, in code order");

}  // namespace

// The column is built at the first call and lives until the program ends, so the reference may be
// kept; the language makes this first construction safe between threads.
const std::vector<std::string>& DefaultTestMessages() {
  static const std::vector<std::string> table = core::TextColumn(kTestMessages, false);
  return table;
}

// Builds a new vector at each call, which the caller owns. False picks the same English column
// that DefaultTestMessages holds, true the Russian one.
std::vector<std::string> TestMessagesIn(bool russian) { return core::TextColumn(kTestMessages, russian); }

std::string TestMessage(const std::vector<std::string>& table, int index) {
  // The lower bound is tested before the conversion, because -1 as size_t would be a huge index.
  // An empty entry counts as missing: with a table of 20 entries, NotDeclared (22) falls through
  // to the English text, and so does a code whose entry was left blank.
  if (index >= 0 && index < int(table.size()) && !table[size_t(index)].empty()) return table[size_t(index)];
  const auto& def = DefaultTestMessages();
  // An index outside the built-in table too, such as -1, gives an empty string.
  return index >= 0 && index < int(def.size()) ? def[size_t(index)] : std::string();
}
