# The device level for the remote on Linux, beside X11: the paired
# receiver read and grabbed through libevdev, the slots typed through a
# uinput keyboard, letters placed by the session's layout (libxkbcommon).
# Included by the desktop backend; the choice between the two is made at
# start by the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBEVDEV REQUIRED IMPORTED_TARGET libevdev)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)

set(_evdev_dir ${CMAKE_SOURCE_DIR}/platform/evdev)

# The pure pieces: chords in an event stream, key codes, the keyboard
# configuration's formats, the layout lookup, the receiver's identity and
# the start-up choice.
add_library(zemro2_evdevcore STATIC
  ${_evdev_dir}/Chords.cpp ${_evdev_dir}/KeyCodes.cpp ${_evdev_dir}/KeyboardConfig.cpp ${_evdev_dir}/Layout.cpp
  ${_evdev_dir}/Receiver.cpp ${_evdev_dir}/StartChoice.cpp)
target_include_directories(zemro2_evdevcore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zemro2_evdevcore PUBLIC zemro2_ini PkgConfig::XKBCOMMON)
