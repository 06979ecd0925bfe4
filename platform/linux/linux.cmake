# The desktop program for Linux: `zemro2`, with Qt 6 for the window, the
# boxes and the tray, on X11, on Wayland and on a text console
# (-DZEMRO2_BACKEND=x11). The remote's keys come one of two ways, chosen at
# start: the paired receiver at the device level (platform/evdev/) or X11's
# hot keys and XTEST (platform/x11/). Its files, sockets and crypto are the
# POSIX ones; the simulated platform of the tests is built beside it as in
# every native build.
include(${CMAKE_SOURCE_DIR}/platform/posix/posix.cmake)
find_package(Qt6 COMPONENTS Widgets DBus REQUIRED)

set(_linux_dir ${CMAKE_SOURCE_DIR}/platform/linux)

# The parts without Qt or a display: the session's folders, the instance
# lock and the command starter.
add_library(zemro2_desktopcore STATIC
  ${_linux_dir}/Session.cpp ${_linux_dir}/InstanceFiles.cpp ${_linux_dir}/Starter.cpp)
target_include_directories(zemro2_desktopcore PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_link_libraries(zemro2_desktopcore PUBLIC zemro2_codepage zemro2_cmdline)

# The two ways of the remote's keys.
include(${CMAKE_SOURCE_DIR}/platform/x11/x11.cmake)
include(${CMAKE_SOURCE_DIR}/platform/evdev/evdev.cmake)
# The status view above other windows and the editor's record first to
# the keyboard, on Wayland.
include(${_linux_dir}/wayland/wayland.cmake)

# The emblem, drawn at build time by the code that draws the Windows icon.
find_program(ZEMRO2_PYTHON3 NAMES python3 python REQUIRED)
set(_emblem ${GEN_DIR}/zemro2_emblem.h)
add_custom_command(OUTPUT ${_emblem}
                   COMMAND ${ZEMRO2_PYTHON3} ${_linux_dir}/make_emblem.py ${_emblem}
                   DEPENDS ${_linux_dir}/make_emblem.py ${CMAKE_SOURCE_DIR}/platform/win32/resources/make_icon.py
                   COMMENT "Drawing the ZEMRO2 emblem")

# KWin's script of the program in front, built into the program.
set(_kwin_js ${_linux_dir}/front/kwin-front.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kwin_js})
file(READ ${_kwin_js} ZEMRO2_KWIN_SCRIPT)
file(CONFIGURE OUTPUT ${GEN_DIR}/kwin_front_script.h @ONLY CONTENT
     "// Made by CMake from platform/linux/front/kwin-front.js.\n#pragma once\ninline constexpr char kKWinScriptText[] = R\"js(@ZEMRO2_KWIN_SCRIPT@)js\";\n")

add_library(zemro2_desktop STATIC
  ${_linux_dir}/QtForm.cpp ${_linux_dir}/QtTray.cpp ${_linux_dir}/QtKeyMapWindow.cpp ${_linux_dir}/QtKeyMapView.cpp ${_linux_dir}/Notifier.cpp ${_linux_dir}/TrayHost.cpp
  ${_linux_dir}/Emblem.cpp ${_linux_dir}/FrontProgram.cpp ${_linux_dir}/WaylandFront.cpp ${_linux_dir}/FrontOverDBus.cpp ${_linux_dir}/DesktopPlatform.cpp ${_linux_dir}/RemoteKeys.cpp ${_emblem})
target_include_directories(zemro2_desktop PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_link_libraries(zemro2_desktop PUBLIC zemro2_desktopcore zemro2_x11 zemro2_evdev zemro2_wayland zemro2_tray
                      zemro2_files zemro2_net Qt6::Widgets Qt6::DBus)

add_executable(zemro2 ${_linux_dir}/main.cpp)
target_link_libraries(zemro2 PRIVATE zemro2_logic zemro2_desktop)
set_target_properties(zemro2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
