# The Windows build: the Win32 backend, its file system, and ZEMRO2.exe with
# its resources. Statically linked, so the program imports system DLLs only
# and runs from any folder with nothing beside it.
enable_language(RC)

set(_win_dir ${CMAKE_SOURCE_DIR}/platform/win32)
set(_win_defs UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# Files through the wide Windows functions; the tools link it too.
file(GLOB _winfiles_srcs CONFIGURE_DEPENDS ${_win_dir}/files/*.cpp)
add_library(zemro2_winfiles STATIC ${_winfiles_srcs})
target_include_directories(zemro2_winfiles PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_compile_definitions(zemro2_winfiles PRIVATE ${_win_defs})
set(ZEMRO2_FILES_LIB zemro2_winfiles)

# The backend. WinMain.cpp belongs to the program alone.
file(GLOB _win32_srcs CONFIGURE_DEPENDS ${_win_dir}/*.cpp)
list(FILTER _win32_srcs EXCLUDE REGEX "/WinMain\\.cpp$")
add_library(zemro2_win32 STATIC ${_win32_srcs})
target_include_directories(zemro2_win32 PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_compile_definitions(zemro2_win32 PRIVATE ${_win_defs})
target_link_libraries(zemro2_win32 PUBLIC zemro2_common zemro2_winfiles zemro2_http
                      user32 gdi32 shell32 ws2_32 kernel32)

# The emblem is drawn at build time.
find_program(ZEMRO2_PYTHON3 NAMES python3 python REQUIRED)
set(_res_out ${CMAKE_BINARY_DIR}/resources)
set(_icon ${_res_out}/zemro2.ico)
add_custom_command(OUTPUT ${_icon}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${_res_out}
                   COMMAND ${ZEMRO2_PYTHON3} ${_win_dir}/resources/make_icon.py ${_icon}
                   DEPENDS ${_win_dir}/resources/make_icon.py
                   COMMENT "Drawing the ZEMRO2 emblem")
set(_rc ${_win_dir}/resources/zemro2.rc)
set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS
                            "${_icon};${_win_dir}/resources/zemro2.manifest;${GEN_DIR}/zemro2_config.h")

# bcrypt (the update's signature) and ws2_32 (the version check, ten seconds
# after start) are loaded when a function of theirs is first called: the
# start-up needs neither, and loading them took a good part of it.
set(_delay_out ${CMAKE_BINARY_DIR}/delay-imports)
set(_delay_libs)
foreach(_dll bcrypt ws2_32)
  find_library(ZEMRO2_IMPLIB_${_dll} NAMES lib${_dll}.a ${_dll} REQUIRED)
  set(_lib ${_delay_out}/lib${_dll}_delay.a)
  add_custom_command(OUTPUT ${_lib}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_delay_out}
                     COMMAND ${ZEMRO2_PYTHON3} ${_win_dir}/resources/delay_import.py ${CMAKE_NM}
                             ${CMAKE_DLLTOOL} ${ZEMRO2_IMPLIB_${_dll}} ${_dll}.dll ${_lib}
                     DEPENDS ${_win_dir}/resources/delay_import.py
                     COMMENT "Delay-load import library of ${_dll}.dll")
  list(APPEND _delay_libs ${_lib})
  # Wherever a library of ours links the DLL, the delay-load library goes
  # right before it, so that it provides the functions.
  foreach(_user zemro2_crypto zemro2_http zemro2_win32)
    get_target_property(_links ${_user} INTERFACE_LINK_LIBRARIES)
    if(_links AND NOT "${_lib}" IN_LIST _links)
      list(TRANSFORM _links REPLACE "^${_dll}$" "${_lib};${_dll}")
      set_property(TARGET ${_user} PROPERTY INTERFACE_LINK_LIBRARIES "${_links}")
    endif()
  endforeach()
endforeach()
add_custom_target(zemro2_delay_imports DEPENDS ${_delay_libs})
foreach(_user zemro2_crypto zemro2_http zemro2_win32)
  add_dependencies(${_user} zemro2_delay_imports)
endforeach()

# app/main.cpp holds app::ProgramMain; it is compiled here unless the logic
# library already carries it.
get_target_property(_logic_srcs zemro2_logic SOURCES)
list(FILTER _logic_srcs INCLUDE REGEX "app/main\\.cpp$")
set(_entry_src)
if(NOT _logic_srcs)
  set(_entry_src ${CMAKE_SOURCE_DIR}/app/main.cpp)
endif()
add_executable(ZEMRO2 WIN32 ${_entry_src} ${_win_dir}/WinMain.cpp ${_rc} ${_icon})
target_include_directories(ZEMRO2 PRIVATE ${CMAKE_SOURCE_DIR} ${GEN_DIR} ${_win_dir}/resources ${_res_out})
target_compile_definitions(ZEMRO2 PRIVATE ${_win_defs})
target_link_libraries(ZEMRO2 PRIVATE zemro2_logic zemro2_win32)
target_link_options(ZEMRO2 PRIVATE -static -static-libgcc -static-libstdc++ -mwindows $<$<CONFIG:Release>:-s>)
set_target_properties(ZEMRO2 PROPERTIES OUTPUT_NAME ZEMRO2 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
