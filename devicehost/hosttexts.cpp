/*
 * Holds the English and Russian wording of the progress messages and of the common processor
 * parameters, and returns the column of one language as a list in line order.
 */
#include "devicehost/hosttexts.h"

#include "core/texttable.h"

namespace {

// One row per line: its name, English text, Russian text; line 0 shows nothing.
// clang-format off
constexpr core::CTextRow kProgressMessages[] = {
    core::NoTextRow(0),
    {pgLoadingDevices, "Loading devices...", "Загрузка устройств..."},
    {pgBuilding, "Building...", "Сборка..."},
    {pgTesting, "Testing...", "Тестирование..."},
};
// Lines start at 0 here, so no empty row comes first as it does above.
constexpr core::CTextRow kDeviceParamsDescribe[] = {
    {dpFrequency, "Processor frequency (mHz)", "Частота процессора (МГц)"},
    {dpUpdateAfterExecute, "Update windows of device after command execute", "Обновлять окна устройства после каждой команды"},
};
// clang-format on
static_assert(core::TextRowsComplete(kProgressMessages, pgCount),
              "every progress text needs one row with its English and Russian text, in line order");
// A new parameter needs an enumerator before dpCount and a row at the same position, or the build
// stops here.
static_assert(core::TextRowsComplete(kDeviceParamsDescribe, dpCount),
              "every parameter description needs one row with its English and Russian text, in line order");

}  // namespace

std::vector<std::string> ProgressMessagesIn(bool russian) { return core::TextColumn(kProgressMessages, russian); }
std::vector<std::string> DeviceParamsDescribeIn(bool russian) {
  return core::TextColumn(kDeviceParamsDescribe, russian);
}
