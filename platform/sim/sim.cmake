# The simulated platform with virtual time: the test double that the
# scenario tests run the program on.
zemro2_library(zemro2_sim ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_link_libraries(zemro2_sim PUBLIC zemro2_logic)
