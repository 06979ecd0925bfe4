# The POSIX pieces: files, sockets and OpenSSL's crypto. The native build
# uses them for the tools and the tests; a desktop backend for Linux builds
# on them.
set(_posix_dir ${CMAKE_CURRENT_LIST_DIR})

zemro2_library(zemro2_files ${_posix_dir}/files/*.cpp)
target_link_libraries(zemro2_files PUBLIC zemro2_codepage)

# The socket pieces that every backend shares take this backend's
# SocketApi.h.
zemro2_library(zemro2_net ${_posix_dir}/net/*.cpp ${CMAKE_SOURCE_DIR}/platform/net/*.cpp)
target_include_directories(zemro2_net PRIVATE ${_posix_dir}/net)
find_package(Threads REQUIRED)
target_link_libraries(zemro2_net PUBLIC Threads::Threads)

find_package(OpenSSL REQUIRED)
zemro2_library(zemro2_crypto ${_posix_dir}/crypto/*.cpp)
target_link_libraries(zemro2_crypto PUBLIC OpenSSL::Crypto)
