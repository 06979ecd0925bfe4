# Signature checking uses the system's own crypto on Windows and OpenSSL
# natively.
if(WIN32)
  zemro2_library(zemro2_crypto platform/crypto/*_cng.cpp)
  target_link_libraries(zemro2_crypto PUBLIC bcrypt)
else()
  find_package(OpenSSL REQUIRED)
  zemro2_library(zemro2_crypto platform/crypto/*_openssl.cpp)
  target_link_libraries(zemro2_crypto PUBLIC OpenSSL::Crypto)
endif()
