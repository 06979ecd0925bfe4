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
target_link_libraries(zemro2_winfiles PUBLIC zemro2_common shell32)
set(ZEMRO2_FILES_LIB zemro2_winfiles)

# The backend. WinMain.cpp belongs to the program alone.
file(GLOB _win32_srcs CONFIGURE_DEPENDS ${_win_dir}/*.cpp)
list(FILTER _win32_srcs EXCLUDE REGEX "/WinMain\\.cpp$")
add_library(zemro2_win32 STATIC ${_win32_srcs})
target_include_directories(zemro2_win32 PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR})
target_compile_definitions(zemro2_win32 PRIVATE ${_win_defs})
target_link_libraries(zemro2_win32 PUBLIC zemro2_common zemro2_winfiles zemro2_http
                      user32 gdi32 shell32 comctl32 ws2_32 kernel32)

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
