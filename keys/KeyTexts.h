// The words of the key map editor's model: names of keys, the ready-made
// layouts and the reasons a check gives. Like all of the program's texts
// they are stored in code page 1251, as the program shows them; the
// comments give each text readably. app/Texts.h takes them in with the
// rest of the program's texts.
#pragma once

namespace keys::text {

// Names of keys that have no label of their own on a keyboard (the rest
// are written in Latin as the keys are labelled).
// Пробел
inline constexpr char kKeySpace[] = "\317\360\356\341\345\353";
// Влево
inline constexpr char kKeyLeft[] = "\302\353\345\342\356";
// Вверх
inline constexpr char kKeyUp[] = "\302\342\345\360\365";
// Вправо
inline constexpr char kKeyRight[] = "\302\357\360\340\342\356";
// Вниз
inline constexpr char kKeyDown[] = "\302\355\350\347";
// Сон
inline constexpr char kKeySleep[] = "\321\356\355";
// Браузер: назад
inline constexpr char kKeyBrowserBack[] = "\301\360\340\363\347\345\360: \355\340\347\340\344";
// Браузер: вперёд
inline constexpr char kKeyBrowserForward[] = "\301\360\340\363\347\345\360: \342\357\345\360\270\344";
// Браузер: обновить
inline constexpr char kKeyBrowserRefresh[] = "\301\360\340\363\347\345\360: \356\341\355\356\342\350\362\374";
// Браузер: стоп
inline constexpr char kKeyBrowserStop[] = "\301\360\340\363\347\345\360: \361\362\356\357";
// Браузер: поиск
inline constexpr char kKeyBrowserSearch[] = "\301\360\340\363\347\345\360: \357\356\350\361\352";
// Браузер: избранное
inline constexpr char kKeyBrowserFavorites[] = "\301\360\340\363\347\345\360: \350\347\341\360\340\355\355\356\345";
// Браузер: домой
inline constexpr char kKeyBrowserHome[] = "\301\360\340\363\347\345\360: \344\356\354\356\351";
// Без звука
inline constexpr char kKeyVolumeMute[] = "\301\345\347 \347\342\363\352\340";
// Громкость -
inline constexpr char kKeyVolumeDown[] = "\303\360\356\354\352\356\361\362\374 -";
// Громкость +
inline constexpr char kKeyVolumeUp[] = "\303\360\356\354\352\356\361\362\374 +";
// Следующий трек
inline constexpr char kKeyNextTrack[] = "\321\353\345\344\363\376\371\350\351 \362\360\345\352";
// Предыдущий трек
inline constexpr char kKeyPrevTrack[] = "\317\360\345\344\373\344\363\371\350\351 \362\360\345\352";
// Стоп
inline constexpr char kKeyMediaStop[] = "\321\362\356\357";
// Пуск/Пауза
inline constexpr char kKeyPlayPause[] = "\317\363\361\352/\317\340\363\347\340";
// Почта
inline constexpr char kKeyMail[] = "\317\356\367\362\340";
// Выбор медиа
inline constexpr char kKeyMediaSelect[] = "\302\373\341\356\360 \354\345\344\350\340";
// Мой компьютер
inline constexpr char kKeyMyComputer[] = "\314\356\351 \352\356\354\357\374\376\362\345\360";
// Калькулятор
inline constexpr char kKeyCalculator[] = "\312\340\353\374\352\363\353\377\362\356\360";
// Левый Shift
inline constexpr char kKeyLeftShift[] = "\313\345\342\373\351 Shift";
// Правый Shift
inline constexpr char kKeyRightShift[] = "\317\360\340\342\373\351 Shift";
// Левый Ctrl
inline constexpr char kKeyLeftCtrl[] = "\313\345\342\373\351 Ctrl";
// Правый Ctrl
inline constexpr char kKeyRightCtrl[] = "\317\360\340\342\373\351 Ctrl";
// Левый Alt
inline constexpr char kKeyLeftAlt[] = "\313\345\342\373\351 Alt";
// Правый Alt
inline constexpr char kKeyRightAlt[] = "\317\360\340\342\373\351 Alt";
// Правый Win
inline constexpr char kKeyRightWin[] = "\317\360\340\342\373\351 Win";
// Num разделитель
inline constexpr char kKeyNumSeparator[] = "Num \360\340\347\344\345\353\350\362\345\353\374";
// Код 
inline constexpr char kKeyCode[] = "\312\356\344 ";

// The editor's ready-made layouts.
// Медиаплеер
inline constexpr char kPresetMedia[] = "\314\345\344\350\340\357\353\345\345\360";
// Презентация
inline constexpr char kPresetSlides[] = "\317\360\345\347\345\355\362\340\366\350\377";
// Как подписано на пульте ZQ
inline constexpr char kPresetZq[] = "\312\340\352 \357\356\344\357\350\361\340\355\356 \355\340 \357\363\353\374\362\345 ZQ";
// Как подписано на пульте QX-7/T
inline constexpr char kPresetQx7[] = "\312\340\352 \357\356\344\357\350\361\340\355\356 \355\340 \357\363\353\374\362\345 QX-7/T";
// По умолчанию
inline constexpr char kPresetDefaults[] = "\317\356 \363\354\356\353\367\340\355\350\376";

// The checks on what is typed into the editor: the field's name, then the
// reason.
// Название
inline constexpr char kFieldComment[] = "\315\340\347\342\340\355\350\345";
// Сочетание
inline constexpr char kFieldKeys[] = "\321\356\367\345\362\340\355\350\345";
// Команда
inline constexpr char kFieldExec[] = "\312\356\354\340\355\344\340";
// Задержка
inline constexpr char kFieldDelay[] = "\307\340\344\345\360\346\352\340";
// : есть знаки вне кодовой страницы 1251, в которой хранится ZEMRO2.ini
inline constexpr char kCheckNotCp1251[] = ": \345\361\362\374 \347\355\340\352\350 \342\355\345 \352\356\344\356\342\356\351 \361\362\360\340\355\350\366\373 1251, \342 \352\356\362\356\360\356\351 \365\360\340\355\350\362\361\377 ZEMRO2.ini";
// : длиннее 2047 знаков
inline constexpr char kCheckTooLong[] = ": \344\353\350\355\355\345\345 2047 \347\355\340\352\356\342";
// : нужна одна строка
inline constexpr char kCheckOneLine[] = ": \355\363\346\355\340 \356\344\355\340 \361\362\360\356\352\340";
// : нужно целое число миллисекунд
inline constexpr char kCheckNotNumber[] = ": \355\363\346\355\356 \366\345\353\356\345 \367\350\361\353\356 \354\350\353\353\350\361\345\352\363\355\344";
// : нет клавиши с таким названием
inline constexpr char kCheckNoKeyName[] = ": \355\345\362 \352\353\340\342\350\370\350 \361 \362\340\352\350\354 \355\340\347\342\340\355\350\345\354";
// : не принято, восстановлено прежнее значение
inline constexpr char kCheckRestored[] = ": \355\345 \357\360\350\355\377\362\356, \342\356\361\361\362\340\355\356\342\353\345\355\356 \357\360\345\346\355\345\345 \347\355\340\367\345\355\350\345";

// Время долгого нажатия
inline constexpr char kFieldLongMs[] = "\302\360\345\354\377 \344\356\353\343\356\343\356 \355\340\346\340\362\350\377";
// Клавиши долгого нажатия
inline constexpr char kFieldLongKeys[] = "\312\353\340\342\350\370\350 \344\356\353\343\356\343\356 \355\340\346\340\362\350\377";
// : нужно число от 100 до 5000
inline constexpr char kCheckLongMs[] = ": \355\363\346\355\356 \367\350\361\353\356 \356\362 100 \344\356 5000";
// Раскладка
inline constexpr char kLayoutWord[] = "\320\340\361\352\353\340\344\352\340";
// : нужно имя программы
inline constexpr char kCheckNoProgram[] = ": \355\363\346\355\356 \350\354\377 \357\360\356\343\360\340\354\354\373";
// как везде
inline constexpr char kInherited[] = "\352\340\352 \342\345\347\344\345";

// Везде
inline constexpr char kEverywhereName[] = "\302\345\347\344\345";

}  // namespace keys::text
