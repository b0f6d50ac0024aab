/*
 * Holds the built-in English and Russian texts and fills the lists from which a CProjectTexts
 * object answers. Status names and project messages live in constant tables whose row position
 * equals the code, and a compile-time check stops the build when a row is missing or out of order.
 * The two static functions copy one language's column into a list, and the constructor uses their
 * English columns as starting values. Application messages have no such table: they are listed by
 * position in the constructor.
 */
#include "project/texts.h"

#include "core/texttable.h"
#include "project/messagetemplate.h"

namespace {

// One row per status: its code, English text, Russian text; code 0 shows nothing.
// clang-format off
constexpr core::CTextRow kStatusNames[] = {
    core::NoTextRow(0),
    {CProjectTexts::snReady, "Ready", "Готов"},
    {CProjectTexts::snRunning, "Running", "Выполнение"},
    {CProjectTexts::snLoading, "Loading", "Загрузка"},
    core::NoTextRow(CProjectTexts::snSavingSource),
    {CProjectTexts::snSaving, "Saving", "Сохранение"},
    {CProjectTexts::snMaking, "Making", "Сборка"},
    {CProjectTexts::snBuilding, "Building", "Пересборка"},
    {CProjectTexts::snExporting, "Exporting to HEX", "Экспорт в HEX"},
};
// clang-format on
static_assert(core::TextRowsComplete(kStatusNames, CProjectTexts::snCount),
              "every status needs one row with its English and Russian text, in code order");

// One row per project message: its code, English text, Russian text; code 0 shows nothing.
// clang-format off
constexpr core::CTextRow kProjectMessages[] = {
    core::NoTextRow(0),
    {CProjectTexts::pmNoTranslator, "No translator is described for the file %s", "Для файла %s не описан транслятор"},
    {CProjectTexts::pmNoLinker, "The project has no linker", "В проекте нет компоновщика"},
    {CProjectTexts::pmMake, "Making %s", "Сборка %s"},
    {CProjectTexts::pmBuild, "Building %s", "Пересборка %s"},
    {CProjectTexts::pmTranslate, "Translating %s", "Трансляция %s"},
    {CProjectTexts::pmNoLinkerMask, "The object file %s matches no mask of the linker", "Объектный файл %s не подходит ни к одной маске компоновщика"},
    {CProjectTexts::pmLink, "Linking %s", "Компоновка %s"},
    {mtError, "Error", "Ошибка"},
    {mtWarning, "Warning", "Предупреждение"},
    {mtMessage, "Message", "Сообщение"},
    {CProjectTexts::pmCounts, "Errors: %d, warnings: %d", "Ошибок: %d, предупреждений: %d"},
    {CProjectTexts::pmElapsed, "Time: %s s", "Время: %s с"},
    {CProjectTexts::pmDefaultName, "The project was named %s", "Проекту дано имя %s"},
    {CProjectTexts::pmNoSources, "The project has no source files", "В проекте нет исходных файлов"},
    {CProjectTexts::pmNotFound, "Program %s not found", "Программа %s не найдена"},
    {CProjectTexts::pmFolderMissing, "The folder %s does not exist", "Каталог %s не существует"},
    {CProjectTexts::pmCantReadMessages, "Can't read the message file %s", "Не удаётся прочитать файл сообщений %s"},
    {CProjectTexts::pmExitCode, "%s ended with the exit code %s", "%s завершилась с кодом %s"},
    {CProjectTexts::pmSignal, "%s was ended by the signal %s", "%s прервана сигналом %s"},
    {CProjectTexts::pmTimedOut, "%s did not end in time and was stopped", "%s не завершилась вовремя и остановлена"},
    {CProjectTexts::pmStopped, "%s was stopped", "%s остановлена"},
    {CProjectTexts::pmCantCopy, "Can't copy %s to %s", "Не удаётся скопировать %s в %s"},
    {CProjectTexts::pmNoPlatform, "The processor %s has no platform: choose one with Project > Select platform", "У процессора %s нет платформы: выберите её командой Проект > Выбрать платформу"},
};
// clang-format on
static_assert(core::TextRowsComplete(kProjectMessages, CProjectTexts::pmCount),
              "every project message needs one row with its English and Russian text, in code order");

}  // namespace

// Builds a new list on each call and changes no object, so either language can be fetched without
// affecting the texts in use.
std::vector<std::string> CProjectTexts::StatusNamesIn(bool russian) { return core::TextColumn(kStatusNames, russian); }
// Both languages of a row carry the same placeholders in the same order, such as the two %s of
// pmExitCode, so one set of arguments fits either column. The index is the code: entry 7, pmLink,
// is "Linking %s" in English.
std::vector<std::string> CProjectTexts::ProjectMessagesIn(bool russian) {
  return core::TextColumn(kProjectMessages, russian);
}

CProjectTexts::CProjectTexts() {
  ProjectMessages = ProjectMessagesIn(false);
  // The empty strings hold places: five of them put the rebuild question at index 5,
  // amRebuildLoaded, and five more put the write error at 11, amCantWrite. Removing one would
  // shift every later text to a wrong code. Index 13, amNameExists, lies past the end, and
  // ApplicationMessage returns an empty string for it.
  ApplicationMessages = {
      // clang-format off
      "", "", "", "", "",
      "The program is loaded. Rebuild it?",  // 5
      "", "", "", "", "",
      "Can't write the file %s",             // 11
      // clang-format on
  };
  StatusName = StatusNamesIn(false);
  // Has to stay in the constructor body: EmptyProject is declared before the three names, so a
  // member initializer would read strings not yet constructed. The names are copied here, so
  // changing one later does not change this list.
  EmptyProject = {"16<0>" + SourcesName, "16<0>" + IncludesName, "16<0>" + DependenceName};
}
