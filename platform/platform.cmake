# Picks the one backend of this build. Every backend file defines the
# libraries that the logic, the tools and the tests link by these names:
#   zemro2_files    the system's file system (CreateSystemFileSystem)
#   zemro2_net      TCP connections for the HTTP client
#   zemro2_crypto   SHA-256 and ECDSA P-256 from the system's library
# and, where it has one, the program itself. A desktop backend for Linux
# takes its files, sockets and crypto from posix/posix.cmake.
set(ZEMRO2_BACKEND "" CACHE STRING "Backend to build natively: empty for the POSIX pieces alone, x11 for the Linux desktop program")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/win32/win32.cmake)
elseif(ZEMRO2_BACKEND STREQUAL "x11")
  include(${CMAKE_CURRENT_LIST_DIR}/linux/linux.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/posix/posix.cmake)
endif()
