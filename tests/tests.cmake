find_package(GTest REQUIRED)
include(GoogleTest)

# Gives the discovered tests of a GoogleTest program every label named.
# gtest_discover_tests(... PROPERTIES LABELS "native;x11") cannot: it hands
# the properties on word by word, and the tests keep only the first label.
# This runs after the program's own list of tests, which names them.
function(zemro2_test_labels target)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${_file} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()

# The test double that the scenario tests run the program on.
include(${CMAKE_SOURCE_DIR}/platform/sim/sim.cmake)

# Fixtures that several test programs share.
file(GLOB _support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(zemro2_testsupport INTERFACE)
if(_support_srcs)
  add_library(zemro2_testsupport_objs STATIC ${_support_srcs})
  target_include_directories(zemro2_testsupport_objs PUBLIC ${CMAKE_SOURCE_DIR} ${GEN_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(zemro2_testsupport_objs PUBLIC GTest::gtest OpenSSL::Crypto)
  target_link_libraries(zemro2_testsupport INTERFACE zemro2_testsupport_objs)
endif()

# One test program for each folder under tests/unit.
file(GLOB _unit_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*)
foreach(_dir ${_unit_dirs})
  if(IS_DIRECTORY ${_dir})
    get_filename_component(_area ${_dir} NAME)
    file(GLOB _srcs CONFIGURE_DEPENDS ${_dir}/*.cpp)
    if(_srcs)
      add_executable(test_${_area} ${_srcs})
      target_include_directories(test_${_area} PRIVATE ${CMAKE_SOURCE_DIR} ${GEN_DIR} ${CMAKE_SOURCE_DIR}/tests)
      target_link_libraries(test_${_area} PRIVATE zemro2_testsupport zemro2_sim zemro2_logic zemro2_files zemro2_net zemro2_http zemro2_cmdline zemro2_tray GTest::gtest_main GTest::gmock)
      target_compile_definitions(test_${_area} PRIVATE ZEMRO2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      gtest_discover_tests(test_${_area} TEST_PREFIX "${_area}." DISCOVERY_TIMEOUT 60
                           PROPERTIES LABELS native)
    endif()
  endif()
endforeach()

# The release command's refusals; they build nothing.
find_package(Python3 3.9 COMPONENTS Interpreter REQUIRED)
add_test(NAME release.errors COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/release_errors.py)
set_tests_properties(release.errors PROPERTIES LABELS native TIMEOUT 300)

# The key map tool on a file with the keys of a held button.
add_test(NAME keymap.hold COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/keymap_hold.py
         $<TARGET_FILE:zemro2-keymap>)
set_tests_properties(keymap.hold PROPERTIES LABELS native TIMEOUT 300)
add_test(NAME keymap.layouts COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/keymap_layouts.py
         $<TARGET_FILE:zemro2-keymap>)
set_tests_properties(keymap.layouts PROPERTIES LABELS native TIMEOUT 300)

# The scripts that tell the desktop program the window in front from inside
# KWin and GNOME Shell, on stand-ins of their objects, where node is found.
find_program(ZEMRO2_NODE NAMES node nodejs)
mark_as_advanced(ZEMRO2_NODE)
if(ZEMRO2_NODE)
  include(${CMAKE_SOURCE_DIR}/packaging/gnome-shell/gnome-shell.cmake)
  add_test(NAME front.scripts COMMAND ${ZEMRO2_NODE} ${CMAKE_SOURCE_DIR}/tests/tools/front_scripts.js
           ${CMAKE_SOURCE_DIR}/platform/linux/front/kwin-front.js
           ${ZEMRO2_GNOME_EXTENSIONS_DIR}/${ZEMRO2_GNOME_EXTENSION}/extension.js
           ${ZEMRO2_GNOME_EXTENSIONS_DIR}/${ZEMRO2_GNOME_EXTENSION_ESM}/extension.js)
  set_tests_properties(front.scripts PROPERTIES LABELS native TIMEOUT 60)
endif()

# The desktop program on a virtual X server, where it is built.
if(TARGET zemro2)
  include(${CMAKE_SOURCE_DIR}/tests/x11/x11.cmake)
endif()

# The stand-in of the kernel's input devices, for the device backend's tests.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(FUSE3 QUIET fuse3)
  pkg_check_modules(LIBEVDEV QUIET libevdev)
endif()
if(FUSE3_FOUND AND LIBEVDEV_FOUND)
  include(${CMAKE_SOURCE_DIR}/tests/standin/standin.cmake)
endif()
# The device backend: its pure pieces, and the program on the stand-in.
if(TARGET zemro2_evdevcore)
  include(${CMAKE_SOURCE_DIR}/tests/evdev/evdev.cmake)
endif()
# The program on a headless Wayland compositor (sway), with the receiver on
# the stand-in.
if(TARGET evdev-standin AND TARGET zemro2)
  include(${CMAKE_SOURCE_DIR}/tests/wayland/wayland.cmake)
endif()

# End-to-end tests of the real program under Wine; they need the Windows build.
set(ZEMRO2_WIN_BUILD_DIR "" CACHE PATH "Build folder of the Windows program, for the Wine tests")
if(ZEMRO2_WIN_BUILD_DIR)
  include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e.cmake OPTIONAL)
endif()

# The native tests again under AddressSanitizer and UBSan, and the fuzz
# targets for a bounded time each: the parsers that read files and answers
# from outside.
option(ZEMRO2_HEAVY_TESTS "Add the sanitizer and fuzz runs to the tests" ON)
if(ZEMRO2_HEAVY_TESTS AND NOT ZEMRO2_SANITIZE)
  set(ZEMRO2_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs in the tests")
  add_test(NAME sanitizers COMMAND ${CMAKE_SOURCE_DIR}/scripts/sanitize.sh)
  # They run one at a time and on one core, beside the tests that drive a
  # desk (see zemro2_desk below), whose waiting leaves the other core idle.
  set_tests_properties(sanitizers PROPERTIES LABELS heavy TIMEOUT 1500 RESOURCE_LOCK zemro2_heavy
                       ENVIRONMENT "SANITIZE_BUILD_DIR=${CMAKE_BINARY_DIR}/../sanitize;BUILD_JOBS=1")
  foreach(_fuzz ini http update)
    add_test(NAME fuzz.${_fuzz} COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run_${_fuzz}_fuzz.sh ${ZEMRO2_FUZZ_SECONDS})
    set_tests_properties(fuzz.${_fuzz} PROPERTIES LABELS heavy TIMEOUT 900 RESOURCE_LOCK zemro2_heavy
                         ENVIRONMENT "FUZZ_BUILD_DIR=${CMAKE_BINARY_DIR}/fuzz-${_fuzz}")
  endforeach()
endif()
