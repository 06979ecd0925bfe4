# zemro2-keymap: shows what a start of the program makes of a ZEMRO2.ini,
# and can do that start's rewrite. One source for the native and the
# Windows console build.
add_executable(zemro2-keymap ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/SlotText.cpp
               ${CMAKE_CURRENT_LIST_DIR}/LayoutText.cpp)
target_link_libraries(zemro2-keymap PRIVATE zemro2_logic zemro2_files zemro2_cmdline)
zemro2_static_exe(zemro2-keymap $<$<CONFIG:Release>:-s>)
