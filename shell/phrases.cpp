// The texts of the source editor by phrase number, English and Russian.
#include "shell/phrases.h"

namespace {

// clang-format off
// From phrase 4097 on, one text per number.
const char* const English[] = {
    "OLE Drag and Drop Registration Error:......Invalid handle",  // 4097
    "OLE Drag and Drop Registration Error:......Already registered",  // 4098
    "OLE Drag and Drop Registration Error:......Unknown error",  // 4099
    "File %s cannot be opened for reading",  // 4100
    "Replace this occurence of %s with %s ?",  // 4101
    "No active parser",  // 4102
    "not found.",  // 4103
    "File \"%s\" time/date changed.",  // 4104
    "Reload?",  // 4105
    "Script \"%s\" not found",  // 4106
    "Failed to set tabs.",  // 4107
    "Invalid data in style string",  // 4108
    "Key assignment conflict between",  // 4109
    "Cursor Left",  // 4110
    "Cursor right",  // 4111
    "Line start",  // 4112
    "Line end",  // 4113
    "Up one line",  // 4114
    "Down one line",  // 4115
    "Up one page",  // 4116
    "Down one page",  // 4117
    "Move to word before",  // 4118
    "Move to word after",  // 4119
    "Document start",  // 4120
    "Document end",  // 4121
    "Cut to clipboard",  // 4122
    "Copy to clipboard",  // 4123
    "Paste from clipboard",  // 4124
    "Delete character at cursor",  // 4125
    "Delete character before caret",  // 4126
    "Indent selected block",  // 4127
    "Un-indent selected block",  // 4128
    "Toggle insert/overwrite mode",  // 4129
    "Set Bookmark 0",  // 4130
    "Set Bookmark 1",  // 4131
    "Set Bookmark 2",  // 4132
    "Set Bookmark 3",  // 4133
    "Set Bookmark 4",  // 4134
    "Set Bookmark 5",  // 4135
    "Set Bookmark 6",  // 4136
    "Set Bookmark 7",  // 4137
    "Set Bookmark 8",  // 4138
    "Set Bookmark 9",  // 4139
    "Goto Bookmark 0",  // 4140
    "Goto Bookmark 1",  // 4141
    "Goto Bookmark 2",  // 4142
    "Goto Bookmark 3",  // 4143
    "Goto Bookmark 4",  // 4144
    "Goto Bookmark 5",  // 4145
    "Goto Bookmark 6",  // 4146
    "Goto Bookmark 7",  // 4147
    "Goto Bookmark 8",  // 4148
    "Goto Bookmark 9",  // 4149
    "Delete current line",  // 4150
    "Undo",  // 4151
    "ReDo",  // 4152
    "Find",  // 4153
    "Replace",  // 4154
    "Find next",  // 4155
    "Code insight",  // 4156
    "View Whitespaces",  // 4157
    "Page start",  // 4158
    "Page end",  // 4159
    "Delete word before",  // 4160
    "Delete wor after",  // 4161
    "Uppercase",  // 4162
    "Lowercase",  // 4163
    "Select All",  // 4164
    "Set custom bookmark",  // 4165
    "Goto custom bookmark",  // 4166
    "Macro insight",  // 4167
    "Open file by lexeme",  // 4168
    "Cannot alloc memory for buffer!!",  // 4169
    "Bookmark index range error",  // 4170
    "Parser index out of range",  // 4171
    "Bad transaction log entry",  // 4172
    "Bad do/undo stack state",  // 4173
    "Stack underflow",  // 4174
    "Cannot write to a read-only stream",  // 4175
    "Duplicate keyword - %s",  // 4176
    "Illegal font size",  // 4177
    "<Custom language>",  // 4178
    "%s : Unsupported script version. Recompile script. Expected version was %s read version was %s",  // 4179
    "Precompiled script \"%s\" - corrupted",  // 4180
    "Options",  // 4181
    "Tab step",  // 4182
    "Editor Options",  // 4183
    "Highlighting",  // 4184
    "Print Options",  // 4185
    "General options",  // 4186
    "Auto indent",  // 4187
    "Use Tab character",  // 4188
    "Word select",  // 4189
    "Syntax highlight",  // 4190
    "Block indent step size",  // 4191
    "Visible right margin",  // 4192
    "Right margin",  // 4193
    "Gutter width",  // 4194
    "Current language style",  // 4195
    "Element",  // 4196
    "Colors",  // 4197
    "Foreground",  // 4198
    "Background",  // 4199
    "Sel text",  // 4200
    "Sel back",  // 4201
    "Attributes",  // 4202
    "B",  // 4203
    "I",  // 4204
    "U",  // 4205
    "Command",  // 4206
    "Show word-wrap column",  // 4207
    "Font",  // 4208
    "Size",  // 4209
    "Block cursor for Owerwrite",  // 4210
    "Keep trailing blanks",  // 4211
    "Undo after save",  // 4212
    "Cursor through Tabs",  // 4213
    "Base keys",  // 4214
    "Functional keys",  // 4215
    "Bookmark keys",  // 4216
    "Key Setup",  // 4217
    "Commands:",  // 4218
    "Assigned keys:",  // 4219
    "Key #1",  // 4220
    "Key #2",  // 4221
    "Editor",  // 4222
    "Find Text",  // 4223
    "Text to find:",  // 4224
    "Options",  // 4225
    "Origin",  // 4226
    "Case sensitive",  // 4227
    "Whole words",  // 4228
    "From cursor",  // 4229
    "Entire scope",  // 4230
    "Replace Text",  // 4231
    "Replace with:",  // 4232
    "Prompt on replace",  // 4233
    "Replace &All",  // 4234
    "Regular expressions",  // 4235
    "&Word wrap",  // 4236
    "&Read only",  // 4237
    "&Properties",  // 4238
    "&Close page",  // 4239
    "&Next page",  // 4240
    "File \"%s\" has changed.",  // 4241
    "Do you wish to save the changes ?",  // 4242
    "replaces were made.",  // 4243
    "Replace this occurence?",  // 4244
    "<Untitled>",  // 4245
    "Modified",  // 4246
    "Read only",  // 4247
    "Insert",  // 4248
    "Overwrite",  // 4249
    "Nothing to find",  // 4250
    "Enter bookmark name",  // 4251
    "Select bookmark destination",  // 4252
    "No character map installed",  // 4253
    "not found",  // 4254
    "files have been dropped outwith control",  // 4255
    "File has been dropped at",  // 4256
    "Bookmark name",  // 4257
    "Name expected!",  // 4258
    "Changed",  // 4259
    "Delete",  // 4260
    "Possible, some style options will be lost. Continue?",  // 4261
    "Possible, some hot key options will be lost. Continue?",  // 4262
    "Lexic definition file:",  // 4263
    "Extensions:",  // 4264
    "Save style",  // 4265
    "Save hot keys",  // 4266
    "file not specified",  // 4267
    "Program:",  // 4268
    "Before arguments:",  // 4269
    "After arguments:",  // 4270
    "Pass current file",  // 4271
    "Wait for the ending",  // 4272
    "Hot key:",  // 4273
    "Error",  // 4274
    "Information",  // 4275
    "Confirm",  // 4276
    "About the editor",  // 4277
    "Warning",  // 4278
    "Open",  // 4279
    "Save",  // 4280
    "Add",  // 4281
    "Remove",  // 4282
    "Edit...",  // 4283
    "Delete",  // 4284
    "&Yes",  // 4285
    "&No",  // 4286
    "&OK",  // 4287
    "&Cancel",  // 4288
    "A&bort",  // 4289
    "&Retry",  // 4290
    "&Ignore",  // 4291
    "&All",  // 4292
    "&Help",  // 4293
    "R&eset",  // 4294
    "Save",  // 4295
    "Load",  // 4296
    "Code Insight",  // 4297
    "Name",  // 4298
    "Description",  // 4299
    "The Shortcut name cannot be blank",  // 4300
    "Edit Code Template",  // 4301
    "Add Code Template",  // 4302
    "Shortcut Name:",  // 4303
    "Description:",  // 4304
    "Macro Insight",  // 4305
    "Hot key",  // 4306
    "Macro Name:",  // 4307
    "Hot Key:",  // 4308
    "Edit Macro Template",  // 4309
    "Add Macro Template",  // 4310
};
// The table runs in step with English: a text sits at its phrase number minus 4097, so phrase 4164
// is element 67 here ("Выделить всё") and there ("Select All"). Position alone ties a text to its
// number; the number at the end of a line is only a note. Repeated texts, such as "Параметры" for
// 4181 and 4225, must both stay, or all the later ones move up by one. A translation keeps the %s
// marks of its English text in number and meaning order: 4179 takes the script, the expected
// version and the version read. The & marks stand in the same phrases in both tables.
const char* const Russian[] = {
    "Ошибка регистрации перетаскивания OLE: неверный дескриптор",  // 4097
    "Ошибка регистрации перетаскивания OLE: уже зарегистрировано",  // 4098
    "Ошибка регистрации перетаскивания OLE: неизвестная ошибка",  // 4099
    "Файл '%s' нельзя открыть для чтения",  // 4100
    "Заменить это вхождение %s на %s?",  // 4101
    "Нет активного анализатора",  // 4102
    "не найдено.",  // 4103
    "Время/дата модификации файла \"%s\" изменилась.",  // 4104
    "Перезагрузить?",  // 4105
    "Сценарий \"%s\" не найден",  // 4106
    "Не удалось установить табуляцию.",  // 4107
    "Неверные данные в строке стиля",  // 4108
    "Конфликт назначения клавиш между",  // 4109
    "Курсор влево",  // 4110
    "Курсор вправо",  // 4111
    "Начало строки",  // 4112
    "Конец строки",  // 4113
    "На строку вверх",  // 4114
    "На строку вниз",  // 4115
    "На страницу вверх",  // 4116
    "На страницу вниз",  // 4117
    "К предыдущему слову",  // 4118
    "К следующему слову",  // 4119
    "Начало документа",  // 4120
    "Конец документа",  // 4121
    "Вырезать в буфер обмена",  // 4122
    "Копировать в буфер обмена",  // 4123
    "Вставить из буфера обмена",  // 4124
    "Удалить символ под курсором",  // 4125
    "Удалить символ перед курсором",  // 4126
    "Сдвинуть блок вправо",  // 4127
    "Сдвинуть блок влево",  // 4128
    "Переключить вставку/замену",  // 4129
    "Поставить закладку 0",  // 4130
    "Поставить закладку 1",  // 4131
    "Поставить закладку 2",  // 4132
    "Поставить закладку 3",  // 4133
    "Поставить закладку 4",  // 4134
    "Поставить закладку 5",  // 4135
    "Поставить закладку 6",  // 4136
    "Поставить закладку 7",  // 4137
    "Поставить закладку 8",  // 4138
    "Поставить закладку 9",  // 4139
    "Перейти к закладке 0",  // 4140
    "Перейти к закладке 1",  // 4141
    "Перейти к закладке 2",  // 4142
    "Перейти к закладке 3",  // 4143
    "Перейти к закладке 4",  // 4144
    "Перейти к закладке 5",  // 4145
    "Перейти к закладке 6",  // 4146
    "Перейти к закладке 7",  // 4147
    "Перейти к закладке 8",  // 4148
    "Перейти к закладке 9",  // 4149
    "Удалить текущую строку",  // 4150
    "Отменить",  // 4151
    "Повторить",  // 4152
    "Найти",  // 4153
    "Заменить",  // 4154
    "Найти далее",  // 4155
    "Подсказка кода",  // 4156
    "Показать пробелы",  // 4157
    "Начало страницы",  // 4158
    "Конец страницы",  // 4159
    "Удалить предыдущее слово",  // 4160
    "Удалить следующее слово",  // 4161
    "Верхний регистр",  // 4162
    "Нижний регистр",  // 4163
    "Выделить всё",  // 4164
    "Поставить именованную закладку",  // 4165
    "Перейти к именованной закладке",  // 4166
    "Подсказка макросов",  // 4167
    "Открыть файл по лексеме",  // 4168
    "Не удаётся выделить память для буфера!",  // 4169
    "Номер закладки вне диапазона",  // 4170
    "Номер анализатора вне диапазона",  // 4171
    "Неверная запись журнала изменений",  // 4172
    "Неверное состояние стека отмены",  // 4173
    "Стек пуст",  // 4174
    "Нельзя писать в поток только для чтения",  // 4175
    "Повторное ключевое слово - %s",  // 4176
    "Недопустимый размер шрифта",  // 4177
    "<Свой язык>",  // 4178
    "%s: неподдерживаемая версия сценария. Перекомпилируйте сценарий. Ожидалась версия %s, прочитана версия %s",  // 4179
    "Откомпилированный сценарий \"%s\" повреждён",  // 4180
    "Параметры",  // 4181
    "Шаг табуляции",  // 4182
    "Параметры редактора",  // 4183
    "Подсветка",  // 4184
    "Параметры печати",  // 4185
    "Общие параметры",  // 4186
    "Автоотступ",  // 4187
    "Символ табуляции",  // 4188
    "Выделение слов",  // 4189
    "Подсветка синтаксиса",  // 4190
    "Шаг сдвига блока",  // 4191
    "Показывать правую границу",  // 4192
    "Правая граница",  // 4193
    "Ширина поля",  // 4194
    "Стиль текущего языка",  // 4195
    "Элемент",  // 4196
    "Цвета",  // 4197
    "Текст",  // 4198
    "Фон",  // 4199
    "Выделенный текст",  // 4200
    "Фон выделения",  // 4201
    "Атрибуты",  // 4202
    "Ж",  // 4203
    "К",  // 4204
    "П",  // 4205
    "Команда",  // 4206
    "Показывать колонку переноса",  // 4207
    "Шрифт",  // 4208
    "Размер",  // 4209
    "Блочный курсор при замене",  // 4210
    "Сохранять пробелы в конце",  // 4211
    "Отмена после сохранения",  // 4212
    "Курсор через табуляцию",  // 4213
    "Основные клавиши",  // 4214
    "Функциональные клавиши",  // 4215
    "Клавиши закладок",  // 4216
    "Настройка клавиш",  // 4217
    "Команды:",  // 4218
    "Назначенные клавиши:",  // 4219
    "Клавиша 1",  // 4220
    "Клавиша 2",  // 4221
    "Редактор",  // 4222
    "Найти текст",  // 4223
    "Искать:",  // 4224
    "Параметры",  // 4225
    "Начало",  // 4226
    "С учётом регистра",  // 4227
    "Слова целиком",  // 4228
    "От курсора",  // 4229
    "Везде",  // 4230
    "Заменить текст",  // 4231
    "Заменить на:",  // 4232
    "Спрашивать при замене",  // 4233
    "Заменить &все",  // 4234
    "Регулярные выражения",  // 4235
    "&Перенос слов",  // 4236
    "&Только чтение",  // 4237
    "&Свойства",  // 4238
    "&Закрыть страницу",  // 4239
    "&Следующая страница",  // 4240
    "Файл \"%s\" изменён.",  // 4241
    "Сохранить изменения?",  // 4242
    "замен выполнено.",  // 4243
    "Заменить это вхождение?",  // 4244
    "<Без имени>",  // 4245
    "Изменён",  // 4246
    "Только чтение",  // 4247
    "Вставка",  // 4248
    "Замена",  // 4249
    "Нечего искать",  // 4250
    "Введите имя закладки",  // 4251
    "Выберите закладку",  // 4252
    "Таблица символов не установлена",  // 4253
    "не найдено",  // 4254
    "файлы брошены вне редактора",  // 4255
    "Файл брошен в позицию",  // 4256
    "Имя закладки",  // 4257
    "Нужно имя!",  // 4258
    "Изменено",  // 4259
    "Удалить",  // 4260
    "Возможно, часть настроек стиля будет потеряна. Продолжить?",  // 4261
    "Возможно, часть настроек клавиш будет потеряна. Продолжить?",  // 4262
    "Файл описания лексики:",  // 4263
    "Расширения:",  // 4264
    "Сохранить стиль",  // 4265
    "Сохранить клавиши",  // 4266
    "файл не указан",  // 4267
    "Программа:",  // 4268
    "Аргументы до:",  // 4269
    "Аргументы после:",  // 4270
    "Передавать текущий файл",  // 4271
    "Ждать завершения",  // 4272
    "Клавиша:",  // 4273
    "Ошибка",  // 4274
    "Информация",  // 4275
    "Подтверждение",  // 4276
    "О редакторе",  // 4277
    "Предупреждение",  // 4278
    "Открыть",  // 4279
    "Сохранить",  // 4280
    "Добавить",  // 4281
    "Убрать",  // 4282
    "Изменить...",  // 4283
    "Удалить",  // 4284
    "&Да",  // 4285
    "&Нет",  // 4286
    "&ОК",  // 4287
    "О&тменить",  // 4288
    "&Прервать",  // 4289
    "П&овторить",  // 4290
    "П&ропустить",  // 4291
    "&Все",  // 4292
    "&Справка",  // 4293
    "&Сброс",  // 4294
    "Сохранить",  // 4295
    "Загрузить",  // 4296
    "Подсказка кода",  // 4297
    "Имя",  // 4298
    "Описание",  // 4299
    "Имя сокращения не может быть пустым",  // 4300
    "Изменить шаблон кода",  // 4301
    "Добавить шаблон кода",  // 4302
    "Имя сокращения:",  // 4303
    "Описание:",  // 4304
    "Подсказка макросов",  // 4305
    "Клавиша",  // 4306
    "Имя макроса:",  // 4307
    "Клавиша:",  // 4308
    "Изменить шаблон макроса",  // 4309
    "Добавить шаблон макроса",  // 4310
};
// clang-format on

constexpr int FirstPhrase = 4097, LastPhrase = 4310;
// The arrays have no written size, so their length comes from the texts between the braces, and
// dividing by the size of one pointer gives their number. It must be 4310 - 4097 + 1 = 214. A
// comma lost between two lines makes the compiler join the two literals into one, which leaves 213
// and stops the build here. Only the number is checked: two texts that changed places, or one
// added while another was dropped, still compile. A new phrase at the end needs a text in both
// tables and a higher LastPhrase.
static_assert(sizeof(English) / sizeof(English[0]) == LastPhrase - FirstPhrase + 1, "one English text per phrase");
// Checked apart from the English table because both lookups share one pair of bounds. If this
// table had only 213 texts, its last element would be 212, while phrase 4310 passes the range test
// and reads element 213, beyond the end.
static_assert(sizeof(Russian) / sizeof(Russian[0]) == LastPhrase - FirstPhrase + 1, "one Russian text per phrase");

}  // namespace

// Both bounds are tested before the subtraction, and the conditional evaluates only the chosen
// branch, so the table is never indexed from outside: 4097 gives element 0, 4310 gives element
// 213, while 4096, 4311, zero and negative ids take the other branch. The result is not null, so a
// caller can pass it on without a test, but an unknown id shows up only as a missing text. The
// pointer leads to a string literal, which lives as long as the program: the caller neither frees
// it nor writes to it, and may keep it.
const char* EngPhrase(int id) { return id >= FirstPhrase && id <= LastPhrase ? English[id - FirstPhrase] : ""; }
// The language is picked by calling this function or EngPhrase; there is no current language
// stored here, and neither function changes any state. The same id gives the matching text, for
// example 4288 is element 191 in both tables, "О&тменить" here and "&Cancel" there. The lifetime
// and the rule for ids out of range are those of EngPhrase. Cyrillic letters are not single ASCII
// bytes: code that converts the text must use the encoding the compiler gave to the literals, and
// in UTF-8 the byte length is larger than the number of characters.
const char* RusPhrase(int id) { return id >= FirstPhrase && id <= LastPhrase ? Russian[id - FirstPhrase] : ""; }
