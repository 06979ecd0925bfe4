# zemro2-keymap: shows what a start of the program makes of a ZEMRO2.ini,
# and can do that start's rewrite. One source for the native and the
# Windows console build.
add_executable(zemro2-keymap ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(zemro2-keymap PRIVATE zemro2_logic ${ZEMRO2_FILES_LIB})
if(WIN32)
  target_link_options(zemro2-keymap PRIVATE -static $<$<CONFIG:Release>:-s>)
endif()
