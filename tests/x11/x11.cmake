# Tests of the desktop program zemro2 on a virtual X server (Xvfb -noreset),
# with no Wine: the unit tests of its backend's own pieces, and scenarios
# that drive the real program. Label x11.
find_package(Python3 3.9 COMPONENTS Interpreter REQUIRED)
set(_x11t_dir ${CMAKE_CURRENT_LIST_DIR})

# A keyboard on the X server (logging window, chords, grabs) and a command
# that reports what it was started with.
add_executable(xkeys ${_x11t_dir}/xkeys.c)
target_link_libraries(xkeys PRIVATE X11::X11 X11::Xtst)
add_executable(marker ${_x11t_dir}/marker.c)
# Without sanitizers even in a sanitizer build: their runtime installs signal
# handlers of its own, which the marker would report as inherited.
set_target_properties(marker PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
set_target_properties(xkeys marker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

file(GLOB _x11t_unit CONFIGURE_DEPENDS ${_x11t_dir}/unit/*.cpp)
add_executable(test_x11 ${_x11t_unit})
target_include_directories(test_x11 PRIVATE ${CMAKE_SOURCE_DIR} ${X11_INCLUDE_DIR})
target_link_libraries(test_x11 PRIVATE zemro2_x11core zemro2_desktopcore zemro2_desktop GTest::gtest_main)
target_compile_definitions(test_x11 PRIVATE ZEMRO2_MARKER="$<TARGET_FILE:marker>")
# Pure pieces: with the native tests too, so that the sanitizer run has them.
gtest_discover_tests(test_x11 TEST_PREFIX "x11." DISCOVERY_TIMEOUT 60)
zemro2_test_labels(test_x11 native x11)

# Each test_x11_*.py lists its scenarios as name=timeout;... They run one at
# a time, like every test that drives a desk (zemro2_desk): each has a
# display of its own, but they time key presses.
set(_x11t_env
  "ZEMRO2_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "ZEMRO2_X11_ARTIFACTS=${CMAKE_BINARY_DIR}/x11-artifacts"
  "PYTHONDONTWRITEBYTECODE=1")
file(GLOB _x11t_files CONFIGURE_DEPENDS ${_x11t_dir}/test_x11_*.py)
include(${CMAKE_SOURCE_DIR}/tests/scenarios.cmake)
zemro2_scenario_tests(PREFIX x11 STRIP test_x11_ FILES ${_x11t_files}
  DEPENDS ${_x11t_dir}/x11desk.py ${CMAKE_SOURCE_DIR}/tests/e2e/zemro2e2e.py
  ENV ${_x11t_env}
  PROPERTIES LABELS x11 RESOURCE_LOCK zemro2_desk SKIP_RETURN_CODE 77)
