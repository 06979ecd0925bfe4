# The desktop program for Linux: `zemro2`, on X11 with Qt 6 for the window,
# the boxes and the tray, and Xlib with XTEST for the remote's keys
# (-DZEMRO2_BACKEND=x11). Its files, sockets and crypto are the POSIX ones;
# the simulated platform of the tests is built beside it as in every native
# build.
include(${CMAKE_SOURCE_DIR}/platform/posix/posix.cmake)
find_package(Qt6 COMPONENTS Widgets DBus REQUIRED)
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND)
  message(FATAL_ERROR "The desktop program needs libXtst (libxtst-dev)")
endif()

set(_x11_dir ${CMAKE_SOURCE_DIR}/platform/x11)
include(${CMAKE_SOURCE_DIR}/platform/evdev/evdev.cmake)

# The parts without Qt or an X server: virtual keys, the session's folders,
# the instance lock and the command starter.
add_library(zemro2_x11core STATIC
  ${_x11_dir}/VirtualKeys.cpp ${_x11_dir}/Session.cpp ${_x11_dir}/InstanceFiles.cpp ${_x11_dir}/Starter.cpp)
target_include_directories(zemro2_x11core PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_include_directories(zemro2_x11core PRIVATE ${X11_INCLUDE_DIR})
target_link_libraries(zemro2_x11core PUBLIC zemro2_codepage zemro2_cmdline)

# The emblem, drawn at build time by the code that draws the Windows icon.
find_program(ZEMRO2_PYTHON3 NAMES python3 python REQUIRED)
set(_emblem ${GEN_DIR}/zemro2_emblem.h)
add_custom_command(OUTPUT ${_emblem}
                   COMMAND ${ZEMRO2_PYTHON3} ${_x11_dir}/make_emblem.py ${_emblem}
                   DEPENDS ${_x11_dir}/make_emblem.py ${CMAKE_SOURCE_DIR}/platform/win32/resources/make_icon.py
                   COMMENT "Drawing the ZEMRO2 emblem")

add_library(zemro2_x11 STATIC
  ${_x11_dir}/XKeyboard.cpp ${_x11_dir}/QtForm.cpp ${_x11_dir}/QtTray.cpp ${_x11_dir}/QtKeyMapWindow.cpp ${_x11_dir}/Notifier.cpp
  ${_x11_dir}/Emblem.cpp ${_x11_dir}/X11Platform.cpp ${_emblem})
target_include_directories(zemro2_x11 PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_link_libraries(zemro2_x11 PUBLIC zemro2_x11core zemro2_tray zemro2_files zemro2_net
                      Qt6::Widgets Qt6::DBus X11::X11 X11::Xtst)

target_link_libraries(zemro2_x11 PUBLIC zemro2_evdev)

add_executable(zemro2 ${_x11_dir}/main.cpp)
target_link_libraries(zemro2 PRIVATE zemro2_logic zemro2_x11)
set_target_properties(zemro2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
