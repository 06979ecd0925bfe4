# The remote's keys through X11, one of the desktop program's two ways of
# reading and typing them (platform/linux/linux.cmake includes it): the
# program's own Xlib connection for the chords' grabs and XTEST for the
# typing, and the table between virtual keys and keysyms.
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND)
  message(FATAL_ERROR "The desktop program needs libXtst (libxtst-dev)")
endif()

set(_x11_dir ${CMAKE_SOURCE_DIR}/platform/x11)

# The table without an X server: virtual keys and keysyms both ways.
add_library(zemro2_x11core STATIC ${_x11_dir}/VirtualKeys.cpp)
target_include_directories(zemro2_x11core PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(zemro2_x11core PRIVATE ${X11_INCLUDE_DIR})

# The connection to the X server, and its place on the desktop's Qt loop.
# The program in front, from the window manager's properties, on xcb.
add_library(zemro2_x11 STATIC ${_x11_dir}/XKeyboard.cpp ${_x11_dir}/X11Keys.cpp ${_x11_dir}/XFrontProgram.cpp)
target_link_libraries(zemro2_x11 PUBLIC zemro2_x11core X11::X11 X11::Xtst X11::xcb Qt6::Core)
