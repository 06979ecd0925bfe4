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
  "ZEMRO2_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "PYTHONDONTWRITEBYTECODE=1")

add_test(NAME e2e.setup
         COMMAND ${Python3_EXECUTABLE} ${_e2e_dir}/zemro2e2e.py setup
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.setup PROPERTIES
  FIXTURES_SETUP zemro2_wine
  LABELS e2e
  RESOURCE_LOCK zemro2_desk
  TIMEOUT 300
  ENVIRONMENT "${_e2e_env}")

# Each test_*.py lists its scenarios as name=timeout;...
include(${CMAKE_SOURCE_DIR}/tests/scenarios.cmake)
file(GLOB _e2e_files CONFIGURE_DEPENDS ${_e2e_dir}/test_*.py)
zemro2_scenario_tests(PREFIX e2e STRIP test_ FILES ${_e2e_files} DEPENDS ${_e2e_dir}/zemro2e2e.py
  ENV ${_e2e_env}
  PROPERTIES FIXTURES_REQUIRED zemro2_wine LABELS e2e RESOURCE_LOCK zemro2_desk
             SKIP_RETURN_CODE 77)
