# One CTest test per scenario of each scenario file in FILES. A file prints
# its scenarios as name=timeout;... when run with --list, and runs one when
# given its name. The test is PREFIX.<group>.<scenario>, where the group is
# the file's name without .py and without the leading STRIP. ENV is the
# tests' environment, PROPERTIES further test properties, DEPENDS the files
# whose change reconfigures. With PER_FILE, one test PREFIX.<group> runs all
# of a file's scenarios in one process, in their order, so that they can
# share a fixture (a compositor session); its timeout is their sum.
function(zemro2_scenario_tests)
  cmake_parse_arguments(A "PER_FILE" "PREFIX;STRIP" "FILES;DEPENDS;ENV;PROPERTIES" ${ARGN})
  foreach(_file ${A_FILES})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file} ${A_DEPENDS})
    get_filename_component(_stem ${_file} NAME_WE)
    string(REGEX REPLACE "^${A_STRIP}" "" _group ${_stem})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${_file} --list
                    OUTPUT_VARIABLE _scenarios OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_file} --list failed: ${_rc}")
    endif()
    if(A_PER_FILE)
      set(_total 0)
      foreach(_entry ${_scenarios})
        string(REGEX REPLACE "^.*=" "" _timeout ${_entry})
        math(EXPR _total "${_total} + ${_timeout}")
      endforeach()
      set(_test ${A_PREFIX}.${_group})
      add_test(NAME ${_test} COMMAND ${Python3_EXECUTABLE} ${_file} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${_total} ENVIRONMENT "${A_ENV}" ${A_PROPERTIES})
      continue()
    endif()
    foreach(_entry ${_scenarios})
      string(REPLACE "=" ";" _parts ${_entry})
      list(GET _parts 0 _name)
      list(GET _parts 1 _timeout)
      set(_test ${A_PREFIX}.${_group}.${_name})
      add_test(NAME ${_test} COMMAND ${Python3_EXECUTABLE} ${_file} ${_name}
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${_timeout} ENVIRONMENT "${A_ENV}" ${A_PROPERTIES})
    endforeach()
  endforeach()
endfunction()
