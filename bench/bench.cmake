# Benchmarks print figures and never fail a build. Each area adds a
# bench/<area>.bench.cmake fragment.
file(GLOB _bench_fragments CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.bench.cmake)
foreach(_f ${_bench_fragments})
  include(${_f})
endforeach()
