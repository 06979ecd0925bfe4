# The key map's load and rewrite: natively the engine alone and on real
# files; on Windows beside the system's own profile functions (run it under
# Wine). Both print figures and never fail.
if(WIN32)
  add_executable(profile_bench ${CMAKE_CURRENT_LIST_DIR}/profile_bench.cpp)
  target_link_libraries(profile_bench PRIVATE zemro2_logic zemro2_files)
  zemro2_static_exe(profile_bench -mconsole)
  set_target_properties(profile_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  add_executable(ini_bench ${CMAKE_CURRENT_LIST_DIR}/ini_bench.cpp)
  target_link_libraries(ini_bench PRIVATE zemro2_logic zemro2_sim zemro2_files)
endif()
