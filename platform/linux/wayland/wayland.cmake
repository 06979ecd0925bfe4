# The desktop's own Wayland requests beside Qt's (part of the Linux build):
# the key map editor's shortcuts inhibitor, on Qt's connection, and the
# status view as a layer surface, on a connection of its own. Their client
# code is made by wayland-scanner at build time: from the system's protocol
# description for the inhibitor (wayland-protocols), and from ours for the
# layer shell and the foreign toplevel list (the program in front on the
# wlroots compositors), which Debian does not ship.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(ZEMRO2_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT ZEMRO2_WAYLAND_PROTOCOLS)
  message(FATAL_ERROR "The Wayland protocol descriptions are missing: install wayland-protocols")
endif()
pkg_get_variable(ZEMRO2_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT ZEMRO2_WAYLAND_SCANNER)
  find_program(ZEMRO2_WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()

set(_wl_dir ${CMAKE_SOURCE_DIR}/platform/linux/wayland)
set(_wl_gen ${GEN_DIR}/wayland)
set(_wl_code)
# The client header <name>-client.h and the interfaces' code for one
# protocol description. xdg-shell's are there for the xdg_popup that the
# layer shell's get_popup names.
foreach(_wl_protocol
        "keyboard-shortcuts-inhibit=${ZEMRO2_WAYLAND_PROTOCOLS}/unstable/keyboard-shortcuts-inhibit/keyboard-shortcuts-inhibit-unstable-v1.xml"
        "xdg-shell=${ZEMRO2_WAYLAND_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml"
        "layer-shell=${_wl_dir}/layer-shell.xml"
        "foreign-toplevel=${_wl_dir}/foreign-toplevel.xml")
  string(REGEX REPLACE "=.*" "" _wl_name "${_wl_protocol}")
  string(REGEX REPLACE "^[^=]*=" "" _wl_xml "${_wl_protocol}")
  add_custom_command(OUTPUT ${_wl_gen}/${_wl_name}-client.h ${_wl_gen}/${_wl_name}.c
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_wl_gen}
                     COMMAND ${ZEMRO2_WAYLAND_SCANNER} client-header ${_wl_xml} ${_wl_gen}/${_wl_name}-client.h
                     COMMAND ${ZEMRO2_WAYLAND_SCANNER} private-code ${_wl_xml} ${_wl_gen}/${_wl_name}.c
                     DEPENDS ${_wl_xml}
                     COMMENT "Wayland client code of ${_wl_name}" VERBATIM)
  list(APPEND _wl_code ${_wl_gen}/${_wl_name}-client.h ${_wl_gen}/${_wl_name}.c)
endforeach()

add_library(zemro2_wayland STATIC
  ${_wl_dir}/SurfaceSteps.cpp ${_wl_dir}/ShortcutsInhibitor.cpp ${_wl_dir}/LayerOverlay.cpp ${_wl_dir}/ForeignToplevels.cpp
  ${CMAKE_SOURCE_DIR}/platform/linux/FrontNames.cpp ${_wl_code})
target_include_directories(zemro2_wayland PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
# Qt's native interface (its wl_display, a window's wl_surface) is in its
# private headers.
target_link_libraries(zemro2_wayland PUBLIC Qt6::Widgets PRIVATE Qt6::GuiPrivate PkgConfig::WAYLAND_CLIENT)
