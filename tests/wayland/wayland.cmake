# The desktop program on Wayland: a headless sway with waybar's tray and
# dunst, run as an unprivileged user of its own (sway refuses root), and the
# receiver on the input-device stand-in (root and /dev/fuse; 77, skipped,
# without them). Label wayland. One test per file: a file's scenarios share
# one sway session. One at a time: they time playbacks, and two cores are
# enough for one compositor.
set(_wlt_programs sway swaymsg grim waybar wtype dunst dunstctl dbus-run-session runuser useradd gdbus
    convert identify)
set(_wlt_missing "")
foreach(_p ${_wlt_programs})
  find_program(ZEMRO2_WAYLAND_${_p} ${_p})
  mark_as_advanced(ZEMRO2_WAYLAND_${_p})
  if(NOT ZEMRO2_WAYLAND_${_p})
    list(APPEND _wlt_missing ${_p})
  endif()
endforeach()
if(_wlt_missing)
  message(STATUS "Wayland bench left out: no ${_wlt_missing} (scripts/setup.sh installs them)")
  return()
endif()

# The other programs' windows of the layouts per program.
add_executable(appwindow ${CMAKE_CURRENT_LIST_DIR}/appwindow.cpp)
target_link_libraries(appwindow PRIVATE Qt6::Widgets)
set_target_properties(appwindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

file(GLOB _wlt_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_wayland_*.py)
include(${CMAKE_SOURCE_DIR}/tests/scenarios.cmake)
zemro2_scenario_tests(PREFIX wayland STRIP test_wayland_ PER_FILE FILES ${_wlt_files}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/swaydesk.py ${CMAKE_SOURCE_DIR}/tests/evdev/test_evdev_device.py
          ${CMAKE_SOURCE_DIR}/tests/evdev/test_evdev_tray.py ${CMAKE_SOURCE_DIR}/tests/x11/x11desk.py
          ${CMAKE_SOURCE_DIR}/tests/x11/test_x11_tray.py ${CMAKE_SOURCE_DIR}/tests/x11/test_x11_app.py
          ${CMAKE_SOURCE_DIR}/tests/standin/standin.py ${CMAKE_SOURCE_DIR}/tests/e2e/zemro2e2e.py
  ENV "ZEMRO2_NATIVE_BUILD_DIR=${CMAKE_BINARY_DIR}" "ZEMRO2_WAYLAND_ARTIFACTS=${CMAKE_BINARY_DIR}/wayland-artifacts"
      "PYTHONDONTWRITEBYTECODE=1"
  PROPERTIES LABELS wayland RESOURCE_LOCK zemro2_desk SKIP_RETURN_CODE 77)
