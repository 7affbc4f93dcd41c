# Assembles the demo product in STAGE and packs it into OUT with the host packer.
#   cmake -DSTAGE=dir -DKAVRO_EXE=f -DUNINSTALL_EXE=f -DDRIVERS_DIR=dir -DZIPPACK=f -DOUT=f
#         [-DSOURCE_DATE_EPOCH=seconds] [-DSIGN_SETTINGS=file] -P AssemblePayload.cmake
# With SIGN_SETTINGS the two programs are signed in the folder before they are packed.
# The folder is made afresh each time, so that nothing left from an earlier build is packed.
foreach(var STAGE KAVRO_EXE UNINSTALL_EXE DRIVERS_DIR ZIPPACK OUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "AssemblePayload: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY_FILE "${KAVRO_EXE}" "${STAGE}/kavro.exe")
file(COPY_FILE "${UNINSTALL_EXE}" "${STAGE}/unins000.exe")
file(COPY "${DRIVERS_DIR}" DESTINATION "${STAGE}")
if(SIGN_SETTINGS)
  include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/SignFile.cmake")
  include("${SIGN_SETTINGS}")
  sign_file("${STAGE}/kavro.exe")
  sign_file("${STAGE}/unins000.exe")
endif()

# The uninstaller's list: every entry of the payload relative to the install folder, "/" as
# separator, folders ending in "/", itself included. The uninstaller removes these and
# nothing else.
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(APPEND entries "unins000.dat")
set(lines "")
foreach(e IN LISTS entries)
  if(IS_DIRECTORY "${STAGE}/${e}")
    string(APPEND e "/")
  endif()
  list(APPEND lines "${e}")
endforeach()
list(SORT lines)
list(JOIN lines "\r\n" text)
file(WRITE "${STAGE}/unins000.dat" "; Kavro uninstall list 1\r\n${text}\r\n")

if(SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
endif()
execute_process(COMMAND "${ZIPPACK}" payload "${OUT}" "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "AssemblePayload: zippack failed (${rc})")
endif()
