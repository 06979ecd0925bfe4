# The Windows backend: files, sockets and CNG crypto for the logic and the
# tools, the window, tray and input pieces, and ZEMRO2.exe with its
# resources.
enable_language(RC)

set(_win_dir ${CMAKE_CURRENT_LIST_DIR})
set(_win_defs UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

function(zemro2_win32_library name)
  zemro2_library(${name} ${ARGN})
  target_compile_definitions(${name} PRIVATE ${_win_defs})
endfunction()

find_program(ZEMRO2_PYTHON3 NAMES python3 python REQUIRED)

# bcrypt (the update's signature) and ws2_32 (the version check, ten seconds
# after start) are loaded when a function of theirs is first called: the
# start-up needs neither, and loading them took a good part of it. Each is
# linked through a delay-load import library made from the toolchain's own,
# placed before it so that it provides the functions.
set(_delay_out ${CMAKE_BINARY_DIR}/delay-imports)
foreach(_dll bcrypt ws2_32)
  find_library(ZEMRO2_IMPLIB_${_dll} NAMES lib${_dll}.a ${_dll} REQUIRED)
  set(_delay_${_dll} ${_delay_out}/lib${_dll}_delay.a)
  add_custom_command(OUTPUT ${_delay_${_dll}}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_delay_out}
                     COMMAND ${ZEMRO2_PYTHON3} ${_win_dir}/resources/delay_import.py ${CMAKE_NM}
                             ${CMAKE_DLLTOOL} ${ZEMRO2_IMPLIB_${_dll}} ${_dll}.dll ${_delay_${_dll}}
                     DEPENDS ${_win_dir}/resources/delay_import.py
                     COMMENT "Delay-load import library of ${_dll}.dll")
endforeach()
add_custom_target(zemro2_delay_imports DEPENDS ${_delay_bcrypt} ${_delay_ws2_32})

# Files through the wide Windows functions; the tools link it too.
zemro2_win32_library(zemro2_files ${_win_dir}/files/*.cpp)
target_link_libraries(zemro2_files PUBLIC zemro2_codepage shell32)

# The socket pieces that every backend shares take this backend's
# SocketApi.h.
zemro2_win32_library(zemro2_net ${_win_dir}/net/*.cpp ${CMAKE_SOURCE_DIR}/platform/net/*.cpp)
target_include_directories(zemro2_net PRIVATE ${_win_dir}/net)
target_link_libraries(zemro2_net PUBLIC ${_delay_ws2_32} ws2_32)
add_dependencies(zemro2_net zemro2_delay_imports)

zemro2_win32_library(zemro2_crypto ${_win_dir}/crypto/*.cpp)
target_link_libraries(zemro2_crypto PUBLIC ${_delay_bcrypt} bcrypt)
add_dependencies(zemro2_crypto zemro2_delay_imports)

# The window, tray, timer, hot key and input pieces. WinMain.cpp belongs to
# the program alone.
file(GLOB _win32_srcs CONFIGURE_DEPENDS ${_win_dir}/*.cpp)
list(FILTER _win32_srcs EXCLUDE REGEX "/WinMain\\.cpp$")
add_library(zemro2_win32 STATIC ${_win32_srcs})
target_include_directories(zemro2_win32 PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_compile_definitions(zemro2_win32 PRIVATE ${_win_defs})
target_link_libraries(zemro2_win32 PUBLIC zemro2_cmdline zemro2_tray zemro2_files zemro2_net
                      user32 gdi32 shell32 kernel32)

# The emblem is drawn at build time.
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

# The program: the system's entry point here, app::ProgramMain in the logic.
# Statically linked, so it imports system DLLs only.
add_executable(ZEMRO2 WIN32 ${_win_dir}/WinMain.cpp ${_rc} ${_icon})
target_include_directories(ZEMRO2 PRIVATE ${CMAKE_SOURCE_DIR} ${GEN_DIR} ${_win_dir}/resources ${_res_out})
target_compile_definitions(ZEMRO2 PRIVATE ${_win_defs})
target_link_libraries(ZEMRO2 PRIVATE zemro2_logic zemro2_win32)
zemro2_static_exe(ZEMRO2 -static-libgcc -static-libstdc++ -mwindows $<$<CONFIG:Release>:-s>)
set_target_properties(ZEMRO2 PROPERTIES OUTPUT_NAME ZEMRO2 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(${CMAKE_SOURCE_DIR}/tests/helpers/helpers.cmake OPTIONAL)
