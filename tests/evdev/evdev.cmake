# The device backend's pure pieces: tables over event streams, key codes,
# the keyboard configuration's formats, the layout lookup (libxkbcommon
# with the system's XKB data), the receiver's identity and the start-up
# choice. Label native and evdev.
file(GLOB _evdevt_unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit/*.cpp)
add_executable(test_evdev ${_evdevt_unit})
target_include_directories(test_evdev PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(test_evdev PRIVATE zemro2_evdevcore zemro2_sim GTest::gtest_main)
gtest_discover_tests(test_evdev TEST_PREFIX "evdev." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native;evdev")
