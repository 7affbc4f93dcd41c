# Optional Authenticode signing with osslsigncode. Without a certificate nothing is signed.
#
#   SIGN_PKCS12          PKCS#12 file holding the certificate chain and the key
#   SIGN_CERT, SIGN_KEY  or a PEM certificate (chain) and a PEM key
#   SIGN_PASSWORD_FILE   file whose first line is the key's password (keep it mode 0600); the
#                        password is read by osslsigncode itself and never passes through CMake
#   SIGN_TIMESTAMP_URL   optional RFC 3161 time-stamp server
#
# sign_program(<target>) signs the target's file after each link.
set(SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and key")
set(SIGN_CERT "" CACHE FILEPATH "PEM code-signing certificate (with its chain)")
set(SIGN_KEY "" CACHE FILEPATH "PEM key of SIGN_CERT")
set(SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of the signing key")
set(SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures")

set(SIGNING OFF)
if(SIGN_PKCS12 OR SIGN_CERT OR SIGN_KEY)
  if(SIGN_PKCS12 AND (SIGN_CERT OR SIGN_KEY))
    message(FATAL_ERROR "Give either SIGN_PKCS12 or SIGN_CERT with SIGN_KEY, not both")
  endif()
  if(NOT SIGN_PKCS12 AND NOT (SIGN_CERT AND SIGN_KEY))
    message(FATAL_ERROR "SIGN_CERT and SIGN_KEY go together")
  endif()
  foreach(setting SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE)
    if(${setting} AND NOT EXISTS "${${setting}}")
      message(FATAL_ERROR "${setting} (${${setting}}) does not exist")
    endif()
  endforeach()
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(SIGNING ON)
  # What the signing script needs, as a file: paths only, never the password.
  set(SIGN_SETTINGS "${CMAKE_BINARY_DIR}/signing.cmake")
  file(CONFIGURE OUTPUT "${SIGN_SETTINGS}" CONTENT [[
set(OSSLSIGNCODE "@OSSLSIGNCODE@")
set(SIGN_PKCS12 "@SIGN_PKCS12@")
set(SIGN_CERT "@SIGN_CERT@")
set(SIGN_KEY "@SIGN_KEY@")
set(SIGN_PASSWORD_FILE "@SIGN_PASSWORD_FILE@")
set(SIGN_TIMESTAMP_URL "@SIGN_TIMESTAMP_URL@")
]] @ONLY)
endif()

function(sign_program target)
  if(SIGNING)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DSIGN_SETTINGS=${SIGN_SETTINGS} -DFILE=$<TARGET_FILE:${target}>
              -P ${CMAKE_SOURCE_DIR}/cmake/SignFile.cmake
      COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
      VERBATIM)
  endif()
endfunction()
