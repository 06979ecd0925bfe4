# Small Windows programs that the end-to-end tests drive beside ZEMRO2.exe.
# They land at the top of the Windows build folder, next to the program.
set(_helpers_dir ${CMAKE_CURRENT_LIST_DIR})

function(zemro2_helper name kind)
  add_executable(${name} ${_helpers_dir}/${name}.c)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    C_STANDARD 99)
  zemro2_static_exe(${name} ${kind})
  if(kind STREQUAL "-mwindows")
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

zemro2_helper(keylogger -mwindows)
zemro2_helper(marker -mwindows)
zemro2_helper(holdkey -mwindows)
zemro2_helper(emptywin -mwindows)
zemro2_helper(acp -mconsole)
zemro2_helper(wintext -mconsole comctl32)
zemro2_helper(menutext -mconsole)
zemro2_helper(dpichange -mconsole)
zemro2_helper(trayctl -mconsole shell32)

# menutext.exe hooks this library into the process that shows a menu.
add_library(menuhook SHARED ${_helpers_dir}/menuhook.c)
set_target_properties(menuhook PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  C_STANDARD 99)
target_link_options(menuhook PRIVATE -static)
add_dependencies(menutext menuhook)

add_custom_target(zemro2_helpers DEPENDS keylogger marker holdkey emptywin acp wintext menutext menuhook dpichange
                  trayctl)
