# Compiles the publisher's public key into the program.
#
# ZEMRO2_UPDATE_PUBKEY names a PEM file with an ECDSA P-256 public key (as
# `tools/publish --new-key` writes it). This turns it into
# ${GEN_DIR}/zemro2_pubkey.h, which defines ZEMRO2_UPDATE_PUBKEY_BYTES as the
# 65-byte uncompressed point 0x04 || X || Y. ZEMRO2_UPDATE_NEXT_PUBKEYS,
# a list of further PEM files, adds the next keys of a key rotation:
# ZEMRO2_UPDATE_PUBKEY_LIST holds them all, the current key first. Without
# a key the lists are empty and the program refuses every update.
#
# Also runs as a script, for tests:
#   cmake -DZEMRO2_UPDATE_PUBKEY=public.pem [-DZEMRO2_UPDATE_NEXT_PUBKEYS=next.pem]
#         -DGEN_DIR=out -P cmake/pubkey.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

# DER of SubjectPublicKeyInfo for id-ecPublicKey / prime256v1 up to the point;
# the uncompressed point (65 bytes) follows.
set(_zemro2_spki_p256_prefix "3059301306072a8648ce3d020106082a8648ce3d030107034200")

# Decodes base64 into a lower-case hex string.
function(_zemro2_base64_to_hex text out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(digits "0123456789abcdef")
  set(hex "")
  set(acc 0)
  set(bits 0)
  string(LENGTH "${text}" n)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${text}" ${i} 1 c)
    math(EXPR i "${i} + 1")
    if(c STREQUAL "=")
      break()
    endif()
    string(FIND "${alphabet}" "${c}" v)
    if(v LESS 0)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    math(EXPR acc "((${acc} << 6) | ${v}) & 0xFFFF")
    math(EXPR bits "${bits} + 6")
    if(bits GREATER_EQUAL 8)
      math(EXPR bits "${bits} - 8")
      math(EXPR hi "(${acc} >> (${bits} + 4)) & 15")
      math(EXPR lo "(${acc} >> ${bits}) & 15")
      string(SUBSTRING "${digits}" ${hi} 1 h)
      string(SUBSTRING "${digits}" ${lo} 1 l)
      string(APPEND hex "${h}${l}")
    endif()
  endwhile()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The uncompressed point of the P-256 public key in the PEM file `pem`, as
# a C list of bytes; `setting` names the setting in messages.
function(_zemro2_pem_point setting pem out)
  get_filename_component(_pem "${pem}" ABSOLUTE)
  if(NOT EXISTS "${_pem}")
    message(FATAL_ERROR "${setting}: no such file: ${_pem}")
  endif()
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_pem}")
  endif()
  file(READ "${_pem}" _text)
  if(_text MATCHES "PRIVATE KEY")
    message(FATAL_ERROR "${setting}: ${_pem} holds a private key; "
                        "give the public key (public.pem) and keep the private one out of the build")
  endif()
  if(NOT _text MATCHES "-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\r\n\t ]*)-----END PUBLIC KEY-----")
    message(FATAL_ERROR "${setting}: ${_pem} is not a PEM public key")
  endif()
  string(REGEX REPLACE "[\r\n\t ]" "" _b64 "${CMAKE_MATCH_1}")
  _zemro2_base64_to_hex("${_b64}" _der)
  string(LENGTH "${_der}" _len)
  string(LENGTH "${_zemro2_spki_p256_prefix}" _plen)
  if(_len GREATER_EQUAL _plen)
    string(SUBSTRING "${_der}" 0 ${_plen} _prefix)
  else()
    set(_prefix "")
  endif()
  if(NOT _len EQUAL 182 OR NOT _prefix STREQUAL _zemro2_spki_p256_prefix)
    message(FATAL_ERROR "${setting}: ${_pem} is not an uncompressed ECDSA P-256 public key")
  endif()
  string(SUBSTRING "${_der}" ${_plen} -1 _point)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _list "${_point}")
  string(REGEX REPLACE ",$" "" _list "${_list}")
  set(${out} "${_list}" PARENT_SCOPE)
endfunction()

# The current key, then the next ones of a key rotation. The program trusts
# every key of the list; a next key without a current one is a mistake.
set(_zemro2_pubkey_bytes "")
set(_zemro2_pubkey_list "")
set(_zemro2_pubkey_points "")
if(ZEMRO2_UPDATE_PUBKEY)
  _zemro2_pem_point(ZEMRO2_UPDATE_PUBKEY "${ZEMRO2_UPDATE_PUBKEY}" _zemro2_pubkey_bytes)
  set(_zemro2_pubkey_list "{${_zemro2_pubkey_bytes}}")
  list(APPEND _zemro2_pubkey_points "${_zemro2_pubkey_bytes}")
  message(STATUS "Publisher key: ${ZEMRO2_UPDATE_PUBKEY}")
  list(LENGTH ZEMRO2_UPDATE_NEXT_PUBKEYS _next_count)
  if(_next_count GREATER 3)
    message(FATAL_ERROR "ZEMRO2_UPDATE_NEXT_PUBKEYS: at most 3 next keys; retire the old ones")
  endif()
  foreach(_next IN LISTS ZEMRO2_UPDATE_NEXT_PUBKEYS)
    _zemro2_pem_point(ZEMRO2_UPDATE_NEXT_PUBKEYS "${_next}" _point)
    if("${_point}" IN_LIST _zemro2_pubkey_points)
      message(FATAL_ERROR "ZEMRO2_UPDATE_NEXT_PUBKEYS: ${_next} is a key that the build pins already")
    endif()
    list(APPEND _zemro2_pubkey_points "${_point}")
    string(APPEND _zemro2_pubkey_list ", {${_point}}")
    message(STATUS "Next publisher key: ${_next}")
  endforeach()
elseif(ZEMRO2_UPDATE_NEXT_PUBKEYS)
  message(FATAL_ERROR "ZEMRO2_UPDATE_NEXT_PUBKEYS needs ZEMRO2_UPDATE_PUBKEY, the current key")
else()
  message(STATUS "Publisher key: none (ZEMRO2_UPDATE_PUBKEY is empty); this build refuses every update")
endif()

file(CONFIGURE OUTPUT "${GEN_DIR}/zemro2_pubkey.h" CONTENT
"// Generated from ZEMRO2_UPDATE_PUBKEY by cmake/pubkey.cmake.
#pragma once

#define ZEMRO2_UPDATE_PUBKEY_BYTES @_zemro2_pubkey_bytes@
// Every key the program trusts, the current one first, each in braces.
#define ZEMRO2_UPDATE_PUBKEY_LIST @_zemro2_pubkey_list@
" @ONLY)
