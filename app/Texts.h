// The program's texts. Russian texts are stored in code page 1251, as the
// program shows them; the platform converts them for display. The comments
// give each text readably.
#pragma once

namespace app::text {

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

inline constexpr char kTitle[] = "ZEMRO2";

}  // namespace app::text
