# GNOME Shell's extensions that tell the program the window in front, as
# the package installs them: one for GNOME Shell 42-44 (a script) and one
# for 45 and later (an ES module), each with its own id. Their common part,
# front-program.js, goes into each extension.js here, at configure time;
# the node test runs the results.
include_guard(GLOBAL)
set(ZEMRO2_GNOME_EXTENSIONS_DIR ${CMAKE_BINARY_DIR}/gnome-shell)
set(ZEMRO2_GNOME_EXTENSION zemro2-front@zemro2.org)
set(ZEMRO2_GNOME_EXTENSION_ESM zemro2-front-esm@zemro2.org)
set(_gse_dir ${CMAKE_SOURCE_DIR}/packaging/gnome-shell)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gse_dir}/front-program.js)
file(READ ${_gse_dir}/front-program.js FRONT_PROGRAM)
foreach(_uuid ${ZEMRO2_GNOME_EXTENSION} ${ZEMRO2_GNOME_EXTENSION_ESM})
  configure_file(${_gse_dir}/${_uuid}/extension.js.in ${ZEMRO2_GNOME_EXTENSIONS_DIR}/${_uuid}/extension.js @ONLY)
  configure_file(${_gse_dir}/${_uuid}/metadata.json ${ZEMRO2_GNOME_EXTENSIONS_DIR}/${_uuid}/metadata.json COPYONLY)
endforeach()
