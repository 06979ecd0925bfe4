# End-to-end tests: the real ZEMRO2.exe under Wine in a virtual X server,
# driven like a user would. Needs ZEMRO2_WIN_BUILD_DIR, the Windows build
# folder with ZEMRO2.exe and the helper programs of tests/helpers.
#
# One CTest test per scenario, named e2e.<file>.<scenario>. A setup fixture
# creates the Wine prefix once per build folder and checks that Wine's ANSI
# code page is 1251. The scenarios run one at a time: each restarts the
# prefix's wineserver, and the update scenarios serve port 80.

find_package(Python3 3.9 COMPONENTS Interpreter REQUIRED)

set(_e2e_dir ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_e2e_winbuild "${ZEMRO2_WIN_BUILD_DIR}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")

set(_e2e_env
  "ZEMRO2_WIN_BUILD_DIR=${_e2e_winbuild}"
  "ZEMRO2_E2E_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
  "ZEMRO2_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/e2e-artifacts"
  "PYTHONDONTWRITEBYTECODE=1")

add_test(NAME e2e.setup
         COMMAND ${Python3_EXECUTABLE} ${_e2e_dir}/zemro2e2e.py setup
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.setup PROPERTIES
  FIXTURES_SETUP zemro2_wine
  LABELS e2e
  RUN_SERIAL ON
  TIMEOUT 300
  ENVIRONMENT "${_e2e_env}")

# Each test_*.py lists its scenarios as name=timeout;...
file(GLOB _e2e_files CONFIGURE_DEPENDS ${_e2e_dir}/test_*.py)
foreach(_file ${_e2e_files})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file} ${_e2e_dir}/zemro2e2e.py)
  get_filename_component(_stem ${_file} NAME_WE)
  string(REGEX REPLACE "^test_" "" _group ${_stem})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${_file} --list
                  OUTPUT_VARIABLE _scenarios OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_file} --list failed: ${_rc}")
  endif()
  foreach(_entry ${_scenarios})
    string(REPLACE "=" ";" _parts ${_entry})
    list(GET _parts 0 _name)
    list(GET _parts 1 _timeout)
    add_test(NAME e2e.${_group}.${_name}
             COMMAND ${Python3_EXECUTABLE} ${_file} ${_name}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(e2e.${_group}.${_name} PROPERTIES
      FIXTURES_REQUIRED zemro2_wine
      LABELS e2e
      RUN_SERIAL ON
      RESOURCE_LOCK zemro2_wine_port80
      TIMEOUT ${_timeout}
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${_e2e_env}")
  endforeach()
endforeach()
