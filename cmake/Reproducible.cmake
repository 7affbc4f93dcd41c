# The same sources give the same programs, byte for byte, in any folder and at any time: no
# build folder inside the programs, no link time in their headers, and one fixed time for
# everything packed into the archives.

# __FILE__ and similar name files relative to the tree. GCC tries the last map first, so the
# build folder (which may lie inside the sources) comes last.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)
add_link_options(LINKER:--no-insert-timestamp)

# SOURCE_DATE_EPOCH: from the environment, else the time of the last commit, else a fixed time
# (sources without git). The archive packer clamps every packed time to it.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(BUILD_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(BUILD_SOURCE_DATE_EPOCH "")
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE BUILD_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE git_rc)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit is a new time: the tree is configured again when HEAD moves.
    foreach(head "${git_dir}/HEAD" "${git_dir}/logs/HEAD")
      if(git_dir AND EXISTS "${head}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head}")
      endif()
    endforeach()
  endif()
  if(NOT BUILD_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(BUILD_SOURCE_DATE_EPOCH 1704067200)  # 2024-01-01 00:00:00 UTC
  endif()
endif()
