# The device level for the remote on Linux, beside X11: the paired
# receiver read and grabbed through libevdev, the slots typed through a
# uinput keyboard, letters placed by the session's layout (libxkbcommon).
# Included by the desktop program (platform/linux/linux.cmake); the choice
# between the two is made at start by the program.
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

# The device level itself: event nodes, the grab, the uinput keyboard, the
# folder followed through inotify, pairing and the session's layout.
# The package puts the helper here (packaging/packaging.cmake); a build
# folder's program finds it beside itself.
set(ZEMRO2_HELPER_PATH /usr/libexec/zemro2/zemro2-pair-helper CACHE STRING "Where the pairing helper is installed")
add_library(zemro2_evdev STATIC
  ${_evdev_dir}/Devices.cpp ${_evdev_dir}/DeviceKeyboard.cpp ${_evdev_dir}/Pairing.cpp ${_evdev_dir}/SessionKeyboard.cpp)
target_link_libraries(zemro2_evdev PUBLIC zemro2_evdevcore zemro2_desktopcore zemro2_files PkgConfig::LIBEVDEV)
target_compile_definitions(zemro2_evdev PRIVATE
  ZEMRO2_HELPER_PATH="${ZEMRO2_HELPER_PATH}")

# The pairing helper, the one piece that runs as root (pkexec or sudo).
add_executable(zemro2-pair-helper ${_evdev_dir}/PairHelper.cpp)
target_link_libraries(zemro2-pair-helper PRIVATE zemro2_evdev)
set_target_properties(zemro2-pair-helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
