# The desktop program's benchmark needs an empty Qt program to compare its
# start with; bench/x11_bench.py runs both.
if(TARGET zemro2)
  add_executable(emptyqt ${CMAKE_SOURCE_DIR}/bench/x11/emptyqt.cpp)
  target_link_libraries(emptyqt PRIVATE Qt6::Widgets)
  set_target_properties(emptyqt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
