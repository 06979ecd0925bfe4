# Command-line companions, built natively and for Windows from the same code.
file(GLOB _tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/tool.cmake)
foreach(_t ${_tool_dirs})
  include(${_t})
endforeach()
