#include "project/texts.h"

#include "core/texttable.h"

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

}  // namespace

std::vector<std::string> CProjectTexts::StatusNamesIn(bool russian) { return core::TextColumn(kStatusNames, russian); }

CProjectTexts::CProjectTexts() {
  ProjectMessages = {
      "",                                                  // 0
      "No translator is described for the file %s",        // 1
      "The project has no linker",                         // 2
      "Making %s",                                         // 3
      "Building %s",                                       // 4
      "Translating %s",                                    // 5
      "The object file %s matches no mask of the linker",  // 6
      "Linking %s",                                        // 7
      "Error",                                             // 8
      "Warning",                                           // 9
      "Message",                                           // 10
      "Errors: %d, warnings: %d",                          // 11
      "Time: %s s",                                        // 12
      "The project was named %s",                          // 13
      "The project has no source files",                   // 14
      "Program %s not found",                              // 15
      "The folder %s does not exist",                      // 16
      "Can't read the message file %s",                    // 17
      "%s ended with the exit code %s",                    // 18
      "%s was ended by the signal %s",                     // 19
      "%s did not end in time and was stopped",            // 20
      "%s was stopped",                                    // 21
      "Can't copy %s to %s",                               // 22
      "The processor %s has no platform: choose one with Project > Select platform",  // 23
  };
  ApplicationMessages = {
      // clang-format off
      "", "", "", "", "",
      "The program is loaded. Rebuild it?",  // 5
      "", "", "", "", "",
      "Can't write the file %s",             // 11
      // clang-format on
  };
  StatusName = StatusNamesIn(false);
  EmptyProject = {"16<0>" + SourcesName, "16<0>" + IncludesName, "16<0>" + DependenceName};
}
