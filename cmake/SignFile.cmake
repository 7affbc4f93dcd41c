# Signs one program in place with osslsigncode (SHA-256), with the settings that
# cmake/Signing.cmake wrote.
#   cmake -DSIGN_SETTINGS=<tree>/signing.cmake -DFILE=<program> -P SignFile.cmake
# Also included by other scripts for sign_file().

function(sign_file file)
  set(args sign -h sha256)
  if(SIGN_PKCS12)
    list(APPEND args -pkcs12 "${SIGN_PKCS12}")
  else()
    list(APPEND args -certs "${SIGN_CERT}" -key "${SIGN_KEY}")
  endif()
  # osslsigncode reads the password from the file itself: it never stands on a command line.
  if(SIGN_PASSWORD_FILE)
    list(APPEND args -readpass "${SIGN_PASSWORD_FILE}")
  endif()
  if(SIGN_TIMESTAMP_URL)
    list(APPEND args -ts "${SIGN_TIMESTAMP_URL}")
  endif()
  set(signed "${file}.signed")
  file(REMOVE "${signed}")
  execute_process(COMMAND "${OSSLSIGNCODE}" ${args} -in "${file}" -out "${signed}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE "${signed}")
    message(FATAL_ERROR "Signing ${file} failed:\n${out}")
  endif()
  file(RENAME "${signed}" "${file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SIGN_SETTINGS OR NOT FILE)
    message(FATAL_ERROR "SignFile: SIGN_SETTINGS and FILE are required")
  endif()
  include("${SIGN_SETTINGS}")
  sign_file("${FILE}")
endif()
