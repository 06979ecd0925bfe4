# The Debian package of the desktop program (cpack -G DEB in the build
# folder): zemro2 and zemro2-keymap, launchers in the applications menu
# (the program, and its key map editor),
# a start with the desktop session (on unless the user turns it off in the
# session's settings) and the emblem in the hicolor icon theme. Updates come
# from the package manager.
set(ZEMRO2_PACKAGE_MAINTAINER "ZEMRO2 developers <support@zemro2.ru>" CACHE STRING
    "Maintainer of the Linux package, as Name <address>")
set(_pkg_dir ${CMAKE_SOURCE_DIR}/packaging)
set(_icons ${CMAKE_BINARY_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${_icons}/256x256/apps/zemro2.png
                   COMMAND ${ZEMRO2_PYTHON3} ${CMAKE_SOURCE_DIR}/platform/linux/make_emblem.py --icons ${_icons}
                   DEPENDS ${CMAKE_SOURCE_DIR}/platform/linux/make_emblem.py
                           ${CMAKE_SOURCE_DIR}/platform/win32/resources/make_icon.py
                   COMMENT "Drawing the ZEMRO2 icons")
add_custom_target(zemro2_icons ALL DEPENDS ${_icons}/256x256/apps/zemro2.png)

# The documents go in compressed, as Debian wants them: the changelog made
# from this build's version, the manual pages and the README.
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_docs ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_pkg_dir}/changelog.in ${_docs}/changelog @ONLY)
set(_docs_gz)
foreach(_doc ${_docs}/changelog ${_pkg_dir}/man/zemro2.1 ${_pkg_dir}/man/zemro2-keymap.1 ${CMAKE_SOURCE_DIR}/README.md)
  get_filename_component(_name ${_doc} NAME)
  add_custom_command(OUTPUT ${_docs}/${_name}.gz
                     COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${_doc} ${_docs}/${_name}.gz
                     DEPENDS ${_doc} VERBATIM)
  list(APPEND _docs_gz ${_docs}/${_name}.gz)
endforeach()
add_custom_target(zemro2_docs ALL DEPENDS ${_docs_gz})

install(TARGETS zemro2 zemro2-keymap RUNTIME DESTINATION bin)
# The pairing helper, run as root through pkexec or sudo; the path is the
# one the program was built with (ZEMRO2_HELPER_PATH).
get_filename_component(_helper_dir ${ZEMRO2_HELPER_PATH} DIRECTORY)
install(TARGETS zemro2-pair-helper RUNTIME DESTINATION ${_helper_dir})
# The seat's user may open /dev/uinput (the receiver's own rule is written
# by pairing, for its vendor and product alone).
install(FILES ${_pkg_dir}/60-zemro2-uinput.rules DESTINATION /usr/lib/udev/rules.d)
# The program, and its key map editor (zemro2 --setup).
install(FILES ${_pkg_dir}/zemro2.desktop ${_pkg_dir}/zemro2-setup.desktop DESTINATION share/applications)
# Desktops read autostart entries from here only, whatever the prefix.
install(FILES ${_pkg_dir}/zemro2-autostart.desktop DESTINATION /etc/xdg/autostart RENAME zemro2.desktop)
install(DIRECTORY ${_icons}/ DESTINATION share/icons/hicolor)
# GNOME Shell's extensions that tell the program the window in front, one
# for 42-44 and one for 45 and later; the user enables the one for the
# running GNOME Shell once (the program says which).
include(${_pkg_dir}/gnome-shell/gnome-shell.cmake)
install(DIRECTORY ${ZEMRO2_GNOME_EXTENSIONS_DIR}/ DESTINATION share/gnome-shell/extensions)
install(FILES ${_pkg_dir}/copyright ${_docs}/changelog.gz ${_docs}/README.md.gz DESTINATION share/doc/zemro2)
install(FILES ${_docs}/zemro2.1.gz ${_docs}/zemro2-keymap.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemro2)
set(CPACK_PACKAGE_VERSION ${ZEMRO2_PROGRAM_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remote control buttons as keys and commands")
set(CPACK_PACKAGE_DESCRIPTION "ZEMRO2 claims the remote control receiver's Ctrl+Alt+Shift chords
system-wide and types the key combination, or starts the command, that
ZEMRO2.ini assigns to each button. It shows itself in the tray and in a
small status window. Once the receiver is paired (zemro2 --pair) it is read
at the device level and the keys are typed through a virtual keyboard, on
every desktop session, Wayland included; without it, X11 sessions only.")
set(CPACK_PACKAGE_CONTACT "${ZEMRO2_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform plugin, for the window and the tray in a Wayland
# session; Qt's translations (qtbase_ru.qm), so that the buttons of its boxes
# and its file dialog speak Russian as the program does; pkexec asks for
# the password when pairing writes the receiver's rule. The Wayland pieces
# reach Qt's wl_display through its private native interface, whose
# layout holds for the one Qt release only, as Debian's qt6-base-abi says.
# (libwayland-client itself comes from the shared-library dependencies.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, qt6-translations-l10n, qt6-base-abi (= ${Qt6Gui_VERSION})")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec | policykit-1")
# Fonts of about the width of the Windows program's, for the window's texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation | fonts-dejavu-extra")
# The autostart entry is the administrator's to change, and keeps the change
# across upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg_dir}/conffiles)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
