# ZEMRO2-trace.exe: the program as it ships, plus the recorder of its
# start-up steps, for bench/e2e_bench.py's start-up trace.
if(WIN32 AND TARGET ZEMRO2)
  get_target_property(_trace_srcs ZEMRO2 SOURCES)
  add_executable(ZEMRO2_trace WIN32 ${_trace_srcs} ${CMAKE_CURRENT_LIST_DIR}/startup_trace.cpp)
  get_target_property(_trace_incs ZEMRO2 INCLUDE_DIRECTORIES)
  get_target_property(_trace_defs ZEMRO2 COMPILE_DEFINITIONS)
  target_include_directories(ZEMRO2_trace PRIVATE ${_trace_incs})
  target_compile_definitions(ZEMRO2_trace PRIVATE ${_trace_defs})
  get_target_property(_trace_libs ZEMRO2 LINK_LIBRARIES)
  target_link_libraries(ZEMRO2_trace PRIVATE ${_trace_libs})
  zemro2_static_exe(ZEMRO2_trace -static-libgcc -static-libstdc++ -mwindows)
  set_target_properties(ZEMRO2_trace PROPERTIES OUTPUT_NAME ZEMRO2-trace RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
