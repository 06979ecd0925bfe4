# Native build: the simulated platform with virtual time, and real POSIX
# files for the command-line tools.
zemro2_library(zemro2_posix platform/posix/*.cpp)
target_link_libraries(zemro2_posix PUBLIC zemro2_common)
zemro2_library(zemro2_sim platform/sim/*.cpp)
target_link_libraries(zemro2_sim PUBLIC zemro2_logic)
set(ZEMRO2_FILES_LIB zemro2_posix)
