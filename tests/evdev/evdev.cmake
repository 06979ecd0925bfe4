# The device backend's pure pieces: tables over event streams, key codes,
# the keyboard configuration's formats, the layout lookup (libxkbcommon
# with the system's XKB data), the receiver's identity and the start-up
# choice, and where the session's layout is read from. Label native and evdev.
file(GLOB _evdevt_unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit/*.cpp)
add_executable(test_evdev ${_evdevt_unit})
target_include_directories(test_evdev PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(test_evdev PRIVATE zemro2_evdev zemro2_sim GTest::gtest_main)
gtest_discover_tests(test_evdev TEST_PREFIX "evdev." DISCOVERY_TIMEOUT 60)
zemro2_test_labels(test_evdev native evdev)

# The real program on the input-device stand-in (root and /dev/fuse; 77,
# skipped, without them), label evdev. One at a time: they time playbacks.
if(TARGET evdev-standin AND TARGET zemro2)
  file(GLOB _evdevt_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_evdev_*.py)
  include(${CMAKE_SOURCE_DIR}/tests/scenarios.cmake)
  zemro2_scenario_tests(PREFIX evdev STRIP test_evdev_ FILES ${_evdevt_files}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/x11/x11desk.py ${CMAKE_SOURCE_DIR}/tests/standin/standin.py
    ENV "ZEMRO2_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}" "ZEMRO2_X11_ARTIFACTS=${CMAKE_BINARY_DIR}/evdev-artifacts"
        "PYTHONDONTWRITEBYTECODE=1"
    PROPERTIES LABELS evdev RESOURCE_LOCK zemro2_desk SKIP_RETURN_CODE 77)
endif()
