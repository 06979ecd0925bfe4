# The HTTP client's download benchmark; bench/http_bench.sh runs it beside
# curl. Native only: it reads the peak memory with getrusage.
if(NOT WIN32)
  add_executable(http_bench ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
  target_link_libraries(http_bench PRIVATE zemro2_http zemro2_net)
endif()
