// The device level's texts that the user sees, in UTF-8 as the desktop
// backend keeps its own (the program's texts are in app/Texts.h).
#pragma once

namespace plat::evdev::text {

// The one-sentence notices at start, when the remote cannot be used.
inline constexpr char kPairNotice[] =
    "Чтобы кнопки пульта работали в этом сеансе, подключите приёмник пульта: пункт «Подключить пульт» "
    "в меню значка ZEMRO2 или команда zemro2 --pair.";
inline constexpr char kUinputNotice[] =
    "Чтобы ZEMRO2 мог нажимать клавиши, дайте ему доступ к /dev/uinput: установите пакет zemro2 "
    "(правило udev 60-zemro2-uinput.rules) и войдите в сеанс заново.";

// Pairing.
inline constexpr char kMenuPair[] = "Подключить пульт";
inline constexpr char kPairPrompt[] = "Нажмите любую кнопку пульта (ожидание 30 секунд).";
// Followed by the device's name and ids.
inline constexpr char kPairConfirm[] = "Запомнить это устройство как приёмник пульта?";
inline constexpr char kPairDone[] = "Приёмник пульта подключён: ";
inline constexpr char kPairTimeout[] = "За 30 секунд ни одно устройство не прислало кнопку пульта; пульт не подключён.";
inline constexpr char kPairNoDevices[] = "Не найдено ни одной клавиатуры; подключите приёмник пульта и повторите.";
inline constexpr char kPairCancelled[] = "Пульт не подключён.";
inline constexpr char kPairNoAccess[] =
    "Нет доступа к устройствам ввода, а получить его через pkexec или sudo не удалось; пульт не подключён.";
inline constexpr char kPairRestart[] = "Запустите ZEMRO2 заново, если он уже работает.";

// While in use.
inline constexpr char kReceiverGone[] =
    "Приёмник пульта отключён; кнопки снова заработают, когда он будет подключён.";
inline constexpr char kReceiverBack[] = "Приёмник пульта снова подключён.";
inline constexpr char kReceiverBusy[] =
    "Приёмник пульта захвачен другой программой; закройте её и переподключите приёмник.";
inline constexpr char kReceiverDenied[] =
    "Нет доступа к приёмнику пульта; подключите пульт заново (пункт «Подключить пульт»).";
inline constexpr char kReceiverGarbage[] = "Приёмник пульта прислал повреждённые данные; они пропущены.";
inline constexpr char kTypeFailed[] = "Не удалось нажать клавиши через /dev/uinput; виртуальная клавиатура недоступна.";

}  // namespace plat::evdev::text
