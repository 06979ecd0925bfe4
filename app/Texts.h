// The program's texts. Russian texts are stored in code page 1251, as the
// program shows them; the platform converts them for display. The comments
// give each text readably.
#pragma once

#include "keys/KeyTexts.h"

namespace app::text {

// The key map editor's model owns its words (keys/KeyTexts.h); the
// application shows them too.
using namespace keys::text;

// window caption: "ZEMRO2 (QX-7T/ЛВ)"
inline constexpr char kCaption[] = "ZEMRO2 (QX-7T/\313\302)";
// tray hint until start-up replaces it: "ZEMRO2 (QX-7/T)"
inline constexpr char kInitialHint[] = "ZEMRO2 (QX-7/T)";
// tray hint, followed by the version: "ZEMRO2 (QX-7T)\nВерсия программы: "
inline constexpr char kHintPrefix[] = "ZEMRO2 (QX-7T)\n\302\345\360\361\350\377 \357\360\356\343\360\340\354\354\373: ";
// a second instance is refused: "Программа уже запущена или завершена некорректно!\nЕсли программа не запущена - завершите сеанс пользователя и повторите снова."
inline constexpr char kGuardMessage[] = "\317\360\356\343\360\340\354\354\340 \363\346\345 \347\340\357\363\371\345\355\340 \350\353\350 \347\340\342\345\360\370\345\355\340 \355\345\352\356\360\360\345\352\362\355\356!\n\305\361\353\350 \357\360\356\343\360\340\354\354\340 \355\345 \347\340\357\363\371\345\355\340 - \347\340\342\345\360\370\350\362\345 \361\345\340\355\361 \357\356\353\374\347\356\342\340\362\345\353\377 \350 \357\356\342\362\356\360\350\362\345 \361\355\356\342\340.";
// tray menu: restore: "Восстановить"
inline constexpr char kMenuRestore[] = "\302\356\361\361\362\340\355\356\342\350\362\374";
// tray menu: update: "Обновить"
inline constexpr char kMenuUpdate[] = "\316\341\355\356\342\350\362\374";
// tray menu: exit: "Выход"
inline constexpr char kMenuExit[] = "\302\373\365\356\344";
// waiting view label: "Ожидание команды пульта..."
inline constexpr char kWaiting[] = "\316\346\350\344\340\355\350\345 \352\356\354\340\355\344\373 \357\363\353\374\362\340...";
// tooltip of the command edit: "Выполняемая команда"
inline constexpr char kHintExec[] = "\302\373\357\356\353\355\377\345\354\340\377 \352\356\354\340\355\344\340";
// tooltip of the typed-key edit: "Нажатая клавиша"
inline constexpr char kHintPressed[] = "\315\340\346\340\362\340\377 \352\353\340\342\350\370\340";
// tooltip of the received-key edit: "Принятая клавиша"
inline constexpr char kHintReceived[] = "\317\360\350\355\377\362\340\377 \352\353\340\342\350\370\340";
// tooltip of the layout edit: "Раскладка, которая сыграла"
inline constexpr char kHintLayout[] = "\320\340\361\352\353\340\344\352\340, \352\356\362\356\360\340\377 \361\373\343\360\340\353\340";
// the layout edit and the tray hint, before the layout's name: "Раскладка: "
inline constexpr char kLayoutPrefix[] = "\320\340\361\352\353\340\344\352\340: ";
// the everywhere map's name there: "Везде"
inline constexpr char kEverywhere[] = "\302\345\347\344\345";
// the tray hint and the mode button's notification, before the mode: "Режим: "
inline constexpr char kModePrefix[] = "\320\345\346\350\354: ";
// title of every balloon: "ZEMRO2 - Информация"
inline constexpr char kBalloonTitle[] = "ZEMRO2 - \310\355\364\356\360\354\340\366\350\377";
// balloon: a newer version is published: "Доступна новая версия программы!"
inline constexpr char kNewVersion[] = "\304\356\361\362\363\357\355\340 \355\356\342\340\377 \342\345\360\361\350\377 \357\360\356\343\360\340\354\354\373!";
// caption of the release notes box: "Загрузка обновления :"
inline constexpr char kUpdateCaption[] = "\307\340\343\360\363\347\352\340 \356\341\355\356\342\353\345\355\350\377 :";
// balloon: the download did not verify: "Ошибка загрузки новой версии программы!"
inline constexpr char kDownloadFailed[] = "\316\370\350\341\352\340 \347\340\343\360\363\347\352\350 \355\356\342\356\351 \342\345\360\361\350\350 \357\360\356\343\360\340\354\354\373!";
// balloon: the download verified: "Загрузка обновления завершена.\nТребуется перезапуск."
inline constexpr char kDownloadDone[] = "\307\340\343\360\363\347\352\340 \356\341\355\356\342\353\345\355\350\377 \347\340\342\345\360\370\345\355\340.\n\322\360\345\341\363\345\362\361\377 \357\345\360\345\347\340\357\363\361\352.";
// message before the restart, followed by the version and .exe: "Загрузка обновления завершена. Программа будет перезапущена.\nСтарая версия программы будет сохранена как ZEMRO2_V"
inline constexpr char kRestartMessage[] = "\307\340\343\360\363\347\352\340 \356\341\355\356\342\353\345\355\350\377 \347\340\342\345\360\370\345\355\340. \317\360\356\343\360\340\354\354\340 \341\363\344\345\362 \357\345\360\345\347\340\357\363\371\345\355\340.\n\321\362\340\360\340\377 \342\345\360\361\350\377 \357\360\356\343\360\340\354\354\373 \341\363\344\345\362 \361\356\365\360\340\355\345\355\340 \352\340\352 ZEMRO2_V";

// The editor window and its tray item.
// нет
inline constexpr char kKeyNone[] = "\355\345\362";
// Настроить кнопки…
inline constexpr char kMenuSetup[] = "\315\340\361\362\360\356\350\362\374 \352\355\356\357\352\350\205";
// ZEMRO2 - Настройка кнопок
inline constexpr char kSetupCaption[] = "ZEMRO2 - \315\340\361\362\360\356\351\352\340 \352\355\356\357\356\352";
// Кнопка
inline constexpr char kColButton[] = "\312\355\356\357\352\340";
// Название
inline constexpr char kColComment[] = "\315\340\347\342\340\355\350\345";
// Сочетание
inline constexpr char kColKeys[] = "\321\356\367\345\362\340\355\350\345";
// Команда
inline constexpr char kColExec[] = "\312\356\354\340\355\344\340";
// Задержка, мс
inline constexpr char kColDelay[] = "\307\340\344\345\360\346\352\340, \354\361";
// Записать
inline constexpr char kRecord[] = "\307\340\357\350\361\340\362\374";
// Нажмите сочетание…
inline constexpr char kRecordWaiting[] = "\315\340\346\354\350\362\345 \361\356\367\345\362\340\355\350\345\205";
// Обзор…
inline constexpr char kBrowse[] = "\316\341\347\356\360\205";
// Проверить
inline constexpr char kTest[] = "\317\360\356\342\345\360\350\362\374";
// Сохранить
inline constexpr char kSave[] = "\321\356\365\360\340\355\350\362\374";
// Отмена
inline constexpr char kCancel[] = "\316\362\354\345\355\340";
// Набор:
inline constexpr char kPresetLabel[] = "\315\340\341\356\360:";
// Заполнить
inline constexpr char kPresetApply[] = "\307\340\357\356\353\355\350\362\374";
// Клавиша:
inline constexpr char kKeyLabel[] = "\312\353\340\342\350\370\340:";
// Нажмите кнопку пульта — выделится её строка. «Сохранить» применяет изменения сразу; правку ZEMRO2.ini в текстовом редакторе программа прочтёт только после перезапуска.
inline constexpr char kSetupHelp[] = "\315\340\346\354\350\362\345 \352\355\356\357\352\363 \357\363\353\374\362\340 \227 \342\373\344\345\353\350\362\361\377 \345\270 \361\362\360\356\352\340. \253\321\356\365\360\340\355\350\362\374\273 \357\360\350\354\345\355\377\345\362 \350\347\354\345\355\345\355\350\377 \361\360\340\347\363; \357\360\340\342\352\363 ZEMRO2.ini \342 \362\345\352\361\362\356\342\356\354 \360\345\344\340\352\362\356\360\345 \357\360\356\343\360\340\354\354\340 \357\360\356\367\362\270\362 \362\356\353\374\352\356 \357\356\361\353\345 \357\345\360\345\347\340\357\363\361\352\340.";
// Сохранить изменения?
inline constexpr char kAskSave[] = "\321\356\365\360\340\355\350\362\374 \350\347\354\345\355\345\355\350\377?";
// Да, Нет: the question's answers; its third is kCancel
inline constexpr char kAnswerYes[] = "\304\340";
inline constexpr char kAnswerNo[] = "\315\345\362";
// Программы
inline constexpr char kProgramsFilter[] = "\317\360\356\343\360\340\354\354\373";

inline constexpr char kTitle[] = "ZEMRO2";

// Для программы…
inline constexpr char kAddLayout[] = "\304\353\377 \357\360\356\343\360\340\354\354\373\205";
// Удержание:
inline constexpr char kHoldLabel[] = "\323\344\345\360\346\340\355\350\345:";
// повторять
inline constexpr char kHoldRepeat[] = "\357\356\342\362\356\360\377\362\374";
// один раз
inline constexpr char kHoldOnce[] = "\356\344\350\355 \360\340\347";
// долгое нажатие
inline constexpr char kHoldLong[] = "\344\356\353\343\356\345 \355\340\346\340\362\350\345";
// Долгое, мс:
inline constexpr char kLongMsLabel[] = "\304\356\353\343\356\345, \354\361:";
// Долгое нажатие:
inline constexpr char kLongKeysLabel[] = "\304\356\353\343\356\345 \355\340\346\340\362\350\345:";
// Переключает режим
inline constexpr char kSwitchMode[] = "\317\345\360\345\352\353\376\367\340\345\362 \360\345\346\350\354";
// Раскладка для программы
inline constexpr char kLayoutCaption[] = "\320\340\361\352\353\340\344\352\340 \344\353\377 \357\360\356\343\360\340\354\354\373";
// Программа:
inline constexpr char kLayoutProgram[] = "\317\360\356\343\360\340\354\354\340:";
// Название раскладки:
inline constexpr char kLayoutName[] = "\315\340\347\342\340\355\350\345 \360\340\361\352\353\340\344\352\350:";
// Режим (можно пусто):
inline constexpr char kLayoutMode[] = "\320\345\346\350\354 (\354\356\346\355\356 \357\363\361\362\356):";

// Изменить…
inline constexpr char kEditLayout[] = "\310\347\354\345\355\350\362\374\205";
// Удалить
inline constexpr char kRemoveLayout[] = "\323\344\340\353\350\362\374";
// Удалить раскладку «<name>»? : the text before the layout's name, and after it
inline constexpr char kAskRemoveLayout[] = "\323\344\340\353\350\362\374 \360\340\361\352\353\340\344\352\363 \253";
inline constexpr char kAskRemoveLayoutEnd[] = "\273?";

}  // namespace app::text
