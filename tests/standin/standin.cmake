# The stand-in of the kernel's input devices (evdev and uinput) for tests of
# the device backend: a FUSE daemon and the LD_PRELOAD shim that lets the
# evdev ioctls with a plain number reach it. Included when libfuse3 and
# libevdev are found. Label standin.
set(_standin_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(evdev-standin ${_standin_dir}/evdev_standin.c)
target_include_directories(evdev-standin PRIVATE ${FUSE3_INCLUDE_DIRS})
target_compile_options(evdev-standin PRIVATE ${FUSE3_CFLAGS_OTHER})
target_link_libraries(evdev-standin PRIVATE ${FUSE3_LINK_LIBRARIES})

add_library(standin-shim SHARED ${_standin_dir}/standin_shim.c)
target_link_libraries(standin-shim PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(standin-shim PROPERTIES PREFIX "" OUTPUT_NAME standin-shim)

# No sanitizers: the daemon serves other processes' system calls, and the
# shim is preloaded into programs that were not built with them.
set_target_properties(evdev-standin standin-shim PROPERTIES
  COMPILE_OPTIONS "" LINK_OPTIONS ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(evdev-standin PRIVATE -Wall -Wextra)
target_compile_options(standin-shim PRIVATE -Wall -Wextra)

# The self-test drives the daemon through libevdev as a backend would.
add_test(NAME standin.selftest
         COMMAND ${Python3_EXECUTABLE} ${_standin_dir}/test_standin.py ${CMAKE_BINARY_DIR})
set_tests_properties(standin.selftest PROPERTIES LABELS standin RESOURCE_LOCK zemro2_desk SKIP_RETURN_CODE 77 TIMEOUT 120
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
